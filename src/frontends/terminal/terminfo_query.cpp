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
  const auto has = [](const char* name) {
    const char* s = tigetstr(name);
    return s != nullptr && s != reinterpret_cast<const char*>(-1) && *s;
  };
  TerminfoFacts facts;
  facts.known = true;
  // ncurses speaks the xterm protocol to every xterm, entry or no entry.
  facts.mouse = has("kmous") || term.rfind("xterm", 0) == 0;
  facts.addressing = has("cup");
  facts.alt_screen = has("smcup");
  facts.meta_mode = has("smm");
  TERMINAL* const ours = set_curterm(before);
  del_curterm(ours);
  return facts;
}

}  // namespace quillon::terminal
