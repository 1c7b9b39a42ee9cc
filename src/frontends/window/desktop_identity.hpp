// How the desktop knows the window as the program of its desktop entry: the
// window's class (the Wayland app id) is the entry's name, and its icon comes
// in every size the program installs (SDL gives the window manager one
// picture; a dock or a task switcher wants the size it shows).
#pragma once

#include <SDL.h>

namespace quillon::window {

// While it lives, SDL's video, when it starts, and the windows it opens take
// the desktop entry's name as class and app id, which SDL reads from the
// environment; a name the user set there stays, and the environment is as it
// was afterwards (the modules the program starts see no change).
class DesktopIdentity {
 public:
  DesktopIdentity();
  ~DesktopIdentity();
  DesktopIdentity(const DesktopIdentity&) = delete;
  DesktopIdentity& operator=(const DesktopIdentity&) = delete;

 private:
  bool set_x11_ = false;
  bool set_wayland_ = false;
};

// Sets _NET_WM_ICON of the X window under window to all of kIcons (nothing
// where SDL does not run on X11, where the desktop entry's icon counts).
void SetXIcons(SDL_Window* window);

}  // namespace quillon::window
