// The text and number services: code page 437 texts held as bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillon {

// Upper case: a to z, and the code page 437 letters ä ö ü é ñ å ç.
std::string Upper(std::string_view s);
// Numeric value of a text: leading blanks, tabs and line feeds skipped, an
// optional sign, digits and an optional fraction, stopping at the first
// character that cannot continue the number (there is no exponent: "1E1"
// is 1); 0 when there is none.
double Val(std::string_view s);
// Nearest integer, halves to even; error 6 outside -32768..32767.
std::int16_t CInt(double v);
// The numeric print form: a blank or "-", the digits, one trailing blank.
std::string NumberText(double v);
// The one-character text of a code (0..255, else error 5).
std::string Chr(int code);
// Code of the first character; error 5 for an empty text.
int Asc(std::string_view s);
// A text of n blanks (0..32767, else error 5).
std::string Space(int n);
// The part of s from position p (from 1) of length n; error 5 for p < 1 or n < 0.
std::string Mid(std::string_view s, int p, int n);
inline int Len(std::string_view s) {
  return static_cast<int>(s.size());
}

}  // namespace quillon
