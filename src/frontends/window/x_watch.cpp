#include "frontends/window/x_watch.hpp"

#include <SDL_syswm.h>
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

}  // namespace quillon::window
