# The rules of the program's routines: a forced include that poisons what
# they may not call, and stand-in headers, first on their include path, that
# refuse the terminal, window and operating-system headers.
set(QUILLON_FORBIDDEN_DIR ${CMAKE_BINARY_DIR}/forbidden_headers)
set(QUILLON_ROUTINE_RULES ${CMAKE_SOURCE_DIR}/cmake/routine_rules.hpp)

set(_forbidden iostream unistd.h fcntl.h sys/fcntl.h termios.h sys/termios.h sys/ioctl.h
    curses.h ncurses.h term.h termcap.h unctrl.h panel.h form.h ncurses_dll.h
    SDL.h SDL2/SDL.h dlfcn.h)
foreach(dir ${SDL2_INCLUDE_DIRS} ${NCURSESW_INCLUDE_DIRS} /usr/include/ncursesw /usr/include/SDL2)
  file(GLOB _headers RELATIVE ${dir} ${dir}/*.h)
  get_filename_component(_leaf ${dir} NAME)
  foreach(h ${_headers})
    if(_leaf STREQUAL "SDL2" OR _leaf STREQUAL "ncursesw")
      list(APPEND _forbidden ${_leaf}/${h})
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES _forbidden)
foreach(h ${_forbidden})
  set(_stub ${QUILLON_FORBIDDEN_DIR}/${h})
  set(_text "// Generated: <${h}> is refused in the program's routines.\n#ifdef QUILLON_SYSTEM_HEADERS\n#include_next <${h}>\n#else\n#error \"<${h}> is not for the program's routines: they reach the machine through the run-time services\"\n#endif\n")
  if(EXISTS ${_stub})
    file(READ ${_stub} _old)
  else()
    set(_old "")
  endif()
  if(NOT _old STREQUAL _text)
    file(WRITE ${_stub} "${_text}")
  endif()
endforeach()

function(quillon_routine_rules target)
  target_include_directories(${target} BEFORE PRIVATE ${QUILLON_FORBIDDEN_DIR})
  target_compile_options(${target} PRIVATE -include ${QUILLON_ROUTINE_RULES})
endfunction()
