#include "frontends/terminal/terminal_modes.hpp"

#include "frontends/terminal/curses_api.hpp"
#include "frontends/terminal/input_decoder.hpp"

namespace quillon::terminal {

namespace {

// A capability with one parameter filled in, or fallback when there is none.
std::string WithParameter(const std::string& capability, int value, const char* fallback) {
  const char* s = capability.empty() ? nullptr : tiparm(capability.c_str(), value);
  return s != nullptr ? s : fallback;
}

std::string Capability(const char* name) {
  const char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
  return s;
}

}  // namespace

ModeCapabilities CapabilitiesOfTerminal() {
  return ModeCapabilities{Capability("XM"), Capability("sgr0"), Capability("cnorm"),
                          Capability("rmkx"), Capability("rmcup")};
}

void ListenForMouse(MouseWay mouse) {
  if (mouse == MouseWay::kCurses) {
    // ncurses takes the mouse from gpm, the pointer's motion too (the
    // console's own reports have the buttons only). Every press and release
    // on its own, none folded into a click.
    mouseinterval(0);
    mousemask(ALL_MOUSE_EVENTS | REPORT_MOUSE_POSITION, nullptr);
  } else if (mouse == MouseWay::kReports) {
    // Reports start with one of these; ncurses hands them over as keys and
    // the decoder reads the rest.
    define_key("\x1b[<", static_cast<int>(kSgrMouseKey));
    define_key("\x1b[M", static_cast<int>(kX10MouseKey));
  }
}

ModeBytes ModeBytesFor(MouseWay mouse, bool meta_mode, const ModeCapabilities& caps) {
  ModeBytes b;
  if (mouse == MouseWay::kCurses) {
    // ncurses switches the reports off and on itself; this is for a crash.
    b.mouse_off = "\x1b[?1000l";
  } else if (mouse == MouseWay::kReports) {
    // Button reports as the terminfo entry asks for them (mode 1000, with
    // the SGR format 1006 where it names it), then any-motion tracking,
    // 1003, which has to come last as the last mode set wins.
    b.mouse_on = WithParameter(caps.xm, 1, "\x1b[?1000h") + "\x1b[?1003h";
    b.mouse_off = "\x1b[?1003l" + WithParameter(caps.xm, 0, "\x1b[?1000l");
  }
  // Where the terminal can switch its meta key, Alt is asked to come as ESC
  // and the key, the setting before kept and put back at the end.
  if (meta_mode) {
    b.meta_on = "\x1b[?1036s\x1b[?1036h";
    b.meta_off = "\x1b[?1036r";
  }
  b.restore = b.mouse_off + b.meta_off + caps.sgr0 + caps.cnorm + caps.rmkx + caps.rmcup;
  return b;
}

}  // namespace quillon::terminal
