#include "frontends/terminal/terminal.hpp"

#include <unistd.h>

#include "frontends/terminal/terminal_frontend.hpp"

namespace quillon::terminal {

bool Available() {
  return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

std::unique_ptr<pc::FrontEnd> CreateTerminalFrontEnd(const std::string& graphics) {
  return std::make_unique<TerminalFrontEnd>(
      TerminalConfig{STDIN_FILENO,
                     STDOUT_FILENO,
                     {},
                     ParseGraphicsChoice(graphics).value_or(GraphicsChoice::kAuto)});
}

}  // namespace quillon::terminal
