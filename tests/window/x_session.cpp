/*
 * Drives and inspects other programs' windows over one Xlib connection, which the constructor
 * opens and all the methods share along with its root window. A caller checks ok() first, since
 * the other methods hand the connection to Xlib unchecked, then usually takes a window from Find
 * and passes it on. Properties are read through Longs, and input and requests are built by hand
 * and sent with XSendEvent. Methods that change something end in XSync, so the server has handled
 * the request on return, though the client or window manager may still have to react. WatchRoot
 * must come before NextFullScreenRequest, which reads the events it selects.
 */
#include "x_session.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>

#include <bit>
#include <chrono>
#include <cstring>
#include <vector>

namespace quillon::e2e {
namespace {

// A window's property of 32-bit values (as Xlib hands them over: longs),
// at most max of them; empty where it has none of that type.
std::vector<unsigned long> Longs(Display* d, Window w, const char* name, Atom type_wanted,
                                 long max) {
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  // The length is counted in 32-bit units, so max is a number of values and a longer property is
  // cut there. A property of another type still succeeds but with n at 0, which leaves out empty.
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, max, False, type_wanted, &type,
                         &format, &n, &after, &data) == Success &&
      data != nullptr && format == 32) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    out.assign(values, values + n);
  }
  if (data != nullptr) XFree(data);
  return out;
}

// The one window a property names, 0 when it names none.
Window WindowProperty(Display* d, Window w, const char* name) {
  const std::vector<unsigned long> v = Longs(d, w, name, XA_WINDOW, 1);
  return v.size() == 1 ? static_cast<Window>(v[0]) : 0;
}

// The number of zero bits below the mask's lowest set bit: 0xFF0000 gives 16, 0xFF00 gives 8. A
// mask of 0 gives 0; without that test the loop would not end.
int Shift(unsigned long mask) {
  int s = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++s;
  }
  return s;
}

// A window that has gone away meanwhile is an answer, not a reason to end
// the test binary (Xlib's default handler exits).
int IgnoreErrors(Display*, XErrorEvent*) {
  return 0;
}

}  // namespace

// The error handler belongs to the whole process, not to this connection, and stays in place after
// the object is gone.
XSession::XSession(const char* display) : display_(XOpenDisplay(display)) {
  if (display_ == nullptr) return;
  root_ = DefaultRootWindow(display_);
  XSetErrorHandler(IgnoreErrors);
}

// Closing the connection also makes the server destroy the windows this session created, in
// OpenOther and WatchRoot.
XSession::~XSession() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

std::optional<Window> XSession::Find(const std::string& name, pid_t pid) {
  return FindUnder(root_, name, pid);
}

pid_t XSession::PidOf(Window w) {
  const std::vector<unsigned long> v = Longs(display_, w, "_NET_WM_PID", XA_CARDINAL, 1);
  return v.size() == 1 ? static_cast<pid_t>(v[0]) : 0;
}

// Searches depth first and returns the first match. A window manager may put the client inside a
// frame, so a child that does not match, by title or by pid, is searched in turn.
std::optional<Window> XSession::FindUnder(Window parent_window, const std::string& name,
                                          pid_t pid) {
  Window root_return = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  // Fails when the window has gone since its parent listed it; the search then goes on with the
  // next sibling.
  if (XQueryTree(display_, parent_window, &root_return, &parent, &children, &count) == 0) return {};
  std::optional<Window> found;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* title = nullptr;
    XWindowAttributes attr{};
    // A window that is not viewable has no viewable descendants, so its whole subtree is skipped.
    if (XGetWindowAttributes(display_, children[i], &attr) != 0 && attr.map_state == IsViewable) {
      if (XFetchName(display_, children[i], &title) != 0 && title != nullptr && name == title &&
          (pid == 0 || PidOf(children[i]) == pid)) {
        found = children[i];
      } else {
        found = FindUnder(children[i], name, pid);
      }
    }
    if (title != nullptr) XFree(title);
  }
  if (children != nullptr) XFree(children);
  return found;
}

// The attributes' own x and y are relative to the parent, perhaps a frame, so the window's origin
// is translated to the root instead. For a window that has gone, width and height stay 0.
Geometry XSession::GeometryOf(Window w) {
  XWindowAttributes attr{};
  XGetWindowAttributes(display_, w, &attr);
  Window child = 0;
  Geometry g;
  XTranslateCoordinates(display_, w, root_, 0, 0, &g.x, &g.y, &child);
  g.w = attr.width;
  g.h = attr.height;
  return g;
}

frontends::Image XSession::Grab(Window w) {
  const Geometry g = GeometryOf(w);
  frontends::Image img;
  XImage* x = XGetImage(display_, w, 0, 0, static_cast<unsigned>(g.w), static_cast<unsigned>(g.h),
                        AllPlanes, ZPixmap);
  // No image comes back when the window has gone, is not viewable or reaches beyond the screen;
  // the caller then gets an empty picture.
  if (x == nullptr) return img;
  img.width = g.w;
  img.height = g.h;
  img.rgb.resize(static_cast<std::size_t>(g.w) * g.h * 3);
  const unsigned long rm = x->red_mask, gm = x->green_mask, bm = x->blue_mask;
  // With a red mask of 0xFF0000 and so on down, the shifts are 16, 8 and 0, and pixel 0x336699
  // becomes the bytes 0x33, 0x66, 0x99.
  const int rs = Shift(rm), gs = Shift(gm), bs = Shift(bm);
  std::uint8_t* o = img.rgb.data();
  if (x->bits_per_pixel == 32 &&
      x->byte_order == (std::endian::native == std::endian::little ? LSBFirst : MSBFirst)) {
    // 32 bits a pixel in the machine's byte order, as Xvfb's 24-bit screen
    // has them: read straight from the image, a row at a time, without a
    // call a pixel (on a busy machine a screenshot must still come within
    // the two seconds the finished title stays).
    std::vector<std::uint32_t> row(static_cast<std::size_t>(g.w));
    // Rows are found by bytes_per_line, as the server may pad them beyond the width.
    for (int y = 0; y < g.h; ++y) {
      std::memcpy(row.data(), x->data + static_cast<std::ptrdiff_t>(y) * x->bytes_per_line,
                  row.size() * 4);
      for (const std::uint32_t p : row) {
        *o++ = static_cast<std::uint8_t>((p & rm) >> rs);
        *o++ = static_cast<std::uint8_t>((p & gm) >> gs);
        *o++ = static_cast<std::uint8_t>((p & bm) >> bs);
      }
    }
  } else {
    // XGetPixel copes with the other depths and byte orders.
    for (int y = 0; y < g.h; ++y) {
      for (int xx = 0; xx < g.w; ++xx) {
        const unsigned long p = XGetPixel(x, xx, y);
        *o++ = static_cast<std::uint8_t>((p & rm) >> rs);
        *o++ = static_cast<std::uint8_t>((p & gm) >> gs);
        *o++ = static_cast<std::uint8_t>((p & bm) >> bs);
      }
    }
  }
  XDestroyImage(x);
  return img;
}

void XSession::MovePointer(int root_x, int root_y) {
  XWarpPointer(display_, None, root_, 0, 0, 0, 0, root_x, root_y);
  XSync(display_, False);
}

// The pointer is moved first so that a client that asks for its position finds it where the events
// say. The events are marked as sent by a client, and a program that ignores such events does not
// react.
void XSession::Click(Window w, int x, int y, unsigned button) {
  const Geometry g = GeometryOf(w);
  MovePointer(g.x + x, g.y + y);
  for (const bool press : {true, false}) {
    XEvent e{};
    e.xbutton.type = press ? ButtonPress : ButtonRelease;
    e.xbutton.display = display_;
    e.xbutton.window = w;
    e.xbutton.root = root_;
    e.xbutton.subwindow = None;
    e.xbutton.time = CurrentTime;
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.x_root = g.x + x;
    e.xbutton.y_root = g.y + y;
    // X reports the buttons held just before the event: none for the press, the button itself for
    // the release. Button 3 gives Button1Mask shifted by 2, which is Button3Mask.
    e.xbutton.state = press ? 0 : Button1Mask << (button - 1);
    e.xbutton.button = button;
    e.xbutton.same_screen = True;
    // True lets the event pass up to the nearest ancestor that listens for it when w itself does
    // not.
    XSendEvent(display_, w, True, press ? ButtonPressMask : ButtonReleaseMask, &e);
    XSync(display_, False);
  }
}

void XSession::Key(Window w, unsigned long keysym, unsigned long modifier) {
  const Geometry g = GeometryOf(w);
  // As a window manager gives the focus to the window typed into.
  XSetInputFocus(display_, w, RevertToParent, CurrentTime);
  // send captures this by reference, so each event carries the value current at that moment. For
  // Alt+N, Alt's press has 0, while N's press and release and Alt's release have Mod1Mask.
  unsigned state = 0;
  const auto send = [&](unsigned long sym, bool press) {
    XEvent e{};
    e.xkey.type = press ? KeyPress : KeyRelease;
    e.xkey.display = display_;
    e.xkey.window = w;
    e.xkey.root = root_;
    e.xkey.subwindow = None;
    e.xkey.time = CurrentTime;
    e.xkey.x = e.xkey.y = 1;
    e.xkey.x_root = g.x + 1;
    e.xkey.y_root = g.y + 1;
    e.xkey.state = state;
    e.xkey.keycode = XKeysymToKeycode(display_, sym);
    e.xkey.same_screen = True;
    XSendEvent(display_, w, True, press ? KeyPressMask : KeyReleaseMask, &e);
    XSync(display_, False);
  };
  if (modifier != 0) {
    send(modifier, true);
    state = Mod1Mask;
  }
  send(keysym, true);
  send(keysym, false);
  if (modifier != 0) send(modifier, false);
}

// A window manager may intercept this and apply it later or differently, so the new size need not
// be in force on return.
void XSession::Resize(Window w, int width, int height) {
  XResizeWindow(display_, w, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(display_, False);
}

void XSession::MoveResize(Window w, int x, int y, int width, int height) {
  XMoveResizeWindow(display_, w, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(display_, False);
}

void XSession::WatchRoot() {
  // Clients address their requests to the root with this mask among others, so they arrive here.
  // The redirect mask, which only one client may hold, is not asked for.
  XSelectInput(display_, root_, SubstructureNotifyMask);
  // Named on the root window, as a window manager names itself, so that
  // clients know that somebody answers their requests.
  const Window check = XCreateSimpleWindow(display_, root_, -10, -10, 1, 1, 0, 0, 0);
  const Atom name = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
  // The root names the check window and the check window names itself, which is how a client tells
  // a live window manager from a property left behind.
  for (const Window on : {root_, check})
    XChangeProperty(display_, on, name, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
  XSync(display_, False);
}

std::optional<bool> XSession::NextFullScreenRequest(Window w, std::chrono::milliseconds limit) {
  const Atom state = XInternAtom(display_, "_NET_WM_STATE", False);
  const Atom fullscreen = XInternAtom(display_, "_NET_WM_STATE_FULLSCREEN", False);
  // Fixed once, so unrelated events, which are read and dropped, cannot stretch the wait.
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Xlib's queue must be empty before poll, which sees only the socket and would sleep on events
    // already read from it.
    while (XPending(display_) > 0) {
      XEvent e;
      XNextEvent(display_, &e);
      // One message can change two states, so the full-screen atom may be in either place.
      if (e.type == ClientMessage && e.xclient.window == w && e.xclient.message_type == state &&
          (static_cast<Atom>(e.xclient.data.l[1]) == fullscreen ||
           static_cast<Atom>(e.xclient.data.l[2]) == fullscreen))
        return e.xclient.data.l[0] == 1;  // _NET_WM_STATE_ADD
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    // Until the server sends something.
    pollfd p{ConnectionNumber(display_), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(left.count()));
  }
}

void XSession::RequestClose(Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty mask the event goes to the client that created the window, which decides whether
  // to close.
  XSendEvent(display_, w, False, NoEventMask, &e);
  XSync(display_, False);
}

void XSession::Maximize(Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(display_, "_NET_WM_STATE", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = 1;  // _NET_WM_STATE_ADD
  e.xclient.data.l[1] =
      static_cast<long>(XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_VERT", False));
  e.xclient.data.l[2] =
      static_cast<long>(XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
  e.xclient.data.l[3] = 1;  // from an application
  // Sent to the root, where the window manager listens; the window meant is named inside the
  // event. Both directions go in one message.
  XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XSync(display_, False);
}

// Unlike RequestClose, this leaves the owner no choice: it learns of it only afterwards.
void XSession::Destroy(Window w) {
  XDestroyWindow(display_, w);
  XSync(display_, False);
}

bool XSession::FullScreen(Window w) {
  const Atom fullscreen = XInternAtom(display_, "_NET_WM_STATE_FULLSCREEN", False);
  for (const unsigned long atom : Longs(display_, w, "_NET_WM_STATE", XA_ATOM, 64))
    if (atom == fullscreen) return true;
  return false;
}

std::vector<unsigned long> XSession::Icon(Window w) {
  // Up to 1,048,576 values; a 256 x 256 icon takes 65,538 of them, its two sizes included.
  return Longs(display_, w, "_NET_WM_ICON", XA_CARDINAL, 1 << 20);
}

std::pair<std::string, std::string> XSession::Class(Window w) {
  XClassHint hint{};
  if (XGetClassHint(display_, w, &hint) == 0) return {};
  // Copied into strings before Xlib's buffers are freed; a missing name becomes an empty one.
  std::pair<std::string, std::string> names{hint.res_name ? hint.res_name : "",
                                            hint.res_class ? hint.res_class : ""};
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return names;
}

std::pair<int, int> XSession::Pointer() {
  Window root = 0, child = 0;
  int x = 0, y = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  XQueryPointer(display_, root_, &root, &child, &x, &y, &wx, &wy, &mask);
  return {x, y};
}

Window XSession::OpenOther(const std::string& name) {
  const Window w = XCreateSimpleWindow(display_, root_, 0, 0, 200, 150, 0, 0, 0);
  // Named before it is mapped, so that Find can match it as soon as it is viewable.
  XStoreName(display_, w, name.c_str());
  XMapRaised(display_, w);
  XSync(display_, False);
  return w;
}

Window XSession::ActiveWindow() {
  return WindowProperty(display_, root_, "_NET_ACTIVE_WINDOW");
}

// Also true after WatchRoot, which sets the same property.
bool XSession::WindowManagerRuns() {
  return WindowProperty(display_, root_, "_NET_SUPPORTING_WM_CHECK") != 0;
}

std::string XSession::DisplayName() const {
  return DisplayString(display_);
}

}  // namespace quillon::e2e
