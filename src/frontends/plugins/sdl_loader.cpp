/*
 * Loads the SDL plugin on first use and passes window and speaker requests to its C entry points.
 * Both requests share one stored load result, so after a failed load later calls get the same
 * answer without another try.
 */
#include "frontends/plugins/sdl_loader.hpp"

#include "frontends/plugins/plugin_loader.hpp"
#include "frontends/plugins/sdl_plugin.hpp"

#ifndef QUILLON_SDL_PACKAGE
#define QUILLON_SDL_PACKAGE "quillon-sdl"
#endif

namespace quillon::sdl_plugin {
namespace {

struct Entries {
  CreateWindowFn* create_window = nullptr;
  CreateSpeakerFn* create_speaker = nullptr;
  std::string error;  // why there are none
};

Entries Load() {
  // Packaged apart from the program, so that a terminal install needs no SDL.
  const plugins::OpenedPlugin p =
      plugins::OpenPlugin({kFileName, kInterfaceSymbol, kInterface, QUILLON_SDL_PACKAGE},
                          {kCreateWindowSymbol, kCreateSpeakerSymbol});
  if (p.handle == nullptr) return Entries{.error = p.error};
  // OpenPlugin returns a handle only once both names were found, so the two pointers are set
  // together or both stay null.
  return Entries{.create_window = plugins::Entry<CreateWindowFn>(p, kCreateWindowSymbol),
                 .create_speaker = plugins::Entry<CreateSpeakerFn>(p, kCreateSpeakerSymbol),
                 .error = {}};
}

const Entries& Plugin() {
  // Initialised once even if two threads make the first call together.
  static const Entries entries = Load();
  return entries;
}

}  // namespace

std::unique_ptr<pc::FrontEnd> CreateWindowFrontEnd(pc::Machine& m,
                                                   const frontends::WindowOptions& options,
                                                   std::string& error) {
  const Entries& p = Plugin();
  if (p.create_window == nullptr) {
    error = p.error;
    return nullptr;
  }
  // Takes ownership of the raw pointer; on a null one, error holds the plugin's own reason.
  return std::unique_ptr<pc::FrontEnd>(p.create_window(&m, &options, &error));
}

std::unique_ptr<pc::SpeakerSink> CreateSpeaker(pc::Clock& clock) {
  const Entries& p = Plugin();
  // The load error is dropped here; callers see only nullptr.
  if (p.create_speaker == nullptr) return nullptr;
  return std::unique_ptr<pc::SpeakerSink>(p.create_speaker(&clock));
}

}  // namespace quillon::sdl_plugin
