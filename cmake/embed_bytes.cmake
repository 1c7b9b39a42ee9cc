# Writes OUTPUT, a C++ source that holds the bytes of INPUT as
# quillon::window::kIconPng (kIconPngSize long); no bytes when INPUT is not
# there. Run as cmake -DINPUT=... -DOUTPUT=... -P embed_bytes.cmake.
set(hex "")
if(INPUT AND EXISTS "${INPUT}")
  file(READ "${INPUT}" hex HEX)
endif()
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n" bytes "${bytes}")
get_filename_component(name "${INPUT}" NAME)
if(name STREQUAL "")
  set(name "nothing (the build found no icon)")
endif()
file(WRITE "${OUTPUT}.new"
  "// Made from ${name} by the build; do not edit.\n"
  "#include <cstddef>\n#include <cstdint>\n\n"
  "namespace quillon::window {\n"
  "extern const std::uint8_t kIconPng[];\nextern const std::size_t kIconPngSize;\n"
  "const std::uint8_t kIconPng[] = {\n${bytes}0};\n"
  "const std::size_t kIconPngSize = ${size};\n"
  "}  // namespace quillon::window\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
