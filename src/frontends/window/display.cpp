/*
 * Starts SDL's video and, where that fails, tells why in one line. A driver named in
 * SDL_VIDEODRIVER is the only one tried; otherwise Wayland goes before X11, and only after a trial
 * connection to its socket has worked. Failures are gathered along the way and reported only when
 * no candidate starts.
 */
#include "frontends/window/display.hpp"

#include <SDL.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frontends/common/host_messages.hpp"

namespace quillon::window {
namespace {

// Unset and empty both come back as "", so callers treat them alike.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Whether the Wayland socket that WAYLAND_DISPLAY names takes a connection;
// why not, when it does not. Tried here so that libwayland, which prints
// its own complaints, is only asked to connect where that will work.
bool WaylandOpens(const std::string& display, std::string& why) {
  std::string path = display;
  // front() needs a name that is not empty, which StartVideo checks first. A relative name is
  // looked up in the runtime folder: "wayland-0" under /run/user/1000 becomes
  // /run/user/1000/wayland-0.
  if (path.front() != '/') {
    const std::string runtime = Env("XDG_RUNTIME_DIR");
    if (runtime.empty() || runtime.front() != '/') {
      why = "XDG_RUNTIME_DIR is not set to a folder";
      return false;
    }
    path = runtime + "/" + path;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path as long as the array is refused too, as the copy below takes the ending zero with it.
  if (path.size() >= sizeof address.sun_path) {
    why = std::strerror(ENAMETOOLONG);
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  // Read before close, which may change errno.
  if (!ok) why = std::strerror(errno);
  ::close(fd);
  return ok;
}

struct Candidate {
  const char* driver;
  std::string label;  // how the user knows the display
};

bool Start(const char* driver) {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  const char* current = SDL_GetCurrentVideoDriver();
  if (current != nullptr && std::strcmp(current, driver) == 0) return true;
  // Undoes the start so that the next candidate begins afresh, and comes before SDL_SetError so
  // that it cannot disturb the message StartVideo reads.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_SetError("SDL started its %s driver instead", current ? current : "unknown");
  return false;
}

void LogLine(void*, int, SDL_LogPriority priority, const char* message) {
  if (priority >= SDL_LOG_PRIORITY_WARN) frontends::HostMessage(std::string("SDL: ") + message);
}

}  // namespace

void RouteSdlLog() {
  SDL_LogSetOutputFunction(LogLine, nullptr);
}

// On success why is left as it was, even if an earlier candidate failed.
bool StartVideo(std::string& why) {
  // Comes first, so that warnings SDL logs while its video starts are routed as well.
  RouteSdlLog();
  const std::string named = Env("SDL_VIDEODRIVER");
  if (!named.empty()) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    why = "SDL_VIDEODRIVER=" + named + ": " + SDL_GetError();
    return false;
  }
  std::vector<std::string> failures;
  std::vector<Candidate> candidates;
  const std::string wayland = Env("WAYLAND_DISPLAY");
  if (!wayland.empty()) {
    std::string reason;
    if (WaylandOpens(wayland, reason)) {
      candidates.push_back({"wayland", "Wayland display \"" + wayland + "\""});
    } else {
      failures.push_back("cannot connect to Wayland display \"" + wayland + "\": " + reason);
    }
  }
  const std::string x11 = Env("DISPLAY");
  if (!x11.empty()) candidates.push_back({"x11", "X display \"" + x11 + "\""});
  for (const Candidate& c : candidates) {
    if (Start(c.driver)) return true;
    // Copied at once, because the next attempt may overwrite SDL's error text.
    const std::string sdl = SDL_GetError();
    // SDL says only that its driver is "not available" when nothing answers.
    failures.push_back("cannot open " + c.label + ": " +
                       (sdl.ends_with("not available") ? "no display server answers there" : sdl));
  }
  // Each candidate that fails and each refused Wayland socket leaves an entry, so an empty list
  // means that neither variable named a display.
  if (failures.empty()) {
    why = "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set)";
    return false;
  }
  why.clear();
  // The separator depends on why being empty at the start, hence the clear: two failures a and b
  // give "a; b".
  for (const std::string& f : failures) why += (why.empty() ? "" : "; ") + f;
  return false;
}

}  // namespace quillon::window
