// How the desktop knows the window as the program of its desktop entry: the
// window's class (the Wayland app id) is the entry's name, and its icon comes
// in every size the program installs (SDL gives the window manager one
// picture; a dock or a task switcher wants the size it shows).
#pragma once

#include <SDL.h>

namespace quillon::window {

// SDL's video, when it starts, and the windows it opens take the desktop
// entry's name as class and app id, which SDL reads from the environment. Set
// once, before any other thread runs (the environment is no thread's to
// change while another may read it), and for the whole run; a name the user
// set stays, and the modules the program starts do not get what it set.
void TakeDesktopIdentity();

// Sets _NET_WM_ICON of the X window under window to all of kIcons (nothing
// where SDL does not run on X11, where the desktop entry's icon counts).
void SetXIcons(SDL_Window* window);

}  // namespace quillon::window
