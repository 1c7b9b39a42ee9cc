// A client of the X server the window tests (and the window benchmark) run on: finds Quillon's
// window, takes screenshots of it, and moves, clicks and closes it as a user would.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frontends/common/picture.hpp"

namespace quillon::e2e {

struct Geometry {
  int x = 0, y = 0, w = 0, h = 0;  // x, y relative to the root window
};

class XSession {
 public:
  // On the display of DISPLAY, or on that one.
  explicit XSession(const char* display = nullptr);
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  bool ok() const { return display_ != nullptr; }
  // The mapped window of that name (a top-level window, or a window
  // manager's frame's client).
  // With pid, only a window whose _NET_WM_PID is that process (on a display
  // that other tests share).
  std::optional<Window> Find(const std::string& name, pid_t pid = 0);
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
  // the root window, and names itself there as one does.
  void WatchRoot();
  // The next full-screen request (_NET_WM_STATE with
  // _NET_WM_STATE_FULLSCREEN) of window w: true to enter, false to leave;
  // nullopt when none came within timeout_ms.
  std::optional<bool> NextFullScreenRequest(Window w, std::chrono::milliseconds limit);
  // What a window manager sends when the window's close button is used.
  void RequestClose(Window w);
  // What a pager or the maximise button asks of the window manager.
  void Maximize(Window w);
  // The window destroyed by another client (as xdotool windowclose does).
  void Destroy(Window w);
  // Whether the window's _NET_WM_STATE holds _NET_WM_STATE_FULLSCREEN.
  bool FullScreen(Window w);
  // The window's _NET_WM_ICON: width, height, then ARGB pixels.
  std::vector<unsigned long> Icon(Window w);
  // The window's WM_CLASS: its instance name and its class.
  std::pair<std::string, std::string> Class(Window w);
  // Where the pointer is, relative to the root window.
  std::pair<int, int> Pointer();
  // A plain mapped window of that name that takes the keyboard focus.
  Window OpenOther(const std::string& name);
  // The window manager's active window (_NET_ACTIVE_WINDOW), 0 when none.
  Window ActiveWindow();
  // Whether the window manager has named itself on the root window
  // (_NET_SUPPORTING_WM_CHECK).
  bool WindowManagerRuns();
  // The name of the display connected to.
  std::string DisplayName() const;

 private:
  std::optional<Window> FindUnder(Window parent, const std::string& name, pid_t pid);
  pid_t PidOf(Window w);
  Display* display_ = nullptr;
  Window root_ = 0;
};

}  // namespace quillon::e2e
