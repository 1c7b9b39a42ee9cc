#include "frontends/window/x_watch.hpp"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "frontends/common/host_messages.hpp"
#include "pc/exit_status.hpp"

namespace quillon::window {
namespace {

std::atomic<unsigned long> x_window{0};
std::atomic<bool> x_window_gone{false};

int OnXError(Display*, XErrorEvent* e) {
  if (e->resourceid == x_window.load() &&
      (e->error_code == BadWindow || e->error_code == BadDrawable))
    x_window_gone = true;
  return 0;  // others are SDL's to survive; none of them ends the program
}

int OnXConnectionLost(Display*) {
  // Xlib ends the process when this returns, and nothing of the display can
  // be used any more: say so, and end as the program does for a lost display.
  // The handler runs in the thread that called Xlib, never inside a host
  // message (those make no X calls), so what was held goes out first.
  frontends::ReleaseHostMessages();
  static constexpr char kLine[] = "quillon: the connection to the display was lost\n";
  std::fflush(stdout);
  if (::write(STDERR_FILENO, kLine, sizeof kLine - 1) < 0) {
  }
  ::_exit(pc::exit_status::kDisplayLost);
}

}  // namespace

void PrepareX() {
  // Not where SDL will not use X11 (no DISPLAY, or another driver asked for).
  const char* display = std::getenv("DISPLAY");
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (display == nullptr || *display == '\0') return;
  if (driver != nullptr && *driver != '\0' && std::string_view(driver) != "x11") return;
  // Loaded now, as SDL will load it; kept, so the handler stays where SDL
  // finds it.
  void* xlib = ::dlopen("libX11.so.6", RTLD_NOW);
  if (xlib == nullptr) return;
  using SetError = XErrorHandler (*)(XErrorHandler);
  if (auto* set = reinterpret_cast<SetError>(::dlsym(xlib, "XSetErrorHandler"))) set(OnXError);
}

void WatchX(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  x_window = info.info.x11.window;
  x_window_gone = false;
  // Xlib is there already, loaded with SDL.
  void* xlib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (xlib == nullptr) return;
  using SetError = XErrorHandler (*)(XErrorHandler);
  using SetIoError = XIOErrorHandler (*)(XIOErrorHandler);
  if (auto* set = reinterpret_cast<SetError>(::dlsym(xlib, "XSetErrorHandler"))) set(OnXError);
  if (auto* set = reinterpret_cast<SetIoError>(::dlsym(xlib, "XSetIOErrorHandler")))
    set(OnXConnectionLost);
  ::dlclose(xlib);
  // The raw X events, for the window's DestroyNotify.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void UnwatchX() {
  x_window = 0;
}

bool IsOwnDestroyNotify(const SDL_Event& e) {
  const SDL_SysWMmsg* msg = e.syswm.msg;
  return msg != nullptr && msg->subsystem == SDL_SYSWM_X11 &&
         msg->msg.x11.event.type == DestroyNotify &&
         msg->msg.x11.event.xdestroywindow.window == x_window.load();
}

void NoteXWindowGone() {
  x_window_gone = true;
}

bool XWindowGone() {
  return x_window_gone;
}

bool WindowManagerRuns(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
    return true;
  void* xlib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (xlib == nullptr) return true;
  using InternAtom = Atom (*)(Display*, const char*, Bool);
  using GetProperty = int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*,
                              unsigned long*, unsigned long*, unsigned char**);
  using Free = int (*)(void*);
  auto* intern = reinterpret_cast<InternAtom>(::dlsym(xlib, "XInternAtom"));
  auto* get = reinterpret_cast<GetProperty>(::dlsym(xlib, "XGetWindowProperty"));
  auto* free = reinterpret_cast<Free>(::dlsym(xlib, "XFree"));
  ::dlclose(xlib);
  if (intern == nullptr || get == nullptr || free == nullptr) return true;
  Display* display = info.info.x11.display;
  const Atom check = intern(display, "_NET_SUPPORTING_WM_CHECK", False);
  // The window the manager named, and whether it names itself in turn (a
  // manager that ended leaves the root's property behind).
  const auto named = [&](Window on) -> Window {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    Window found = 0;
    if (get(display, on, check, 0, 1, False, XA_WINDOW, &type, &format, &items, &after, &data) ==
            Success &&
        type == XA_WINDOW && format == 32 && items == 1)
      found = *reinterpret_cast<Window*>(data);
    if (data != nullptr) free(data);
    return found;
  };
  const Window manager = named(DefaultRootWindow(display));
  if (manager == 0) return false;
  // A stale property names a window that is gone: its error is the watch's
  // to ignore (not the program's own window).
  return named(manager) == manager;
}

}  // namespace quillon::window
