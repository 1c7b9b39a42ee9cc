// The numeric value of a text, against the C library's conversion of the
// part of the text that forms the number.
//
// The number is: blanks, tabs and line feeds skipped, an optional sign,
// digits and an optional fraction; there is no exponent. Checked: never
// NaN; the sign follows the text; a number whose digits are all zeros is 0;
// with few digits the value is the correctly rounded one to within 1e-12
// relative; beyond the range of a double it is +-HUGE_VAL.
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
  // The decimal exponent of the first non-zero digit (0 for 1..9, -1 for
  // 0.1..0.9).
  long magnitude = 0;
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
  } else if (p.significant <= 15 && moderate(p.magnitude)) {
    FUZZ_CHECK(std::fabs(got - expected) <= 1e-12 * expected);
  }
  return 0;
}
