// Code page 437 and Unicode.
#pragma once

#include <cstdint>
#include <string>

namespace quillon::pc {

// The Unicode code point shown for a code page 437 code (0..255), with the
// graphic symbols of codes 1..31 and 127 as a PC shows them; 0 maps to U+0020.
char32_t Cp437ToUnicode(std::uint8_t code);
// The code page 437 code of a code point, or -1 when there is none.
int UnicodeToCp437(char32_t cp);
// UTF-8 form of a code point.
std::string Utf8(char32_t cp);

}  // namespace quillon::pc
