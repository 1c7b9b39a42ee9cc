// The window front end: the screen in a desktop window at its true pixels
// (SDL2), the keyboard and the pointer fed to the machine, and waits that
// sleep in SDL until input or the deadline.
#pragma once

#include <memory>
#include <string>

#include "frontends/common/window_options.hpp"
#include "pc/frontend.hpp"
#include "pc/machine.hpp"

namespace quillon::window {

// Opens the window. On failure returns
// nullptr and sets error.
std::unique_ptr<pc::FrontEnd> CreateWindowFrontEnd(pc::Machine& m,
                                                   const frontends::WindowOptions& options,
                                                   std::string& error);

}  // namespace quillon::window
