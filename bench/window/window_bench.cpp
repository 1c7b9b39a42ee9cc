// Measures the window front end as the X server sees it: the real binary,
// `quillon --display=window`, in a scratch copy of the demo package, beside
// a baseline X client (quillon_window_bench_client) that maps a window,
// waits in XNextEvent and moves a grey bar on cursor keys.
//
//   quillon_window_bench [--quillon=PATH] [--client=PATH] [--idle-seconds=N] [--moves=N]
//
// Run under an X server (bench/window/run.sh starts one with xvfb-run).
// Figures: CPU of an idle menu, the time from a cursor key to a screenshot
// that shows the bar on its new row, peak memory.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frontends/window/picture_scale.hpp"
#include "proc_stats.hpp"
#include "x_session.hpp"

namespace {

namespace fs = std::filesystem;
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

// utime + stime of the whole process (its threads, living and ended), in
// clock ticks.
long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
  int n = 0;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

long StatusKb(pid_t pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  const std::size_t n = std::strlen(field);
  while (std::getline(in, line)) {
    if (line.compare(0, n, field) == 0) return std::strtol(line.c_str() + n, nullptr, 10);
  }
  return -1;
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
  if (DIR* d = opendir("/proc")) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
      std::ifstream comm(std::string("/proc/") + e->d_name + "/comm");
      std::string name;
      if (!std::getline(comm, name) || name != "Xvfb") continue;
      std::ifstream cmd(std::string("/proc/") + e->d_name + "/cmdline");
      std::string arg;
      while (std::getline(cmd, arg, '\0')) {
        if (arg == want) found = static_cast<pid_t>(std::atoi(e->d_name));
      }
    }
    closedir(d);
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
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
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

// --- processes

class Child {
 public:
  Child(const std::vector<std::string>& args, const fs::path& cwd) {
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(cwd.c_str()) != 0) _exit(120);
      const int in = open("/dev/null", O_RDONLY);
      const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~Child() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t pid() const { return pid_; }
  bool running() {
    if (status_) return false;
    int st = 0;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      return false;
    }
    return true;
  }
  std::optional<int> WaitExit(Clock::duration limit) {
    const auto end = Clock::now() + limit;
    while (running() && Clock::now() < end) std::this_thread::sleep_for(10ms);
    return status_;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

class ScratchCopy {
 public:
  explicit ScratchCopy(const fs::path& from) {
    std::string tmpl = (fs::temp_directory_path() / "quillon-winbench-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
    dir_ = tmpl;
    fs::copy(from, dir_, fs::copy_options::recursive);
  }
  ~ScratchCopy() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const fs::path& path() const { return dir_; }

 private:
  fs::path dir_;
};

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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

struct Moves {
  std::vector<double> latency_ms;
  std::vector<double> poll_ms;  // the time of one screenshot
  int polls = 0;
};

// n bar moves, five down and five up in turn: each from the key press until
// the first screenshot with the bar on the new row.
std::optional<Moves> TimeMoves(Shooter& s, int n) {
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
        std::fprintf(stderr, "the bar did not move to item %d (it is on %d)\n", want + 1,
                     now_bar + 1);
        return std::nullopt;
      }
    }
    m.latency_ms.push_back(Ms(last - t0));
    s.Key(sym, false);
    bar = want;
    std::this_thread::sleep_for(150ms);
  }
  return m;
}

struct Figures {
  Idle idle;
  Moves moves;
  long peak_kb = 0, rss_kb = 0;
  int threads = 0;
  int width = 0, height = 0;
};

std::optional<Window> WaitForWindow(XSession& x, const std::string& name, Child& c) {
  const auto end = Clock::now() + 20s;
  while (Clock::now() < end && c.running()) {
    if (const auto w = x.Find(name)) return w;
    std::this_thread::sleep_for(20ms);
  }
  return std::nullopt;
}

// The bar on item 1 in several screenshots over half a second.
bool WaitForMenu(Shooter& s, Child& c, Clock::duration limit) {
  const auto end = Clock::now() + limit;
  auto since = Clock::now();
  bool seen = false;
  while (Clock::now() < end && c.running()) {
    if (s.BarItem() == 0) {
      if (!seen) since = Clock::now();
      seen = true;
      if (Clock::now() - since > 500ms) return true;
    } else {
      seen = false;
    }
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

struct Options {
  std::string quillon = QUILLON_BINARY;
  std::string client = QUILLON_BENCH_CLIENT;
  int idle_seconds = 10;
  int moves = 20;
};

std::optional<Figures> Measure(XSession& x, Child& c, const std::string& name, bool skip_title,
                               const Options& o, pid_t server, const fs::path& dir) {
  const auto w = WaitForWindow(x, name, c);
  if (!w) {
    std::fprintf(stderr, "no window \"%s\"; stderr:\n%s", name.c_str(),
                 ReadFile(dir / "stderr.txt").c_str());
    return std::nullopt;
  }
  Shooter s;
  const Geometry g = x.GeometryOf(*w);
  s.Aim(*w, g.w, g.h);
  if (skip_title) {
    // A key while the first line is typed cuts the title short.
    std::this_thread::sleep_for(1500ms);
    x.Key(*w, XK_space);
  }
  if (!WaitForMenu(s, c, 40s)) {
    std::fprintf(stderr, "the menu never showed in \"%s\"; stderr:\n%s", name.c_str(),
                 ReadFile(dir / "stderr.txt").c_str());
    return std::nullopt;
  }
  std::this_thread::sleep_for(1s);
  Figures f;
  f.width = g.w;
  f.height = g.h;
  f.idle = MeasureIdle(c.pid(), server, o.idle_seconds);
  f.threads = Threads(c.pid());
  const auto moves = TimeMoves(s, o.moves);
  if (!moves) return std::nullopt;
  f.moves = *moves;
  f.peak_kb = StatusKb(c.pid(), "VmHWM:");
  f.rss_kb = StatusKb(c.pid(), "VmRSS:");
  x.RequestClose(*w);
  const std::optional<int> status = c.WaitExit(10s);
  if (status != 0) {
    std::fprintf(stderr, "\"%s\" did not end cleanly on close (status %d)\n", name.c_str(),
                 status ? *status : -1);
    return std::nullopt;
  }
  return f;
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
  ScratchCopy dir(QUILLON_DEMO_DIR);

  std::optional<Figures> q;
  {
    Child c({o.quillon, "--display=window", "--no-sound"}, dir.path());
    q = Measure(x, c, "Quillon", true, o, server, dir.path());
  }
  if (!q) return 1;
  std::optional<Figures> b;
  {
    Child c({o.client, std::to_string(q->width), std::to_string(q->height), "Quillon baseline"},
            dir.path());
    b = Measure(x, c, "Quillon baseline", false, o, server, dir.path());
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
    } else {
      std::fprintf(stderr,
                   "usage: %s [--quillon=PATH] [--client=PATH] [--idle-seconds=N] [--moves=N]\n",
                   argv[0]);
      return 2;
    }
  }
  return Run(o);
}
