// The terminal front end: the machine's screen, keyboard and mouse on a text
// terminal through ncursesw.
#pragma once

#include <memory>
#include <string>

#include "frontends/terminal/cell_view.hpp"
#include "frontends/terminal/graphics_probe.hpp"
#include "pc/frontend.hpp"
#include "pc/machine.hpp"

namespace quillon::terminal {

// True when standard input and output are a terminal.
bool Available();

// The terminal front end on stdin/stdout. It writes nothing to the terminal
// until the program first draws (video.touched()); HasPointer() tells whether
// the terminal reports the mouse. Restores the terminal on Release, on destruction, on
// SIGINT/SIGTERM/SIGHUP (then throws pc::BreakRequest{128+sig} from the next
// Pump/Wait) and on a crash.
// charset: what the output is written in (the locale's by default);
// graphics: how graphics mode is drawn (in pixels where the terminal shows
// images, unless told otherwise); accessible: for screen readers (the
// cursor on the focus, graphics as text, nothing blinking).
std::unique_ptr<pc::FrontEnd> CreateTerminalFrontEnd(
    Charset charset = Charset::kLocale, GraphicsChoice graphics = GraphicsChoice::kAuto,
    bool accessible = false);

}  // namespace quillon::terminal
