// Forced into every file of the program's routines (the screens, the menu,
// the title, the configuration and launch screens, the program's entry).
// They reach the machine only through the run-time services: printing,
// opening files, the environment and ending the process are theirs only as
// services, and the headers of the terminal, the window and the operating
// system are not for them (stand-ins that refuse them come first on their
// include path).
#pragma once

// The standard headers they use, with what those take in from the system.
#define QUILLON_SYSTEM_HEADERS 1
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#undef QUILLON_SYSTEM_HEADERS

#pragma GCC poison printf fprintf vprintf vfprintf puts fputs putchar perror
#pragma GCC poison fopen freopen popen system
#pragma GCC poison getenv secure_getenv setenv putenv
#pragma GCC poison exit _Exit quick_exit
#pragma GCC poison cout cerr clog
