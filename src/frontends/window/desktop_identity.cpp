/*
 * Hands SDL a window class and app id through the environment, and writes every icon size into a
 * property of the X window. The two steps share no state but have their order: the names must be
 * set before SDL's video starts, the icons need a window that exists.
 */
#include "frontends/window/desktop_identity.hpp"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "frontends/window/icon.hpp"
#include "pc/program_loader.hpp"

namespace quillon::window {
namespace {

constexpr const char* kX11Class = "SDL_VIDEO_X11_WMCLASS";
constexpr const char* kWaylandAppId = "SDL_VIDEO_WAYLAND_WMCLASS";

}  // namespace

void TakeDesktopIdentity() {
  static bool taken = false;
  if (taken) return;
  taken = true;
  for (const char* name : {kX11Class, kWaylandAppId}) {
    // A variable the user set, even to an empty value, is left alone and not held back; only a
    // name set here is kept from programs.
    if (std::getenv(name) == nullptr && ::setenv(name, QUILLON_APP_ID, 0) == 0)
      pc::KeepFromPrograms(name);
  }
}

void SetXIcons(SDL_Window* window) {
  if (kIconCount <= 0) return;
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo reads the version first to learn which layout of the struct the caller
  // has, so it must be filled in before the call.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  // Xlib is there already, loaded with SDL; the plugin links no X library.
  void* xlib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  // With RTLD_NOLOAD a null handle means the library is not in the process. A handle that does
  // come back holds a reference, which the dlclose at the end gives up.
  if (xlib == nullptr) return;
  using InternAtom = Atom (*)(Display*, const char*, Bool);
  using ChangeProperty = int (*)(Display*, Window, Atom, Atom, int, int, const unsigned char*, int);
  using Flush = int (*)(Display*);
  auto* intern = reinterpret_cast<InternAtom>(::dlsym(xlib, "XInternAtom"));
  auto* change = reinterpret_cast<ChangeProperty>(::dlsym(xlib, "XChangeProperty"));
  auto* flush = reinterpret_cast<Flush>(::dlsym(xlib, "XFlush"));
  if (intern != nullptr && change != nullptr && flush != nullptr) {
    // Each picture as its width, its height and its pixels as ARGB, in the
    // longs of Xlib's 32-bit format.
    std::vector<unsigned long> data;
    for (int i = 0; i < kIconCount; ++i) {
      const IconImage& icon = kIcons[i];
      data.push_back(static_cast<unsigned long>(icon.width));
      data.push_back(static_cast<unsigned long>(icon.height));
      const std::size_t pixels = static_cast<std::size_t>(icon.width) * icon.height;
      for (std::size_t p = 0; p < pixels; ++p) {
        const std::uint8_t* px = icon.rgba + p * 4;
        // The bytes 11 22 33 FF (red, green, blue, alpha) become 0xFF112233. The casts widen
        // before the shift, since an alpha of 0x80 or more would reach the sign bit of an int.
        data.push_back(static_cast<unsigned long>(px[3]) << 24 |
                       static_cast<unsigned long>(px[0]) << 16 |
                       static_cast<unsigned long>(px[1]) << 8 | px[2]);
      }
    }
    Display* display = info.info.x11.display;
    change(display, info.info.x11.window, intern(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
           PropModeReplace, reinterpret_cast<const unsigned char*>(data.data()),
           static_cast<int>(data.size()));
    // XChangeProperty only queues its request; the flush sends it without waiting for a later Xlib
    // call.
    flush(display);
  }
  ::dlclose(xlib);
}

}  // namespace quillon::window
