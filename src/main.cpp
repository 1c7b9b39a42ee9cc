// quillon: options, the choice of front end, then the program.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontends/headless/headless.hpp"
#include "pc/machine.hpp"
#include "shell/main_flow.hpp"
#include "shell/program.hpp"
#include "shell/runtime.hpp"
#if defined(QUILLON_HAVE_TERMINAL) && __has_include("frontends/terminal/terminal.hpp")
#include "frontends/terminal/terminal.hpp"
#else
#undef QUILLON_HAVE_TERMINAL
#endif
// The window and the speaker on SDL come from a plugin loaded on first use.
#if defined(QUILLON_HAVE_WINDOW) && __has_include("frontends/sdl_plugin/sdl_loader.hpp")
#include "frontends/sdl_plugin/sdl_loader.hpp"
#else
#undef QUILLON_HAVE_WINDOW
#endif

namespace {

using quillon::pc::FrontEnd;
using quillon::pc::Machine;
using quillon::pc::Nanos;

// The exit status for bad options, an unreadable or malformed script, and a front end that cannot
// be had.
constexpr int kUsageStatus = 2;

const char kUsage[] =
    "usage: quillon [OPTION]... [--] [HD]\n"
    "Starts the training package in the current directory.\n"
    "\n"
    "  HD                  skip the title, read DISK.INF and end\n"
    "  --display=window    a desktop window (the default where a display is there)\n"
    "  --display=terminal  the terminal (the default otherwise)\n"
    "  --display=headless  no display; input from --script, screen to --snapshot\n"
    "  --script=FILE       headless: the input events to play\n"
    "  --snapshot=FILE     headless: write the last screen to FILE (.png or text)\n"
    "  --no-mouse          headless: run without a mouse driver\n"
    "  --no-sound          keep the speaker silent\n"
    "  --help              show this help\n"
    "  --version           show the version\n";

// An empty display leaves the choice to RunInteractive. The script, the snapshots and the mouse
// switch are read by the headless run alone.
struct Options {
  std::string display;  // "", "window", "terminal", "headless"
  std::string script;
  std::vector<std::string> snapshots;
  bool sound = true;
  bool mouse = true;
  std::string tail;
};

// Options start with "--" and come first; "--" ends them. The rest, joined
// by single blanks, is the command tail the program sees.
std::optional<Options> ParseOptions(int argc, char** argv, int& status) {
  Options o;
  int i = 1;
  // Leaves i at the first argument of the tail. With "--no-sound -- HD X", i stops at 2 on the
  // "--", steps to 3, and the loop further down joins "HD X".
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    // An argument such as "-x" also ends the options, so a "--no-sound" after it belongs to the
    // tail.
    if (a.rfind("--", 0) != 0) break;
    if (a == "--help") {
      std::fputs(kUsage, stdout);
      status = 0;
      return std::nullopt;
    }
    if (a == "--version") {
      std::puts("quillon 1.0.0");
      status = 0;
      return std::nullopt;
    }
    if (a == "--no-sound") {
      o.sound = false;
    } else if (a == "--no-mouse") {
      o.mouse = false;
    } else if (a.rfind("--display=", 0) == 0) {
      // 10 is the length of "--display=". With nothing after the equals sign the name is empty and
      // is refused like an unknown one, so an empty display later on means that the option was not
      // given.
      o.display = a.substr(10);
      if (o.display != "window" && o.display != "terminal" && o.display != "headless") {
        std::fprintf(stderr, "quillon: unknown display \"%s\" (window, terminal or headless)\n",
                     o.display.c_str());
        status = kUsageStatus;
        return std::nullopt;
      }
    } else if (a.rfind("--script=", 0) == 0) {
      o.script = a.substr(9);
    } else if (a.rfind("--snapshot=", 0) == 0) {
      // Each --snapshot adds a file, while a repeated --script or --display replaces the one
      // before.
      o.snapshots.push_back(a.substr(11));
    } else {
      std::fprintf(stderr, "quillon: unknown option \"%s\"\nTry \"quillon --help\".\n", a.c_str());
      status = kUsageStatus;
      return std::nullopt;
    }
  }
  for (; i < argc; ++i) {
    if (!o.tail.empty()) o.tail += ' ';
    o.tail += argv[i];
  }
  return o;
}

// Opens the real front end only when the program first draws, so that an
// "HD" run touches neither the terminal nor the display.
class LazyFrontEnd final : public FrontEnd {
 public:
  using Factory = std::function<std::unique_ptr<FrontEnd>(Machine&)>;
  explicit LazyFrontEnd(Factory factory) : factory_(std::move(factory)) {}

  // Does nothing until the program has drawn, as Get gives null until then.
  void Pump(Machine& m) override {
    if (FrontEnd* f = Get(m)) f->Pump(m);
  }
  // With no front end yet, the time must still pass, so the clock itself sleeps until the
  // deadline. for_input makes no difference there, since nothing can deliver input.
  void Wait(Machine& m, Nanos deadline, bool for_input) override {
    if (FrontEnd* f = Get(m)) {
      f->Wait(m, deadline, for_input);
    } else {
      m.clock().SleepUntil(deadline);
    }
  }
  // Looks at real_ directly and not through Get, so that letting go at the end of a run never
  // opens a front end just to release it. Reacquire does the same.
  void Release() override {
    if (real_) real_->Release();
  }
  void Reacquire() override {
    if (real_) real_->Reacquire();
  }

 private:
  // Once the factory has returned a front end it is kept and the factory is not called again. A
  // factory that fails throws BreakRequest, which passes out through Pump or Wait and the running
  // program to the handler in RunInteractive.
  FrontEnd* Get(Machine& m) {
    if (!real_ && m.video.touched()) real_ = factory_(m);
    return real_.get();
  }
  Factory factory_;
  std::unique_ptr<FrontEnd> real_;
};

bool HaveDisplay() {
  return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

std::string ReadFile(const std::string& path, bool& ok) {
  std::error_code ec;
  // The error_code form returns false for a missing path where the other form could throw. A
  // directory is refused here too.
  ok = std::filesystem::is_regular_file(path, ec);
  std::ifstream in(path, std::ios::binary);
  std::string text;
  if (ok && in) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  ok = ok && !in.bad();
  return text;
}

// The script is read and parsed before the machine is built, so a bad one ends the run with
// nothing started and no snapshot written.
int RunHeadless(const Options& o) {
  std::vector<quillon::headless::Event> events;
  if (!o.script.empty()) {
    bool ok = false;
    const std::string text = ReadFile(o.script, ok);
    if (!ok) {
      std::fprintf(stderr, "quillon: cannot read script \"%s\"\n", o.script.c_str());
      return kUsageStatus;
    }
    try {
      events = quillon::headless::ParseScript(text);
    } catch (const quillon::headless::ScriptError& e) {
      std::fprintf(stderr, "quillon: %s: %s\n", o.script.c_str(), e.what());
      return kUsageStatus;
    }
  }
  // The machine and the front end are given the same clock, so both go by one time.
  quillon::pc::VirtualClock clock;
  Machine machine(clock);
  quillon::headless::HeadlessFrontEnd frontend(clock, std::move(events));
  machine.SetFrontEnd(&frontend);
  if (o.mouse) machine.mouse.Install(machine.interrupts);
  quillon::Runtime rt(machine, o.tail);
  quillon::Program program(rt);
  int status = 0;
  const auto write_snapshots = [&] {
    for (const std::string& path : o.snapshots) quillon::headless::WriteScreen(machine.video, path);
  };
  try {
    status = quillon::MainFlow(program);
  } catch (const quillon::ProgramEnd& e) {
    status = e.status;
  } catch (const quillon::headless::ScriptEnd&) {
    // The screen goes to standard output only when the script ran out and no snapshot was asked
    // for; a program that ends by itself prints nothing here.
    if (o.snapshots.empty())
      std::fputs(quillon::headless::ScreenText(machine.video).c_str(), stdout);
    status = quillon::headless::kScriptEndStatus;
  } catch (const quillon::FatalError& e) {
    std::fprintf(stderr, "quillon: run-time error %d in the error handler\n", e.number);
    status = 1;
  }
  // Comes after the handlers, so the last screen is written for a normal end, the end of the
  // script and a fatal error alike.
  write_snapshots();
  return status;
}

// Settles which display to use, builds the machine with its front end, and runs the program. The
// local display is the choice made, while o.display keeps what the user asked for: a display
// picked by default may give way to the terminal, one asked for by name is an error when it cannot
// be had.
int RunInteractive(const Options& o) {
  std::string display = o.display;
  if (display.empty()) display = HaveDisplay() ? "window" : "terminal";
#ifndef QUILLON_HAVE_WINDOW
  if (display == "window") {
    if (!o.display.empty()) {
      std::fputs("quillon: this build has no window front end\n", stderr);
      return kUsageStatus;
    }
    display = "terminal";
  }
#endif
  // Reached only for a window asked for by name, as the default picks one only when HaveDisplay is
  // true.
  if (display == "window" && !HaveDisplay()) {
    std::fputs("quillon: no display to open a window on (DISPLAY is not set)\n", stderr);
    return kUsageStatus;
  }
#ifndef QUILLON_HAVE_TERMINAL
  if (display == "terminal") {
    std::fputs("quillon: this build has no terminal front end\n", stderr);
    return kUsageStatus;
  }
#endif

  quillon::pc::MonotonicClock clock;
  Machine machine(clock);
  std::unique_ptr<FrontEnd> frontend;
  [[maybe_unused]] const bool explicit_window = o.display == "window";
  if (display == "window") {
#ifdef QUILLON_HAVE_WINDOW
    // A window always has a mouse.
    machine.mouse.Install(machine.interrupts);
    // Runs at the first drawing, not here. If the window fails to open, a default choice still
    // tries the terminal; after --display=window the error is reported at once.
    frontend = std::make_unique<LazyFrontEnd>([explicit_window](Machine& m) {
      std::string error;
      auto f = quillon::sdl_plugin::CreateWindowFrontEnd(m, error);
      if (f) return f;
#ifdef QUILLON_HAVE_TERMINAL
      if (!explicit_window && quillon::terminal::Available()) {
        auto t = quillon::terminal::CreateTerminalFrontEnd(m);
        if (t) return t;
      }
#endif
      std::fprintf(stderr, "quillon: cannot open a window: %s\n", error.c_str());
      // Thrown from inside the running program; the handler below turns it into the exit status.
      throw quillon::pc::BreakRequest{kUsageStatus};
    });
#endif
  } else {
#ifdef QUILLON_HAVE_TERMINAL
    if (quillon::terminal::Available()) {
      frontend = quillon::terminal::CreateTerminalFrontEnd(machine);
    } else {
      // Fine for a run that draws nothing ("HD"); anything else needs a terminal.
      frontend = std::make_unique<LazyFrontEnd>([](Machine&) -> std::unique_ptr<FrontEnd> {
        std::fputs("quillon: standard input and output are not a terminal\n", stderr);
        throw quillon::pc::BreakRequest{kUsageStatus};
      });
    }
#endif
  }
  machine.SetFrontEnd(frontend.get());
  quillon::Runtime rt(machine, o.tail);
  quillon::Program program(rt);
#ifdef QUILLON_HAVE_WINDOW
  // Follows the runtime because the test for "HD" needs its command tail.
  std::unique_ptr<quillon::pc::SpeakerSink> speaker;
  // An "HD" run plays nothing, so it opens no audio device either (nor
  // loads SDL). Without the plugin the speaker stays silent.
  if (o.sound && !quillon::IsHdCommand(rt.CommandTail())) {
    speaker = quillon::sdl_plugin::CreateSpeaker();
    machine.SetSpeaker(speaker.get());
  }
#endif
  int status = 0;
  try {
    status = quillon::MainFlow(program);
  } catch (const quillon::ProgramEnd& e) {
    status = e.status;
  } catch (const quillon::pc::BreakRequest& b) {
    status = b.status;
  } catch (const quillon::FatalError& e) {
    // Released before the message is printed, so that the front end no longer holds the display
    // when it appears. This path calls Release again below, so a second call must do no harm.
    machine.frontend().Release();
    std::fprintf(stderr, "quillon: run-time error %d in the error handler\n", e.number);
    status = 1;
  }
  machine.frontend().Release();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  const std::optional<Options> o = ParseOptions(argc, argv, status);
  // No options means that the run is already over: status is 0 after --help or --version and 2
  // after a bad option.
  if (!o) return status;
  // Headless is never chosen by default, so the option alone decides it.
  if (o->display == "headless") return RunHeadless(*o);
  return RunInteractive(*o);
}
