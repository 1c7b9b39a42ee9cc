// Measures the window front end as the X server sees it: the real binary,
// `quillon --display=window`, in a scratch copy of the demo package, beside
// a baseline X client (quillon_window_bench_client) that maps a window,
// waits in XNextEvent and moves a grey bar on cursor keys. Both run through
// the tests' support library (children, waits, scratch packages) and the
// window tests' X client and waits.
//
//   quillon_window_bench [--quillon=PATH] [--client=PATH] [--idle-seconds=N] [--moves=N]
//                        [--resizes]
//   quillon_window_bench --exits=N [--sound] [--quillon=PATH]
//
// Run under an X server (bench/window/run.sh starts one with xvfb-run).
// Figures: CPU of an idle menu, the time from a cursor key to a screenshot
// that shows the bar on its new row, peak memory (with --resizes also after
// six resizes and two full-screen round trips). With --exits=N: N runs in a
// row, each to the menu and out by its exit item, with the status and the
// standard error of each.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child.hpp"
#include "files.hpp"
#include "frontends/window/picture_scale.hpp"
#include "proc_stats.hpp"
#include "quillon_run.hpp"
#include "scratch_package.hpp"
#include "wait.hpp"
#include "window_waits.hpp"
#include "x_session.hpp"

// Xlib's image macros (XGetPixel) after gtest's headers, which the macros of
// Xlib.h (Bool, None, Status) would break; x_session.hpp brings Xlib.h.
#include <X11/Xutil.h>

// Xlib's macro, in the way of the children's Status().
#undef Status

namespace {

namespace fs = std::filesystem;
namespace test = quillon::test;
using quillon::e2e::Geometry;
using quillon::e2e::XSession;
using quillon::window::Rect;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double Largest(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// --- /proc

std::string ProcFile(pid_t pid, const std::string& name) {
  return test::ReadFile("/proc/" + std::to_string(pid) + "/" + name);
}

// utime + stime of the whole process (its threads, living and ended), in
// clock ticks.
long CpuTicks(pid_t pid) {
  const std::string s = ProcFile(pid, "stat");
  const std::size_t close = s.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(s.substr(close + 2));
  std::string f;
  long utime = 0, stime = 0;
  // Fields 3 to 13, then utime (14) and stime (15).
  for (int i = 3; i <= 13; ++i) fields >> f;
  fields >> utime >> stime;
  return utime + stime;
}

using quillon::bench::CpuNanos;

int Threads(pid_t pid) {
  return static_cast<int>(test::Listing("/proc/" + std::to_string(pid) + "/task").size());
}

// The X server of DISPLAY when it is an Xvfb of this machine, else 0.
pid_t XServerPid() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr) return 0;
  std::string want = display;
  if (const std::size_t dot = want.find('.', want.find(':')); dot != std::string::npos)
    want.resize(dot);
  want = want.substr(want.find(':'));
  pid_t found = 0;
  for (const std::string& name : test::Listing("/proc")) {
    if (name[0] < '0' || name[0] > '9') continue;
    const pid_t pid = static_cast<pid_t>(std::atoi(name.c_str()));
    if (ProcFile(pid, "comm") != "Xvfb\n") continue;
    std::istringstream cmd(ProcFile(pid, "cmdline"));
    std::string arg;
    while (std::getline(cmd, arg, '\0')) {
      if (arg == want) found = pid;
    }
  }
  return found;
}

struct Idle {
  double percent_ticks = 0;  // from utime + stime
  double percent_ns = 0;     // from schedstat
  double server_percent = -1;
};

// CPU of pid over seconds of the wall clock, as a share of one core.
Idle MeasureIdle(pid_t pid, pid_t server, int seconds) {
  const long hz = sysconf(_SC_CLK_TCK);
  const long t0 = CpuTicks(pid);
  const double n0 = CpuNanos(pid);
  const long s0 = server > 0 ? CpuTicks(server) : 0;
  const auto start = Clock::now();
  const auto measured_interval = std::chrono::seconds(seconds);
  std::this_thread::sleep_for(measured_interval);
  const long t1 = CpuTicks(pid);
  const double n1 = CpuNanos(pid);
  const long s1 = server > 0 ? CpuTicks(server) : 0;
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  Idle r;
  r.percent_ticks = 100.0 * static_cast<double>(t1 - t0) / static_cast<double>(hz) / wall;
  r.percent_ns = 100.0 * (n1 - n0) / 1e9 / wall;
  if (server > 0)
    r.server_percent = 100.0 * static_cast<double>(s1 - s0) / static_cast<double>(hz) / wall;
  return r;
}

// --- screenshots of the menu's item rows

constexpr int kFirstItemRow = 9;  // text row 10
constexpr int kItems = 6;
constexpr int kFirstColumn = 29;  // the items' columns 30 to 61
constexpr int kLastColumn = 61;

// A second connection to the X server for screenshots and timed keys: plain
// XGetImage of the six item rows only, read straight from the image.
class Shooter {
 public:
  Shooter() : d_(XOpenDisplay(nullptr)) {}
  ~Shooter() {
    if (d_ != nullptr) XCloseDisplay(d_);
  }
  Shooter(const Shooter&) = delete;
  Shooter& operator=(const Shooter&) = delete;
  bool ok() const { return d_ != nullptr; }

  void Aim(Window w, int width, int height) {
    w_ = w;
    area_ = quillon::window::PictureRect(width, height);
    x0_ = area_.x + kFirstColumn * 8 * area_.w / 640;
    x1_ = area_.x + kLastColumn * 8 * area_.w / 640;
    for (int i = 0; i <= kItems; ++i)
      row_y_[i] = area_.y + (kFirstItemRow + i) * 16 * area_.h / 400;
    cell_pixels_ = (8 * area_.w / 640) * (16 * area_.h / 400);
  }

  // The item (0 to 5) the light grey bar is on, -1 when none is clearly.
  int BarItem() {
    XImage* img = XGetImage(d_, w_, x0_, row_y_[0], static_cast<unsigned>(x1_ - x0_),
                            static_cast<unsigned>(row_y_[kItems] - row_y_[0]), AllPlanes, ZPixmap);
    if (img == nullptr) return -1;
    int count[kItems] = {};
    for (int i = 0; i < kItems; ++i) {
      for (int y = row_y_[i]; y < row_y_[i + 1]; ++y) {
        for (int x = 0; x < x1_ - x0_; ++x) {
          const unsigned long p = XGetPixel(img, x, y - row_y_[0]);
          count[i] += (p & 0xFFFFFF) == 0xAAAAAA;
        }
      }
    }
    XDestroyImage(img);
    int best = 0;
    for (int i = 1; i < kItems; ++i) best = count[i] > count[best] ? i : best;
    int second = 0;
    for (int i = 0; i < kItems; ++i) second = i != best ? std::max(second, count[i]) : second;
    // The bar spans 15 cells at least; the text cursor and the mouse cursor
    // have grey in one cell.
    if (count[best] < 4 * cell_pixels_ || second * 2 > count[best]) return -1;
    return best;
  }

  // A key press as x_session sends it (XSendEvent to the focused window).
  void Key(unsigned long keysym, bool press) {
    XEvent e{};
    e.xkey.type = press ? KeyPress : KeyRelease;
    e.xkey.display = d_;
    e.xkey.window = w_;
    e.xkey.root = DefaultRootWindow(d_);
    e.xkey.subwindow = None;
    e.xkey.time = CurrentTime;
    e.xkey.x = e.xkey.y = 1;
    e.xkey.keycode = XKeysymToKeycode(d_, keysym);
    e.xkey.same_screen = True;
    XSendEvent(d_, w_, True, press ? KeyPressMask : KeyReleaseMask, &e);
    XFlush(d_);
  }
  // Every request sent has been handled by the server.
  void Sync() { XSync(d_, False); }
  void Focus() {
    XSetInputFocus(d_, w_, RevertToParent, CurrentTime);
    XSync(d_, False);
  }
  Rect area() const { return area_; }

 private:
  Display* d_ = nullptr;
  Window w_ = 0;
  Rect area_;
  int x0_ = 0, x1_ = 0, row_y_[kItems + 1] = {};
  int cell_pixels_ = 1;
};

// Whether the process waits for input with nothing left to do: it waits in
// poll(2) (or select) at this look and at the last one, and has not woken
// in between (its voluntary context switches are as many). With last, the
// count at the last idle look, or -1.
bool IdleSinceLastLook(pid_t pid, long& last) {
  const long woken = test::ProcStatus(pid, "voluntary_ctxt_switches");
  const bool waiting = test::WaitingInPoll(pid);
  const bool still = waiting && woken >= 0 && woken == last;
  last = waiting ? woken : -1;
  return still;
}

test::WaitOptions DescribingChild(test::Child& c) {
  return quillon::e2e::Describing(
      [&c] {
        c.Running();
        return c.Describe();
      },
      5ms);
}

struct Moves {
  std::vector<double> latency_ms;
  std::vector<double> poll_ms;  // the time of one screenshot
  int polls = 0;
};

// The pause between two keys of the timed moves, as between a user's key
// presses: part of what is measured, a key that comes after a pause (to a
// machine gone quiet). Keys sent back to back find the CPU busy and come
// out about half a millisecond faster, the baseline's too.
constexpr auto kPauseBetweenKeys = 150ms;

// n bar moves, five down and five up in turn: each from the key press until
// the first screenshot with the bar on the new row. Each key comes once the
// one before has been handled, the program is idle again and the pause
// between keys has passed.
std::optional<Moves> TimeMoves(Shooter& s, test::Child& c, int n) {
  Moves m;
  s.Focus();
  int bar = s.BarItem();
  for (int i = 0; i < n; ++i) {
    const bool down = i % 10 < 5;
    const int want = bar + (down ? 1 : -1);
    const unsigned long sym = down ? XK_Down : XK_Up;
    const auto t0 = Clock::now();
    s.Key(sym, true);
    auto last = t0;
    for (;;) {
      const int now_bar = s.BarItem();
      const auto t = Clock::now();
      if (t != t0) m.poll_ms.push_back(Ms(t - last));
      last = t;
      ++m.polls;
      if (now_bar == want) break;
      if (t - t0 > 2s) {
        c.Running();
        std::fprintf(stderr, "the bar did not move to item %d within 2 s (it is on %d)\n%s",
                     want + 1, now_bar + 1, c.Describe().c_str());
        return std::nullopt;
      }
    }
    m.latency_ms.push_back(Ms(last - t0));
    s.Key(sym, false);
    s.Sync();  // the release is on its way to the client
    const auto next_key = Clock::now() + kPauseBetweenKeys;
    bar = want;
    long woken = -1;
    const testing::AssertionResult idle = test::WaitUntil(
        [&] { return IdleSinceLastLook(c.pid(), woken) || !c.Running(); }, test::kDeadline,
        "the program to be idle after the bar moved to item " + std::to_string(want + 1),
        DescribingChild(c));
    if (!idle || !c.Running()) {
      std::fprintf(stderr, "%s\n%s", idle ? "the program ended" : idle.message(),
                   c.Describe().c_str());
      return std::nullopt;
    }
    std::this_thread::sleep_until(next_key);
  }
  return m;
}

struct Figures {
  Idle idle;
  Moves moves;
  long peak_kb = 0, rss_kb = 0;
  // After the resizes and full-screen round trips (--resizes), -1 without.
  long resized_peak_kb = -1, resized_rss_kb = -1;
  int threads = 0;
  int width = 0, height = 0;
};

// The mapped window of that name.
std::optional<Window> WaitForWindow(XSession& x, const std::string& name, test::Child& c) {
  std::optional<Window> w;
  const testing::AssertionResult mapped = test::WaitUntil(
      [&] {
        w = x.Find(name);
        return w.has_value() || !c.Running();
      },
      test::kDeadline, "the window \"" + name + "\" to be mapped", DescribingChild(c));
  if (!w)
    std::fprintf(stderr, "%s\n%s", mapped ? "the program ended without a window" : mapped.message(),
                 c.Describe().c_str());
  return w;
}

// The menu, idle: the bar on item 1 in a screenshot, and the program waiting
// for input at that look and the one before, not woken in between.
bool WaitForIdleMenu(Shooter& s, test::Child& c, const std::string& name) {
  long woken = -1;
  const testing::AssertionResult shown = test::WaitUntil(
      [&] {
        const bool idle = IdleSinceLastLook(c.pid(), woken);
        return (s.BarItem() == 0 && idle) || !c.Running();
      },
      60s, "the menu in \"" + name + "\", idle with the bar on item 1", DescribingChild(c));
  if (shown && c.Running()) return true;
  std::fprintf(stderr, "%s\n%s", shown ? "the program ended before its menu" : shown.message(),
               c.Describe().c_str());
  return false;
}

struct Options {
  std::string quillon = test::QuillonBinary();
  std::string client = QUILLON_BENCH_CLIENT;
  int idle_seconds = 10;
  int moves = 20;
  bool resizes = false;
  int exits = 0;
  bool sound = false;  // the exit runs with the sound on
};

// The window at that size, as the program has redrawn it and gone idle.
bool Settled(XSession& x, Window w, test::Child& c, int width, int height) {
  long woken = -1;
  const testing::AssertionResult done = test::WaitUntil(
      [&] {
        const Geometry g = x.GeometryOf(w);
        const bool idle = IdleSinceLastLook(c.pid(), woken);
        return (g.w == width && g.h == height && idle) || !c.Running();
      },
      60s, "the window at " + std::to_string(width) + " x " + std::to_string(height) + ", idle",
      DescribingChild(c));
  if (done && c.Running()) return true;
  std::fprintf(stderr, "%s\n%s", done ? "the program ended" : done.message(), c.Describe().c_str());
  return false;
}

// Six sizes, then full screen (Alt+Enter) and back twice.
bool ResizeAndFullScreen(XSession& x, Window w, test::Child& c, int width, int height) {
  for (const auto& [rw, rh] :
       {std::pair{1000, 700}, {500, 375}, {1300, 740}, {320, 240}, {900, 600}, {width, height}}) {
    x.MoveResize(w, 0, 0, rw, rh);
    if (!Settled(x, w, c, rw, rh)) return false;
  }
  int screen_w = 0, screen_h = 0;
  {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return false;
    screen_w = DisplayWidth(d, DefaultScreen(d));
    screen_h = DisplayHeight(d, DefaultScreen(d));
    XCloseDisplay(d);
  }
  for (int i = 0; i < 2; ++i) {
    x.Key(w, XK_Return, XK_Alt_L);
    if (!Settled(x, w, c, screen_w, screen_h)) return false;
    x.Key(w, XK_Return, XK_Alt_L);
    if (!Settled(x, w, c, width, height)) return false;
  }
  return true;
}

std::optional<Figures> Measure(XSession& x, test::Child& c, const std::string& name,
                               bool skip_title, const Options& o, pid_t server) {
  const auto w = WaitForWindow(x, name, c);
  if (!w) return std::nullopt;
  Shooter s;
  const Geometry g = x.GeometryOf(*w);
  s.Aim(*w, g.w, g.h);
  if (skip_title) {
    // A key while the first line is typed cuts the title short.
    const testing::AssertionResult typed = quillon::e2e::WaitForFirstLetter(x, *w, c);
    if (!typed) {
      std::fprintf(stderr, "%s\n", typed.message());
      return std::nullopt;
    }
    x.Key(*w, XK_space);
  }
  if (!WaitForIdleMenu(s, c, name)) return std::nullopt;
  Figures f;
  f.width = g.w;
  f.height = g.h;
  f.idle = MeasureIdle(c.pid(), server, o.idle_seconds);
  f.threads = Threads(c.pid());
  const auto moves = TimeMoves(s, c, o.moves);
  if (!moves) return std::nullopt;
  f.moves = *moves;
  f.peak_kb = test::ProcStatus(c.pid(), "VmHWM");
  f.rss_kb = test::ProcStatus(c.pid(), "VmRSS");
  if (o.resizes) {
    if (!ResizeAndFullScreen(x, *w, c, g.w, g.h)) return std::nullopt;
    f.resized_peak_kb = test::ProcStatus(c.pid(), "VmHWM");
    f.resized_rss_kb = test::ProcStatus(c.pid(), "VmRSS");
  }
  x.RequestClose(*w);
  const test::ExitStatus& status = c.WaitForExit(test::kDeadline);
  if (status.timed_out || status.Status() != 0) {
    std::fprintf(stderr, "\"%s\" did not end cleanly on close\n%s", name.c_str(),
                 c.Describe().c_str());
    return std::nullopt;
  }
  return f;
}

// o.exits runs, each cut short at the title's first letter, to the idle
// menu, then out by item 6: how many ended with status 0 and wrote nothing
// on standard error.
int RunExits(const Options& o) {
  XSession x;
  Shooter s;
  if (!x.ok() || !s.ok()) {
    std::fprintf(stderr, "no X display (run under xvfb-run, or use bench/window/exits.sh)\n");
    return 1;
  }
  x.MovePointer(0, 0);
  const test::ScratchPackage package;
  int clean = 0, failed = 0;
  const auto start = Clock::now();
  for (int i = 0; i < o.exits; ++i) {
    quillon::e2e::QuillonRun run;
    run.args = {"--display=window"};
    if (!o.sound) run.args.push_back("--no-sound");
    run.binary = o.quillon;
    const std::unique_ptr<test::Child> c = quillon::e2e::StartQuillon(package, run);
    const auto w = WaitForWindow(x, "Quillon", *c);
    if (!w) {
      std::fprintf(stderr, "run %d of %d\n", i + 1, o.exits);
      return 1;
    }
    const Geometry g = x.GeometryOf(*w);
    s.Aim(*w, g.w, g.h);
    const testing::AssertionResult typed = quillon::e2e::WaitForFirstLetter(x, *w, *c);
    if (!typed) {
      std::fprintf(stderr, "run %d: %s\n", i + 1, typed.message());
      return 1;
    }
    x.Key(*w, XK_space);
    if (!WaitForIdleMenu(s, *c, "Quillon")) return 1;
    s.Focus();
    s.Key(XK_6, true);
    s.Key(XK_6, false);
    const test::ExitStatus& status = c->WaitForExit(test::kDeadline);
    if (!status.timed_out && status.Status() == 0 && c->err().empty()) {
      ++clean;
    } else {
      ++failed;
      std::printf("run %d: %s\n", i + 1, c->Describe().c_str());
    }
  }
  std::printf("%d exits by item 6%s in %.0f s: %d with status 0 and nothing on stderr, %d not\n",
              o.exits, o.sound ? " (sound on)" : "",
              std::chrono::duration<double>(Clock::now() - start).count(), clean, failed);
  return failed == 0 ? 0 : 1;
}

int Run(const Options& o) {
  XSession x;
  Shooter probe;
  if (!x.ok() || !probe.ok()) {
    std::fprintf(stderr, "no X display (run under xvfb-run, or use bench/window/run.sh)\n");
    return 1;
  }
  x.MovePointer(0, 0);  // away from where the windows open
  const pid_t server = XServerPid();
  const test::ScratchPackage package;

  std::optional<Figures> q;
  {
    quillon::e2e::QuillonRun run;
    run.args = {"--display=window", "--no-sound"};
    run.binary = o.quillon;
    const std::unique_ptr<test::Child> c = quillon::e2e::StartQuillon(package, run);
    q = Measure(x, *c, "Quillon", true, o, server);
  }
  if (!q) return 1;
  std::optional<Figures> b;
  {
    test::ChildOptions client;
    client.argv = {o.client, std::to_string(q->width), std::to_string(q->height),
                   "Quillon baseline"};
    client.cwd = package.path();
    test::Child c(std::move(client));
    Options baseline = o;
    baseline.resizes = false;  // it has no full screen
    b = Measure(x, c, "Quillon baseline", false, baseline, server);
  }
  if (!b) return 1;

  const Rect area = quillon::window::PictureRect(q->width, q->height);
  std::printf("window %d x %d, picture area %d x %d; screenshots of the six item rows, %d x %d\n",
              q->width, q->height, area.w, area.h, (kLastColumn - kFirstColumn) * 8 * area.w / 640,
              kItems * 16 * area.h / 400);
  std::printf("%-40s %12s %12s\n", "", "quillon", "baseline");
  std::printf("%-40s %11.2f%% %11.2f%%\n", "idle CPU, utime+stime (ticks)", q->idle.percent_ticks,
              b->idle.percent_ticks);
  std::printf("%-40s %11.3f%% %11.3f%%\n", "idle CPU, schedstat (ns)", q->idle.percent_ns,
              b->idle.percent_ns);
  if (server > 0)
    std::printf("%-40s %11.2f%% %11.2f%%\n", "X server CPU meanwhile", q->idle.server_percent,
                b->idle.server_percent);
  std::printf("%-40s %12d %12d\n", "threads", q->threads, b->threads);
  std::printf("%-40s %10.2fms %10.2fms\n", "key to redrawn bar (median)",
              Median(q->moves.latency_ms), Median(b->moves.latency_ms));
  std::printf("%-40s %10.2fms %10.2fms\n", "key to redrawn bar (largest)",
              Largest(q->moves.latency_ms), Largest(b->moves.latency_ms));
  std::printf("%-40s %10.3fms %10.3fms\n", "one screenshot, the granularity (median)",
              Median(q->moves.poll_ms), Median(b->moves.poll_ms));
  std::printf("%-40s %10.3fms %10.3fms\n", "one screenshot (largest)", Largest(q->moves.poll_ms),
              Largest(b->moves.poll_ms));
  std::printf("%-40s %12.1f %12.1f\n", "screenshots per move",
              static_cast<double>(q->moves.polls) / static_cast<double>(o.moves),
              static_cast<double>(b->moves.polls) / static_cast<double>(o.moves));
  std::printf("%-40s %10.1fMB %10.1fMB\n", "peak memory (VmHWM)", q->peak_kb / 1024.0,
              b->peak_kb / 1024.0);
  std::printf("%-40s %10.1fMB %10.1fMB\n", "resident at the end (VmRSS)", q->rss_kb / 1024.0,
              b->rss_kb / 1024.0);
  if (q->resized_peak_kb >= 0) {
    std::printf("%-40s %10.1fMB\n", "peak after resizes, full screen (VmHWM)",
                q->resized_peak_kb / 1024.0);
    std::printf("%-40s %10.1fMB\n", "resident after them (VmRSS)", q->resized_rss_kb / 1024.0);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--quillon=", 0) == 0) {
      o.quillon = fs::absolute(a.substr(10)).string();  // the program runs elsewhere
    } else if (a.rfind("--client=", 0) == 0) {
      o.client = fs::absolute(a.substr(9)).string();
    } else if (a.rfind("--idle-seconds=", 0) == 0) {
      o.idle_seconds = std::max(1, std::atoi(a.c_str() + 15));
    } else if (a.rfind("--moves=", 0) == 0) {
      o.moves = std::max(1, std::atoi(a.c_str() + 8));
    } else if (a == "--resizes") {
      o.resizes = true;
    } else if (a.rfind("--exits=", 0) == 0) {
      o.exits = std::max(1, std::atoi(a.c_str() + 8));
    } else if (a == "--sound") {
      o.sound = true;
    } else {
      std::fprintf(stderr,
                   "usage: %s [--quillon=PATH] [--client=PATH] [--idle-seconds=N] [--moves=N] "
                   "[--resizes] [--exits=N [--sound]]\n",
                   argv[0]);
      return 2;
    }
  }
  return o.exits > 0 ? RunExits(o) : Run(o);
}
