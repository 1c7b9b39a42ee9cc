// ncursesw with its wide-character functions and without the function-like
// macros (erase(), clear(), move() ...) that would clash with C++ members.
// Only the .cpp files of the terminal front end include it.
#pragma once

#ifndef NCURSES_NOMACROS
#define NCURSES_NOMACROS 1
#endif
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
