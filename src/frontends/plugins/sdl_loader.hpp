// The program's side of libquillon_sdl.so: loaded at the first call of
// either function below and kept for the life of the process, from the
// executable's own directory (a build tree) or from the library directory of
// an installed program.
#pragma once

#include <memory>
#include <string>

#include "frontends/common/window_options.hpp"
#include "pc/clock.hpp"
#include "pc/frontend.hpp"
#include "pc/machine.hpp"
#include "pc/speaker.hpp"

namespace quillon::sdl_plugin {

// The window. nullptr with error set when the plugin cannot be loaded or the
// window cannot be opened.
std::unique_ptr<pc::FrontEnd> CreateWindowFrontEnd(pc::Machine& m,
                                                   const frontends::WindowOptions& options,
                                                   std::string& error);

// The speaker on SDL audio, or nullptr (the machine stays silent) when the
// plugin cannot be loaded.
// It places each tone by its start on clock.
std::unique_ptr<pc::SpeakerSink> CreateSpeaker(pc::Clock& clock);

}  // namespace quillon::sdl_plugin
