// The SDL front ends (the window and the speaker) are built as a plugin,
// libquillon_sdl.so, that the program loads only when it opens a window or
// plays sound, so a terminal or "HD" run never maps SDL and the libraries it
// pulls in. The plugin does not carry the emulated PC: Machine, Video, the
// mouse driver, the renderer and the fonts come from the executable, which
// exports them, so each exists once in the process.
#pragma once

#include <string>

namespace quillon::pc {
class Clock;
class FrontEnd;
class Machine;
class SpeakerSink;
}  // namespace quillon::pc

namespace quillon::frontends {
struct WindowOptions;
}  // namespace quillon::frontends

namespace quillon::sdl_plugin {

inline constexpr const char* kFileName = "libquillon_sdl.so";

// Raised whenever the entry points below or what they exchange change, so
// that a program never runs with a plugin built for another.
inline constexpr int kInterface = 5;

inline constexpr const char* kInterfaceSymbol = "quillon_sdl_interface";
inline constexpr const char* kCreateWindowSymbol = "quillon_sdl_create_window";
inline constexpr const char* kCreateSpeakerSymbol = "quillon_sdl_create_speaker";

using InterfaceFn = int();
using CreateWindowFn = pc::FrontEnd*(pc::Machine* m, const frontends::WindowOptions* options,
                                     std::string* error);
using CreateSpeakerFn = pc::SpeakerSink*(pc::Clock* clock);

}  // namespace quillon::sdl_plugin

extern "C" {
// kInterface of the plugin's build.
int quillon_sdl_interface();
// quillon::window::CreateWindowFrontEnd: the window, owned by the caller, or
// nullptr with *error set.
quillon::pc::FrontEnd* quillon_sdl_create_window(quillon::pc::Machine* m,
                                                 const quillon::frontends::WindowOptions* options,
                                                 std::string* error);
// quillon::audio::CreateSdlSpeaker: a sink owned by the caller, silent when
// no audio device opens; it places tones by their start on *clock.
quillon::pc::SpeakerSink* quillon_sdl_create_speaker(quillon::pc::Clock* clock);
}
