// What the user asks of the desktop window: how the picture is scaled, the
// first window's size, and whether it starts in full screen. Passed from the
// program to the SDL plugin as it is.
#pragma once

namespace quillon::frontends {

struct WindowOptions {
  // Only whole multiples of 640 x 480 (with black around them) rather than
  // the largest 4:3 area of the window.
  bool integer_scaling = false;
  // The first window is scale * 640 x scale * 480; 0: the largest of 1, 2
  // and 3 that fits the desktop.
  int scale = 0;
  bool fullscreen = false;
  // The window's title carries the focus row's text, for screen readers.
  bool accessible = false;
};

}  // namespace quillon::frontends
