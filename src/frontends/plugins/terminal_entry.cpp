// The entry points of libquillon_terminal.so; everything else in it is hidden.
#include "frontends/plugins/terminal_plugin.hpp"
#include "frontends/terminal/terminal.hpp"

#define QUILLON_EXPORT __attribute__((visibility("default")))

extern "C" {

QUILLON_EXPORT int quillon_terminal_interface() {
  return quillon::terminal_plugin::kInterface;
}

QUILLON_EXPORT quillon::pc::FrontEnd* quillon_terminal_create(
    quillon::frontends::Charset charset, quillon::frontends::GraphicsChoice graphics,
    bool accessible) {
  return quillon::terminal::CreateTerminalFrontEnd(charset, graphics, accessible).release();
}

}  // extern "C"
