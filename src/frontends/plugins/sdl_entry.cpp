// The entry points of libquillon_sdl.so; everything else in it is hidden.
#include "frontends/audio/sdl_speaker.hpp"
#include "frontends/plugins/sdl_plugin.hpp"
#include "frontends/window/desktop_identity.hpp"
#include "frontends/window/display.hpp"
#include "frontends/window/window.hpp"

#define QUILLON_EXPORT __attribute__((visibility("default")))

extern "C" {

QUILLON_EXPORT int quillon_sdl_interface() {
  return quillon::sdl_plugin::kInterface;
}

QUILLON_EXPORT quillon::pc::FrontEnd* quillon_sdl_create_window(
    quillon::pc::Machine* m, const quillon::frontends::WindowOptions* options, std::string* error) {
  quillon::window::TakeDesktopIdentity();
  return quillon::window::CreateWindowFrontEnd(*m, *options, *error).release();
}

QUILLON_EXPORT quillon::pc::SpeakerSink* quillon_sdl_create_speaker(quillon::pc::Clock* clock) {
  quillon::window::RouteSdlLog();
  // Before the speaker's thread starts: SDL reads the environment there.
  quillon::window::TakeDesktopIdentity();
  return quillon::audio::CreateSdlSpeaker(*clock).release();
}

}  // extern "C"
