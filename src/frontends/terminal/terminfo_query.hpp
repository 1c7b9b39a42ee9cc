// Questions to the terminfo database, asked without touching the terminal.
#pragma once

#include <string>

namespace quillon::terminal {

struct TerminfoFacts {
  bool known = false;       // the database has an entry for the type
  bool mouse = false;       // the entry tells how the terminal reports the mouse
  bool addressing = false;  // the cursor can be moved anywhere (cup)
  bool alt_screen = false;  // the entry has an alternate screen (smcup)
  bool meta_mode = false;   // the entry switches the meta key (smm)
};

TerminfoFacts QueryTerminfo(const std::string& term, int fd);

}  // namespace quillon::terminal
