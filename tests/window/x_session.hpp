// A client of the X server the window tests run on: finds Quillon's window,
// takes screenshots of it, and moves, clicks and closes it as a user would.
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>

#include "frontends/common/picture.hpp"

namespace quillon::e2e {

struct Geometry {
  int x = 0, y = 0, w = 0, h = 0;  // x, y relative to the root window
};

class XSession {
 public:
  XSession();
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  bool ok() const { return display_ != nullptr; }
  // The mapped top-level window of that name.
  std::optional<Window> Find(const std::string& name);
  Geometry GeometryOf(Window w);
  // The window's pixels as RGB.
  frontends::Image Grab(Window w);
  // The pointer to a place of the root window.
  void MovePointer(int root_x, int root_y);
  // The pointer onto (x, y) of the window, then a press and a release of the
  // button (1 left, 3 right).
  void Click(Window w, int x, int y, unsigned button);
  // A press and a release of a key, with a modifier key (such as XK_Alt_L)
  // held around it when modifier is not 0.
  void Key(Window w, unsigned long keysym, unsigned long modifier = 0);
  // What a window manager does when the user drags the window's border.
  void Resize(Window w, int width, int height);
  void MoveResize(Window w, int x, int y, int width, int height);
  // Listens, as a window manager does, for requests that clients send to
  // the root window.
  void WatchRoot();
  // The next full-screen request (_NET_WM_STATE with
  // _NET_WM_STATE_FULLSCREEN) of window w: true to enter, false to leave;
  // nullopt when none came within timeout_ms.
  std::optional<bool> NextFullScreenRequest(Window w, int timeout_ms);
  // What a window manager sends when the window's close button is used.
  void RequestClose(Window w);

 private:
  Display* display_ = nullptr;
  Window root_ = 0;
};

}  // namespace quillon::e2e
