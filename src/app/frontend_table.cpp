#include "app/frontend_table.hpp"

#include <cstdio>
#include <cstdlib>

#include "app/lazy_frontend.hpp"
#include "app/session.hpp"
#include "frontends/sdl_plugin/sdl_loader.hpp"
#include "frontends/terminal/terminal.hpp"
#include "pc/exit_status.hpp"

namespace quillon {
namespace {

constexpr int kUsageStatus = pc::exit_status::kUsage;

bool HaveDisplay() {
  return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

[[noreturn]] void Refuse(const std::string& message) {
  std::fprintf(stderr, "quillon: %s\n", message.c_str());
  throw pc::BreakRequest{kUsageStatus};
}

std::unique_ptr<pc::FrontEnd> Window(pc::Machine&, pc::VirtualClock*,
                                     const SessionOptions& options) {
  // Chosen by default rather than by name, a window that cannot open gives
  // way to the terminal.
  const bool by_name = options.display == "window";
  return std::make_unique<LazyFrontEnd>(
      [by_name, window = options.window](pc::Machine& m) {
        std::string error;
        if (auto f = sdl_plugin::CreateWindowFrontEnd(m, window, error)) return f;
        if (!by_name && terminal::Available()) return terminal::CreateTerminalFrontEnd();
        Refuse("cannot open a window: " + error);
      },
      true);
}

std::unique_ptr<pc::FrontEnd> Terminal(pc::Machine&, pc::VirtualClock*, const SessionOptions&) {
  if (terminal::Available()) return terminal::CreateTerminalFrontEnd();
  // Fine for a run that draws nothing ("HD"); anything else needs a terminal.
  return std::make_unique<LazyFrontEnd>(
      [](pc::Machine&) -> std::unique_ptr<pc::FrontEnd> {
        Refuse("standard input and output are not a terminal");
      },
      false);
}

}  // namespace

std::span<const FrontEndKind> FrontEndKinds() {
  static const FrontEndKind kKinds[] = {
      {"window", true, true, HaveDisplay, "no display to open a window on (DISPLAY is not set)",
       Window, true, false, sdl_plugin::CreateSpeaker},
      {"terminal", true, true, CanAlwaysRun, "", Terminal, true, false, sdl_plugin::CreateSpeaker},
      HeadlessKind(),
      NoDisplayKind(),
  };
  return kKinds;
}

const FrontEndKind* FindFrontEnd(std::string_view name) {
  return FindKind(FrontEndKinds(), name);
}

std::string FrontEndNames() {
  std::string names;
  std::string last;
  for (const FrontEndKind& k : FrontEndKinds()) {
    if (!k.on_command_line) continue;
    if (!last.empty()) names += names.empty() ? last : ", " + last;
    last = k.name;
  }
  return names.empty() ? last : names + " or " + last;
}

}  // namespace quillon
