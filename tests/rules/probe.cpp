// A file as a routine of the program might write it. Built with the
// routines' own rules: as it stands it compiles; with one of the PROBE_
// macros it breaks a rule and must not.
#include "screens/program.hpp"

#if defined(PROBE_IOSTREAM)
#include <iostream>
#elif defined(PROBE_NCURSES)
#include <ncurses.h>
#elif defined(PROBE_NCURSESW)
#include <ncursesw/curses.h>
#elif defined(PROBE_SDL)
#include <SDL2/SDL.h>
#elif defined(PROBE_UNISTD)
#include <unistd.h>
#elif defined(PROBE_FCNTL)
#include <fcntl.h>
#elif defined(PROBE_TERMIOS)
#include <termios.h>
#endif

namespace quillon {

int Probe(Program& p) {
#if defined(PROBE_PRINTF)
  printf("%d\n", 1);
#elif defined(PROBE_FPRINTF)
  std::fprintf(stderr, "%d\n", 1);
#elif defined(PROBE_PUTS)
  puts("x");
#elif defined(PROBE_FOPEN)
  std::fclose(std::fopen("DISK.INF", "r"));
#elif defined(PROBE_GETENV)
  if (std::getenv("HOME") != nullptr) return 1;
#elif defined(PROBE_EXIT)
  std::exit(0);
#endif
  p.rt.Cls();
  return 0;
}

}  // namespace quillon
