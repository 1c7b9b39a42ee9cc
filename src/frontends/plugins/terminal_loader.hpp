// The program's side of libquillon_terminal.so: loaded at the first
// CreateTerminalFrontEnd and kept for the life of the process, from where
// the SDL plugin is looked for (plugin_loader.hpp).
#pragma once

#include <memory>
#include <string>

#include "frontends/common/terminal_options.hpp"
#include "pc/frontend.hpp"

namespace quillon::terminal_plugin {

// True when standard input and output are a terminal (asked without the
// plugin).
bool Available();

// The terminal front end on standard input and output (see
// frontends/terminal/terminal.hpp); nullptr with error set when the plugin
// cannot be loaded.
std::unique_ptr<pc::FrontEnd> CreateTerminalFrontEnd(frontends::Charset charset,
                                                     frontends::GraphicsChoice graphics,
                                                     bool accessible, std::string& error);

}  // namespace quillon::terminal_plugin
