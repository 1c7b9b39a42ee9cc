// The baseline of the window benchmarks: the least an X client can be. It
// maps a black window, waits in XNextEvent, and draws a light grey bar over
// the first menu item's place; cursor down and up move the bar a row, as in
// the menu, with one fill of each of the two rows. The close button ends it.
//
//   quillon_window_bench_client WIDTH HEIGHT NAME
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "frontends/window/picture_scale.hpp"

namespace {

// The menu's first item is on text row 10; the bar of item 1 covers
// columns 35 to 49.
constexpr int kFirstItemRow = 9;
constexpr int kBarColumn = 34;
constexpr int kBarColumns = 15;

quillon::window::Rect RowRect(quillon::window::Rect area, int item) {
  const int y0 = area.y + (kFirstItemRow + item) * 16 * area.h / 400;
  const int y1 = area.y + (kFirstItemRow + item + 1) * 16 * area.h / 400;
  const int x0 = area.x + kBarColumn * 8 * area.w / 640;
  const int x1 = area.x + (kBarColumn + kBarColumns) * 8 * area.w / 640;
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s WIDTH HEIGHT NAME\n", argv[0]);
    return 2;
  }
  const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr || width <= 0 || height <= 0) return 1;
  const int screen = DefaultScreen(d);
  const Window w = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, static_cast<unsigned>(width),
                                       static_cast<unsigned>(height), 0, BlackPixel(d, screen),
                                       BlackPixel(d, screen));
  XStoreName(d, w, argv[3]);
  Atom close = XInternAtom(d, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(d, w, &close, 1);
  XSelectInput(d, w, ExposureMask | KeyPressMask);
  XColor grey{};
  XParseColor(d, DefaultColormap(d, screen), "#aaaaaa", &grey);
  XAllocColor(d, DefaultColormap(d, screen), &grey);
  const GC gc = XCreateGC(d, w, 0, nullptr);
  XMapWindow(d, w);

  const quillon::window::Rect area = quillon::window::PictureRect(width, height);
  int bar = 0;
  const auto fill = [&](int item, unsigned long pixel) {
    const quillon::window::Rect r = RowRect(area, item);
    XSetForeground(d, gc, pixel);
    XFillRectangle(d, w, gc, r.x, r.y, static_cast<unsigned>(r.w), static_cast<unsigned>(r.h));
  };
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == Expose && e.xexpose.count == 0) {
      fill(bar, grey.pixel);
    } else if (e.type == KeyPress) {
      const KeySym sym = XLookupKeysym(&e.xkey, 0);
      const int next = sym == XK_Down ? std::min(bar + 1, 5)
                       : sym == XK_Up ? std::max(bar - 1, 0)
                                      : bar;
      if (next != bar) {
        fill(bar, BlackPixel(d, screen));
        bar = next;
        fill(bar, grey.pixel);
      }
    } else if (e.type == ClientMessage && static_cast<Atom>(e.xclient.data.l[0]) == close) {
      break;
    }
    XFlush(d);
  }
  XFreeGC(d, gc);
  XDestroyWindow(d, w);
  XCloseDisplay(d);
  return 0;
}
