// Starting SDL's video on a display the user can see: a Wayland compositor
// or an X server. SDL's own fallbacks (the offscreen and dummy drivers)
// count only when SDL_VIDEODRIVER names them.
#pragma once

#include <string>

namespace quillon::window {

// Starts SDL's video subsystem on a real display. On failure returns false
// and sets why, naming the display tried.
bool StartVideo(std::string& why);

// SDL's log lines go out as the program's own host messages ("quillon:
// SDL: ..."), warnings and errors only: held while a front end owns the
// terminal standard error writes to.
void RouteSdlLog();

}  // namespace quillon::window
