// Questions to the terminfo database, asked without touching the terminal.
#pragma once

#include <string>

namespace quillon::terminal {

struct TerminfoFacts {
  bool known = false;  // the database has an entry for the type
  bool mouse = false;  // the entry tells how the terminal reports the mouse
};

TerminfoFacts QueryTerminfo(const std::string& term, int fd);

}  // namespace quillon::terminal
