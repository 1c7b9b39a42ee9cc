/*
 * Answers whether the process runs on a terminal, and creates the terminal front end through a
 * plugin loaded on the first such request and remembered, failure included.
 */
#include "frontends/plugins/terminal_loader.hpp"

#include <unistd.h>

#include "frontends/plugins/plugin_loader.hpp"
#include "frontends/plugins/terminal_plugin.hpp"

#ifndef QUILLON_TERMINAL_PACKAGE
#define QUILLON_TERMINAL_PACKAGE "quillon"
#endif

namespace quillon::terminal_plugin {
namespace {

struct Entries {
  CreateFn* create = nullptr;
  std::string error;  // why there is none
};

const Entries& Plugin() {
  // The lambda runs once, at the first call; later calls reuse its pointer or its error.
  static const Entries entries = [] {
    const plugins::OpenedPlugin p = plugins::OpenPlugin(
        {kFileName, kInterfaceSymbol, kInterface, QUILLON_TERMINAL_PACKAGE}, {kCreateSymbol});
    if (p.handle == nullptr) return Entries{.error = p.error};
    return Entries{.create = plugins::Entry<CreateFn>(p, kCreateSymbol), .error = {}};
  }();
  return entries;
}

}  // namespace

bool Available() {
  // Both ends must be terminals: with output piped to a file this is false even if input is a
  // keyboard.
  return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

std::unique_ptr<pc::FrontEnd> CreateTerminalFrontEnd(frontends::Charset charset,
                                                     frontends::GraphicsChoice graphics,
                                                     bool accessible, std::string& error) {
  const Entries& p = Plugin();
  if (p.create == nullptr) {
    error = p.error;
    return nullptr;
  }
  // The entry point takes no error argument, so error stays untouched from here on.
  return std::unique_ptr<pc::FrontEnd>(p.create(charset, graphics, accessible));
}

}  // namespace quillon::terminal_plugin
