// Measures the terminal front end as a user's terminal sees it: the real
// binary on a pseudo-terminal read by libvterm, beside a baseline program
// (cat) in the same kind of terminal.
//
//   quillon_terminal_bench [--quillon=PATH] [--idle-seconds=N] [--moves=N]
//
// Figures: CPU of an idle menu, bytes written for one bar move and for one
// whole menu pass, the time from a key to its redrawn row, peak memory.
#include <dirent.h>
#include <signal.h>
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
#include <vector>

#include "child.hpp"
#include "pixel_terminal.hpp"
#include "proc_stats.hpp"
#include "pty.hpp"
#include "scratch_package.hpp"
#include "wait.hpp"

namespace {

using quillon::test::PixelTerminal;
using quillon::test::PtyProcess;
using quillon::test::ScratchPackage;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using quillon::bench::CpuNanos;

long PeakKb(pid_t pid) {
  return quillon::test::ProcStatus(pid, "VmHWM");
}

double IdleCpuPercent(PtyProcess& p, int seconds) {
  const double before = CpuNanos(p.pid());
  const auto start = Clock::now();
  p.WaitUntil([] { return false; }, std::chrono::seconds(seconds));
  const double wall = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
  return 100.0 * (CpuNanos(p.pid()) - before) / wall;
}

int BarItem(PtyProcess& p) {
  for (int i = 0; i < 6; ++i) {
    const auto c = p.screen().Cell(9 + i, 34);
    if (c.fg == 0 && c.bg == 7) return i + 1;
  }
  return 0;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

struct SixelTitle {
  std::size_t bytes = 0;  // everything written from the start to the title's clearing
  std::size_t images = 0, image_bytes = 0;
  double first_image_ms = 0;  // from the start to the first image
  double seconds = 0;         // from the start to the title's clearing
};

// The whole title, untouched, on a terminal that answers as a VT340 with
// 8 x 16 cells.
bool MeasureSixelTitle(const std::string& quillon, const std::filesystem::path& dir, int cell_w,
                       int cell_h, SixelTitle& out) {
  std::unique_ptr<PixelTerminal> terminal;
  std::unique_ptr<PtyProcess> p;
  const auto start = Clock::now();
  PtyProcess::Options o;
  o.args = {quillon, "--display=terminal", "--no-sound"};
  o.cwd = dir;
  o.output = [&](std::string_view bytes) {
    const std::size_t before = terminal->images().size();
    terminal->Feed(bytes);
    if (before == 0 && !terminal->images().empty()) {
      out.first_image_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
  };
  p = std::make_unique<PtyProcess>(o);
  PixelTerminal::Options t;
  t.answer = [&](std::string_view s) { p->Send(s); };
  t.cell_width = cell_w;
  t.cell_height = cell_h;
  terminal = std::make_unique<PixelTerminal>(p->screen(), t);
  // The title has drawn, then everything is dark again.
  if (!p->WaitUntil([&] { return !terminal->images().empty() && terminal->Dark(); }, 60s)) {
    return false;
  }
  out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  out.bytes = p->bytes_received();
  out.images = terminal->images().size();
  out.image_bytes = terminal->image_bytes();
  p->WaitForText(14, 29, " 6 - EXIT to DOS", 5s);
  p->Send("6");
  p->WaitForExit(5s);
  return true;
}

struct Options {
  std::string quillon = quillon::test::QuillonBinary();
  int idle_seconds = 10;
  int moves = 20;
  bool sound = false;
  int cell_w = 8, cell_h = 16;  // the sixel terminal's cells
};

// The whole title, played to its end, on a terminal of that type: the bytes
// written from the start until the menu begins, and the time from the start
// to the first frame (the title's first letter on the screen).
struct TitleFigures {
  std::size_t bytes = 0;
  double first_output_ms = 0;  // the first byte (the cleared screen)
  double first_frame_ms = 0;
};

std::optional<TitleFigures> MeasureTitle(const Options& o, const std::string& term) {
  ScratchPackage dir;
  PtyProcess::Options qo;
  qo.args = {o.quillon, "--display=terminal", "--no-sound"};
  qo.cwd = dir.path();
  qo.term = term;
  const auto t0 = Clock::now();
  PtyProcess q(qo);
  TitleFigures f;
  if (!q.WaitUntil([&] { return q.bytes_received() > 0; }, 15s)) return std::nullopt;
  f.first_output_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  if (!q.WaitForText(0, 5, "T", 15s)) return std::nullopt;
  f.first_frame_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  if (!q.WaitForText(14, 29, " 6 - EXIT to DOS", 60s)) return std::nullopt;
  // Up to the menu's top left corner.
  f.bytes = q.received().find("\u2554");
  q.Send("6");
  q.WaitForExit(5s);
  return f;
}

// Bar moves on a terminal of that type: the bytes of each, from the key
// until the output is quiet, over the given number of moves down and up.
struct MoveFigures {
  double median = 0, largest = 0;
  std::size_t pass = 0;  // one whole menu pass
  // The mouse driver's cursor moved to another cell: median bytes, -1 where
  // the terminal has no mouse reports.
  double mouse = -1;
};

std::optional<MoveFigures> MeasureBarMoves(const Options& o, const std::string& term) {
  ScratchPackage dir;
  PtyProcess::Options qo;
  qo.args = {o.quillon, "--display=terminal", "--no-sound"};
  qo.cwd = dir.path();
  qo.term = term;
  PtyProcess q(qo);
  if (!q.WaitForText(0, 5, "T", 15s)) return std::nullopt;
  q.Send(" ");
  if (!q.WaitForText(14, 29, " 6 - EXIT to DOS", 15s)) return std::nullopt;
  q.WaitQuiet(300ms);
  std::vector<double> bytes;
  for (int i = 0; i < o.moves; ++i) {
    const bool down = i % 10 < 5;
    const int want = BarItem(q) + (down ? 1 : -1);
    const std::size_t b0 = q.bytes_received();
    q.Send(down ? "\x1bOB" : "\x1bOA");
    if (!q.WaitUntil([&] { return BarItem(q) == want; }, 2s)) return std::nullopt;
    q.WaitQuiet(100ms);
    bytes.push_back(static_cast<double>(q.bytes_received() - b0));
  }
  MoveFigures f{Median(bytes), *std::max_element(bytes.begin(), bytes.end())};
  if (q.screen().mouse_mode() != VTERM_PROP_MOUSE_NONE) {
    std::vector<double> mouse;
    for (int i = 0; i < 10; ++i) {
      const int col = 40 + 2 * i;
      const std::size_t b0 = q.bytes_received();
      q.screen().MouseMove(16, col);
      if (!q.WaitUntil([&] { return q.screen().Cell(16, col).bg == 7; }, 2s)) break;
      q.WaitQuiet(100ms);
      mouse.push_back(static_cast<double>(q.bytes_received() - b0));
    }
    if (mouse.size() == 10) f.mouse = Median(mouse);
  }
  // One whole menu pass: from the monitor selection screen back to the menu.
  q.Send("4");
  q.WaitForText(7, 14, "Please select a monitor type.", 5s);
  q.WaitQuiet(200ms);
  const std::size_t p0 = q.bytes_received();
  q.Send("\x1b");
  q.WaitForText(14, 29, " 6 - EXIT to DOS", 5s);
  q.WaitQuiet(300ms);
  f.pass = q.bytes_received() - p0;
  q.Send("6");
  q.WaitForExit(5s);
  return f;
}

int Run(const Options& o) {
  ScratchPackage dir;

  // --- The baseline: cat, idle in the same terminal; its echo is the
  // shortest path from a key to the screen.
  PtyProcess::Options bo;
  bo.args = {"/bin/cat"};
  bo.cwd = dir.path();
  PtyProcess base(bo);
  base.WaitQuiet(200ms);
  const double base_cpu = IdleCpuPercent(base, o.idle_seconds);
  std::vector<double> base_latency;
  for (int i = 0; i < o.moves; ++i) {
    const char ch = static_cast<char>('a' + i % 26);
    const int col = base.screen().cursor_col();
    const int row = base.screen().cursor_row();
    const auto t0 = Clock::now();
    base.Send(std::string(1, ch));
    base.WaitUntil([&] { return base.screen().Text(row, col, 1) == std::string(1, ch); }, 2s);
    base_latency.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (i % 40 == 39) base.Send("\r");
  }
  const long base_peak = PeakKb(base.pid());

  // --- quillon
  PtyProcess::Options qo;
  qo.args = {o.quillon, "--display=terminal"};
  if (!o.sound) qo.args.push_back("--no-sound");
  qo.cwd = dir.path();
  PtyProcess q(qo);
  if (!q.WaitForText(0, 5, "T", 15s)) {
    const auto status = q.WaitForExit(0ms);
    std::fprintf(stderr, "the title did not start (exit status %d)\n%s", status ? *status : -1,
                 q.screen().Dump().c_str());
    return 1;
  }
  q.Send(" ");
  if (!q.WaitForText(14, 29, " 6 - EXIT to DOS", 15s)) {
    std::fprintf(stderr, "no menu\n%s", q.screen().Dump().c_str());
    return 1;
  }
  q.WaitQuiet(300ms);
  const double idle_cpu = IdleCpuPercent(q, o.idle_seconds);

  // One bar move, and the key-to-row time of many.
  std::vector<double> latency;
  std::vector<double> move_bytes;
  for (int i = 0; i < o.moves; ++i) {
    const bool down = i % 10 < 5;
    const int want = BarItem(q) + (down ? 1 : -1);
    const std::size_t b0 = q.bytes_received();
    const auto t0 = Clock::now();
    q.Send(down ? "\x1bOB" : "\x1bOA");
    if (!q.WaitUntil([&] { return BarItem(q) == want; }, 2s)) {
      std::fprintf(stderr, "the bar did not move\n%s", q.screen().Dump().c_str());
      return 1;
    }
    latency.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    q.WaitQuiet(100ms);
    move_bytes.push_back(static_cast<double>(q.bytes_received() - b0));
  }

  // One whole menu pass: from the monitor selection screen back to the menu.
  q.Send("4");
  q.WaitForText(7, 14, "Please select a monitor type.", 5s);
  q.WaitQuiet(200ms);
  const std::size_t p0 = q.bytes_received();
  q.Send("\x1b");
  q.WaitForText(14, 29, " 6 - EXIT to DOS", 5s);
  q.WaitQuiet(300ms);
  const std::size_t pass_bytes = q.bytes_received() - p0;
  const long peak = PeakKb(q.pid());
  q.Send("6");
  q.WaitForExit(5s);

  SixelTitle sixel;
  if (!MeasureSixelTitle(o.quillon, dir.path(), o.cell_w, o.cell_h, sixel)) {
    std::fprintf(stderr, "no sixel title\n");
    return 1;
  }

  std::printf("%-34s %12s %12s\n", "", "quillon", "baseline");
  std::printf("%-34s %11.3f%% %11.3f%%\n", "idle CPU of one core", idle_cpu, base_cpu);
  std::printf("%-34s %12.0f %12s\n", "bytes for one bar move (median)", Median(move_bytes), "-");
  std::printf("%-34s %12.0f %12s\n", "bytes for one bar move (largest)",
              *std::max_element(move_bytes.begin(), move_bytes.end()), "-");
  std::printf("%-34s %12zu %12s\n", "bytes for one menu pass", pass_bytes, "-");
  std::printf("%-34s %10.2fms %10.2fms\n", "key to redrawn row (median)", Median(latency),
              Median(base_latency));
  std::printf("%-34s %10.2fms %10.2fms\n", "key to redrawn row (largest)",
              *std::max_element(latency.begin(), latency.end()),
              *std::max_element(base_latency.begin(), base_latency.end()));
  std::printf("%-34s %10.1fMB %10.1fMB\n", "peak memory (VmHWM)", peak / 1024.0,
              base_peak / 1024.0);

  std::printf("\n%-34s %12s %12s %12s\n", "the whole title, by TERM", "bytes", "first byte",
              "first letter");
  for (const char* term : {"xterm-256color", "xterm", "screen", "tmux-256color", "linux"}) {
    const std::optional<TitleFigures> f = MeasureTitle(o, term);
    if (!f) {
      std::fprintf(stderr, "the title did not play on %s\n", term);
      return 1;
    }
    std::printf("%-34s %12zu %10.1fms %10.1fms\n", term, f->bytes, f->first_output_ms,
                f->first_frame_ms);
  }
  std::printf("\n%-34s %12s %12s %12s %12s\n", "bytes by TERM: bar move", "median", "largest",
              "mouse move", "menu pass");
  for (const char* term :
       {"xterm-256color", "xterm", "screen", "tmux-256color", "linux", "mlterm"}) {
    const std::optional<MoveFigures> f = MeasureBarMoves(o, term);
    if (!f) {
      std::printf("%-34s %12s\n", term, "(no menu: is its terminfo entry installed?)");
      continue;
    }
    const std::string mouse = f->mouse < 0 ? "-" : std::to_string(static_cast<int>(f->mouse));
    std::printf("%-34s %12.0f %12.0f %12s %12zu\n", term, f->median, f->largest, mouse.c_str(),
                f->pass);
  }
  std::printf("%-34s %12zu %12s\n", "bytes for the sixel title, whole", sixel.bytes, "-");
  std::printf("%-34s %12zu %12s\n", "  of them in sixel images", sixel.image_bytes, "-");
  std::printf("%-34s %12zu %12s\n", "  sixel images", sixel.images, "-");
  std::printf("%-34s %10.1fms %12s\n", "start to the first sixel image", sixel.first_image_ms, "-");
  std::printf("%-34s %11.1fs %12s\n", "start to the sixel title's end", sixel.seconds, "-");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--quillon=", 0) == 0) {
      o.quillon = std::filesystem::absolute(a.substr(10)).string();  // the program runs elsewhere
    } else if (a.rfind("--idle-seconds=", 0) == 0) {
      o.idle_seconds = std::atoi(a.c_str() + 15);
    } else if (a.rfind("--moves=", 0) == 0) {
      o.moves = std::max(1, std::atoi(a.c_str() + 8));
    } else if (a.rfind("--sixel-cell=", 0) == 0 &&
               std::sscanf(a.c_str() + 13, "%dx%d", &o.cell_w, &o.cell_h) == 2) {
      // read by the condition
    } else if (a == "--sound") {
      o.sound = true;
    } else {
      std::fprintf(stderr,
                   "usage: %s [--quillon=PATH] [--idle-seconds=N] [--moves=N] [--sound]\n"
                   "  [--sixel-cell=WxH]\n",
                   argv[0]);
      return 2;
    }
  }
  return Run(o);
}
