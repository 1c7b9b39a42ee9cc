// term.h stays inside this file, for the short macro names it defines.
#include "frontends/terminal/terminfo_query.hpp"

#include <cstring>
#include <string>

#include "frontends/terminal/curses_api.hpp"
// clang-format off
#include <term.h>  // after curses.h, and after every C++ header
// clang-format on

namespace quillon::terminal {

TerminfoFacts QueryTerminfo(const std::string& term, int fd) {
  if (term.empty()) return {};
  TERMINAL* const before = cur_term;
  int status = 0;
  if (setupterm(term.c_str(), fd, &status) != OK) {
    set_curterm(before);
    return {};
  }
  const char* kmous = tigetstr("kmous");
  const bool reports = kmous != nullptr && kmous != reinterpret_cast<const char*>(-1) && *kmous;
  TERMINAL* const ours = set_curterm(before);
  del_curterm(ours);
  // ncurses speaks the xterm protocol to every xterm, entry or no entry.
  return {true, reports || term.rfind("xterm", 0) == 0};
}

}  // namespace quillon::terminal
