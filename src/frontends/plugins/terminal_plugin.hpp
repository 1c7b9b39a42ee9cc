// The terminal front end is built as a plugin, libquillon_terminal.so, that
// the program loads only when it uses the terminal, so that an "HD" run or a
// headless one never maps ncurses and tinfo. Like the SDL plugin it takes
// the emulated PC and the front ends' common parts from the executable.
#pragma once

#include "frontends/common/terminal_options.hpp"

namespace quillon::pc {
class FrontEnd;
}  // namespace quillon::pc

namespace quillon::terminal_plugin {

inline constexpr const char* kFileName = "libquillon_terminal.so";

// Raised whenever the entry points below or what they exchange change.
inline constexpr int kInterface = 1;

inline constexpr const char* kInterfaceSymbol = "quillon_terminal_interface";
inline constexpr const char* kCreateSymbol = "quillon_terminal_create";

using CreateFn = pc::FrontEnd*(frontends::Charset charset, frontends::GraphicsChoice graphics,
                               bool accessible);

}  // namespace quillon::terminal_plugin

extern "C" {
// kInterface of the plugin's build.
int quillon_terminal_interface();
// quillon::terminal::CreateTerminalFrontEnd on standard input and output,
// owned by the caller.
quillon::pc::FrontEnd* quillon_terminal_create(quillon::frontends::Charset charset,
                                               quillon::frontends::GraphicsChoice graphics,
                                               bool accessible);
}
