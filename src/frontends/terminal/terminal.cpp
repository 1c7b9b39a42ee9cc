#include "frontends/terminal/terminal.hpp"

#include <unistd.h>

#include "frontends/terminal/terminal_frontend.hpp"

namespace quillon::terminal {

bool Available() {
  return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

std::unique_ptr<pc::FrontEnd> CreateTerminalFrontEnd(Charset charset, const std::string& graphics) {
  TerminalConfig config{STDIN_FILENO, STDOUT_FILENO, {}, charset};
  config.graphics = ParseGraphicsChoice(graphics).value_or(GraphicsChoice::kAuto);
  return std::make_unique<TerminalFrontEnd>(config);
}

}  // namespace quillon::terminal
