// The X server under SDL. Left to SDL and Xlib, a window destroyed by
// another client ends the process with the failed request printed (the next
// drawing into it fails), and a lost connection does the same. The window's
// own X errors are noted instead, and the program ends with one line saying
// what happened.
#pragma once

#include <SDL.h>

namespace quillon::window {

// Before SDL opens the display: SDL keeps the X error handler it finds and
// puts it back when its video ends, so it must find the watch's, not
// Xlib's default, which ends the process on the first late error about a
// window that is already gone (SDL's own wake-up event can come after the
// window closes).
void PrepareX();
// Watches the X window under window (nothing where SDL does not run on
// X11): its errors and its DestroyNotify, and the connection.
void WatchX(SDL_Window* window);
// The window is closed by the program: its X errors no longer count.
void UnwatchX();
// Whether e is the DestroyNotify of the watched window.
bool IsOwnDestroyNotify(const SDL_Event& e);
// Notes that the watched window is gone.
void NoteXWindowGone();
// Whether the watched window is gone (destroyed by another client).
bool XWindowGone();
// Whether a window manager answers on window's X display (it has named
// itself on the root window, _NET_SUPPORTING_WM_CHECK); true where SDL
// does not run on X11, whose desktops always have one.
bool WindowManagerRuns(SDL_Window* window);

}  // namespace quillon::window
