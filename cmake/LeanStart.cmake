# What a run loads before it knows what it draws. An "HD" run draws nothing,
# so the release program keeps its start to what every run needs:
# - no terminal or window library: the terminal front end and the window
#   with the speaker are plugins loaded on first use (src/frontends/plugins),
#   and zlib is loaded with the first PNG;
# - the C++ library linked in (-static-libstdc++), and with it LLVM's
#   unwinder (-static-libgcc and libunwind.a), where the build machine has
#   it. The unwinder is exported: the plugins' C++ library finds it first,
#   so an exception thrown in a plugin and one thrown in the program unwind
#   with the same unwinder, whichever frames they pass. GCC's own static
#   unwinder cannot be used for that, as it exports nothing (a run that
#   ends from inside the terminal plugin aborts with it). Without LLVM's,
#   the program takes the shared libgcc_s as the plugins do;
# - only the program's own symbols exported (cmake/quillon.dynamic-list),
#   which the plugins take from it, and the unwinder's;
# - no library that nothing uses (--as-needed), and none of the linked-in
#   code that nothing reaches (--gc-sections; what is exported stays).
# The sanitizer and debug builds link as usual.
#
# quillon_lean_start(TARGET): applies the above to the program.
set(QUILLON_LEAN_START OFF)
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT QUILLON_SANITIZE)
  set(QUILLON_LEAN_START ON)
endif()

if(QUILLON_LEAN_START)
  file(GLOB _quillon_llvm_libs LIST_DIRECTORIES true /usr/lib/llvm-*/lib)
  list(SORT _quillon_llvm_libs COMPARE NATURAL ORDER DESCENDING)
  find_library(QUILLON_STATIC_UNWINDER NAMES libunwind.a PATHS ${_quillon_llvm_libs}
    NO_DEFAULT_PATH DOC "LLVM's unwinder as a static library (libunwind-NN-dev)")
  if(QUILLON_STATIC_UNWINDER)
    message(STATUS "Unwinder linked into the program: ${QUILLON_STATIC_UNWINDER}")
  else()
    message(STATUS "No static LLVM unwinder (libunwind-NN-dev): the program loads libgcc_s")
  endif()
endif()

function(quillon_lean_start target)
  target_link_options(${target} PRIVATE
    LINKER:--dynamic-list=${PROJECT_SOURCE_DIR}/cmake/quillon.dynamic-list)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
    ${PROJECT_SOURCE_DIR}/cmake/quillon.dynamic-list)
  if(QUILLON_LEAN_START)
    target_link_options(${target} PRIVATE -static-libstdc++ LINKER:--as-needed,--gc-sections)
    if(QUILLON_STATIC_UNWINDER)
      # Whole, so that no part of GCC's unwinder is pulled in beside it.
      target_link_options(${target} PRIVATE -static-libgcc)
      target_link_libraries(${target} PRIVATE
        "$<LINK_LIBRARY:WHOLE_ARCHIVE,${QUILLON_STATIC_UNWINDER}>")
    endif()
  endif()
endfunction()
