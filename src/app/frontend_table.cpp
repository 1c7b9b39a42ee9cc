#include "app/frontend_table.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "app/lazy_frontend.hpp"
#include "app/session.hpp"
#include "frontends/plugins/sdl_loader.hpp"
#include "frontends/plugins/terminal_loader.hpp"
#include "pc/exit_status.hpp"

namespace quillon {
namespace {

constexpr int kUsageStatus = pc::exit_status::kUsage;

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Whether a window is worth trying: a display is named (an empty name is
// none), or SDL is told which video driver to use. Whether it opens is
// known only when it is tried.
bool HaveDisplay() {
  return Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("SDL_VIDEODRIVER");
}

[[noreturn]] void Refuse(const std::string& message) {
  std::fprintf(stderr, "quillon: %s\n", message.c_str());
  throw pc::BreakRequest{kUsageStatus};
}

frontends::WindowOptions WindowOptionsOf(const SessionOptions& options) {
  frontends::WindowOptions window = options.window;
  window.accessible = options.accessible;
  return window;
}

std::unique_ptr<pc::FrontEnd> Window(pc::Machine& m, pc::VirtualClock*,
                                     const SessionOptions& options) {
  // Chosen by default rather than by name, a window that cannot open gives
  // way to the terminal.
  const bool by_name = options.display == "window";
  return std::make_unique<LazyFrontEnd>(
      m,
      [by_name, charset = options.charset, graphics = options.graphics,
       accessible = options.accessible, window = WindowOptionsOf(options)](pc::Machine& m) {
        std::string error;
        if (auto f = sdl_plugin::CreateWindowFrontEnd(m, window, error)) return f;
        if (!by_name && terminal_plugin::Available()) {
          std::string why;
          if (auto t =
                  terminal_plugin::CreateTerminalFrontEnd(charset, graphics, accessible, why)) {
            std::fprintf(stderr, "quillon: cannot open a window, using the terminal: %s\n",
                         error.c_str());
            return t;
          }
          Refuse("cannot open a window: " + error + "; cannot use the terminal: " + why);
        }
        Refuse("cannot open a window: " + error);
      },
      LazyFrontEnd::PointerBeforeOpen::kMayHave);
}

// A front end that is fine for a run that draws nothing ("HD") and refuses
// with message once the program draws; no_screen: the message says why
// there is no screen at all (the run then names the error it could not show).
std::unique_ptr<pc::FrontEnd> RefusedOnDraw(pc::Machine& m, std::string message, bool no_screen) {
  return std::make_unique<LazyFrontEnd>(
      m,
      [message = std::move(message), no_screen](pc::Machine&) -> std::unique_ptr<pc::FrontEnd> {
        if (no_screen) throw NoScreen{message};
        Refuse(message);
      },
      LazyFrontEnd::PointerBeforeOpen::kNone);
}

std::unique_ptr<pc::FrontEnd> Terminal(pc::Machine& m, pc::VirtualClock*,
                                       const SessionOptions& options) {
  if (!terminal_plugin::Available())
    return RefusedOnDraw(m, "standard input and output are not a terminal", true);
  // The plugin is loaded when the program first draws, or asks whether the
  // terminal has a pointer: an "HD" run that ends well does neither.
  return std::make_unique<LazyFrontEnd>(
      m,
      [charset = options.charset, graphics = options.graphics,
       accessible = options.accessible](pc::Machine& m) {
        std::string error;
        if (auto f = terminal_plugin::CreateTerminalFrontEnd(charset, graphics, accessible, error))
          return f;
        return RefusedOnDraw(m, "cannot use the terminal: " + error, false);
      },
      LazyFrontEnd::PointerBeforeOpen::kAsk);
}

}  // namespace

std::span<const FrontEndKind> FrontEndKinds() {
  static const FrontEndKind kKinds[] = {
      {.name = "window",
       .by_default = true,
       .on_command_line = true,
       .can_run = HaveDisplay,
       .cannot_run = "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set)",
       .create = Window,
       // The display connection and the files the library opens while it
       // starts (seven at once on X).
       .descriptors = 8,
       .pointer = true,
       .time = TimeSource::kReal,
       .speaker = sdl_plugin::CreateSpeaker},
      {.name = "terminal",
       .by_default = true,
       .on_command_line = true,
       .can_run = CanAlwaysRun,
       .create = Terminal,
       // The wake pipe and the terminal's two streams.
       .descriptors = 5,
       .pointer = true,
       .time = TimeSource::kReal,
       .speaker = sdl_plugin::CreateSpeaker},
      HeadlessKind(),
      NoDisplayKind(),
  };
  return kKinds;
}

const FrontEndKind* FindFrontEnd(std::string_view name) {
  return FindKind(FrontEndKinds(), name);
}

std::vector<std::string> FrontEndChoices() {
  std::vector<std::string> names;
  for (const FrontEndKind& k : FrontEndKinds())
    if (k.on_command_line) names.emplace_back(k.name);
  return names;
}

}  // namespace quillon
