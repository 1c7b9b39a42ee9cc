# What a run loads before it knows what it draws. An "HD" run draws nothing,
# so the release program keeps its start to what every run needs:
# - no terminal or window library: the terminal front end and the window
#   with the speaker are plugins loaded on first use (src/frontends/plugins),
#   and zlib is loaded with the first PNG;
# - the C++ library linked in (-static-libstdc++), the shared libgcc_s kept so
#   that exceptions thrown in a plugin unwind with the program's own
#   unwinder (with -static-libgcc a run that ends from inside the terminal
#   plugin aborts in std::terminate instead);
# - only the program's own symbols exported (cmake/quillon.dynamic-list),
#   which the plugins take from it, rather than every symbol;
# - no library that nothing uses (--as-needed: libm), and none of the linked-in
#   code that nothing reaches (--gc-sections; what is exported stays).
# The sanitizer and debug builds link as usual.
#
# quillon_lean_start(TARGET): applies the above to the program.
set(QUILLON_LEAN_START OFF)
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT QUILLON_SANITIZE)
  set(QUILLON_LEAN_START ON)
endif()

function(quillon_lean_start target)
  target_link_options(${target} PRIVATE
    LINKER:--dynamic-list=${PROJECT_SOURCE_DIR}/cmake/quillon.dynamic-list)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
    ${PROJECT_SOURCE_DIR}/cmake/quillon.dynamic-list)
  if(QUILLON_LEAN_START)
    target_link_options(${target} PRIVATE -static-libstdc++ LINKER:--as-needed,--gc-sections)
  endif()
endfunction()
