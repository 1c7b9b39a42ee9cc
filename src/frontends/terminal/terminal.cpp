/*
 * Joins the terminal front end to the process's standard input and output.
 */
#include "frontends/terminal/terminal.hpp"

#include <unistd.h>

#include "frontends/terminal/terminal_frontend.hpp"

namespace quillon::terminal {

bool Available() {
  return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

std::unique_ptr<pc::FrontEnd> CreateTerminalFrontEnd(Charset charset, GraphicsChoice graphics,
                                                     bool accessible) {
  // The empty term makes the front end's constructor read the type from $TERM.
  TerminalConfig config{STDIN_FILENO, STDOUT_FILENO, {}, charset, graphics, accessible};
  return std::make_unique<TerminalFrontEnd>(config);
}

}  // namespace quillon::terminal
