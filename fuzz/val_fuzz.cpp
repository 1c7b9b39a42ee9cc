// The numeric value of a text, against the C library's conversion of the
// part of the text that forms the number.
//
// The number is: blanks, tabs and line feeds skipped, an optional sign,
// digits, an optional fraction, and an exponent (E or D, optional sign,
// digits) only after at least one digit. Checked: never NaN; the sign
// follows the text; a number whose digits are all zeros is 0; with few
// digits and a moderate exponent the value is the correctly rounded one to
// within 1e-12 relative; beyond the range of a double it is +-HUGE_VAL.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "check.hpp"
#include "services/text.hpp"

namespace {

bool Digit(char c) {
  return c >= '0' && c <= '9';
}

struct Parsed {
  bool negative = false;
  bool any = false;      // at least one digit
  bool nonzero = false;  // a digit other than 0
  int significant = 0;   // digits from the first non-zero one
  // The decimal exponent of the first non-zero digit before the exponent
  // part is applied (0 for 1..9, -1 for 0.1..0.9).
  long magnitude = 0;
  long exponent = 0;   // the exponent as written (capped)
  std::string normal;  // the number in the C library's form
};

Parsed Parse(std::string_view s) {
  Parsed p;
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) p.negative = s[i++] == '-';
  const auto digits = [&](std::string& out) {
    while (i < s.size() && Digit(s[i])) {
      p.any = true;
      if (s[i] != '0') p.nonzero = true;
      if (p.nonzero) ++p.significant;
      out += s[i++];
    }
  };
  std::string whole, fraction;
  digits(whole);
  p.magnitude = p.significant - 1;
  if (i < s.size() && s[i] == '.') {
    ++i;
    const bool whole_nonzero = p.nonzero;
    digits(fraction);
    if (!whole_nonzero && p.nonzero)
      p.magnitude = -static_cast<long>(fraction.find_first_not_of('0')) - 1;
  }
  p.normal = (whole.empty() ? "0" : whole) + "." + fraction + "0";
  if (p.any && i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
    std::size_t j = i + 1;
    bool negative = false;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) negative = s[j++] == '-';
    std::string e;
    while (j < s.size() && Digit(s[j])) e += s[j++];
    if (!e.empty()) {
      e.erase(0, std::min(e.find_first_not_of('0'), e.size() - 1));
      p.exponent = e.size() > 6 ? 999999 : std::strtol(e.c_str(), nullptr, 10);
      if (negative) p.exponent = -p.exponent;
      p.normal += "e" + std::to_string(p.exponent);
    }
  }
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const double v = quillon::Val(text);
  const Parsed p = Parse(text);
  FUZZ_CHECK(!std::isnan(v));
  FUZZ_CHECK(p.negative ? !(v > 0) : !(v < 0));
  if (!p.nonzero) {
    FUZZ_CHECK(v == 0);
    return 0;
  }
  const double expected = std::strtod(p.normal.c_str(), nullptr);
  const double got = std::fabs(v);
  const auto moderate = [](long e) { return e > -290 && e < 290; };
  if (std::isinf(expected) && moderate(p.magnitude)) {
    FUZZ_CHECK(got == HUGE_VAL);
  } else if (p.significant <= 15 && moderate(p.exponent) && moderate(p.magnitude) &&
             moderate(p.magnitude + p.exponent)) {
    FUZZ_CHECK(std::fabs(got - expected) <= 1e-12 * expected);
  }
  return 0;
}
