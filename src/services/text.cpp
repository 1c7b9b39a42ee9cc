/*
 * Converts between byte strings and numbers and cuts or builds short strings, raising RuntimeError
 * for arguments out of range. The functions share no state, so calls need no order. The turtle
 * plotter chains three of them: Mid cuts out a field, Val reads it and CInt rounds it to 16 bits.
 */
#include "services/text.hpp"

#include <cmath>
#include <cstdio>

#include "pc/error.hpp"
#include "pc/exact_math.hpp"

namespace quillon {

using pc::RuntimeError;
namespace err = pc::err;

std::string Upper(std::string_view s) {
  std::string r(s);
  for (char& ch : r) {
    // Plain char may be signed; 0x84 would then be negative and match no case below.
    const unsigned char c = static_cast<unsigned char>(ch);
    unsigned char u = c;
    if (c >= 'a' && c <= 'z') u = static_cast<unsigned char>(c - 32);
    switch (c) {
      case 0x84:
        u = 0x8E;
        break;  // ä Ä
      case 0x94:
        u = 0x99;
        break;  // ö Ö
      case 0x81:
        u = 0x9A;
        break;  // ü Ü
      case 0x82:
        u = 0x90;
        break;  // é É
      case 0xA4:
        u = 0xA5;
        break;  // ñ Ñ
      case 0x86:
        u = 0x8F;
        break;  // å Å
      case 0x87:
        u = 0x80;
        break;  // ç Ç
      default:
        break;
    }
    ch = static_cast<char>(u);
  }
  return r;
}

// Blanks are skipped only in front, so "1 2" gives 1, while "-.5" gives -0.5.
double Val(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) ++i;
  double sign = 1;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') sign = -1;
    ++i;
  }
  double v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    v = v * 10 + (s[i++] - '0');
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    double scale = 0.1;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      v += (s[i++] - '0') * scale;
      scale /= 10;
    }
  }
  // The number ends at the first character that cannot continue it: there
  // is no exponent ("1E1" is 1).
  if (!std::isfinite(v)) v = HUGE_VAL;
  return sign * v;
}

std::int16_t CInt(double v) {
  // Written as a negation so that NaN fails too. -32768.5 is let in because it rounds to the even
  // -32768; 32767.5 would round to 32768.
  if (!(v >= -32768.5 && v < 32767.5)) throw RuntimeError(err::kOverflow);
  const double r = pc::RoundHalfEven(v);  // the default rounding is to nearest, halves to even
  if (r < -32768 || r > 32767) throw RuntimeError(err::kOverflow);
  return static_cast<std::int16_t>(r);
}

std::string NumberText(double v) {
  std::string digits;
  const double a = std::fabs(v);
  // Whole values below 1e16 keep all their digits: 12345678 stays as it is, where %.7G would give
  // 1.234568E+07.
  if (a == std::floor(a) && a < 1e16) {
    digits = std::to_string(static_cast<long long>(a));
  } else {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7G", a);
    digits = buf;
    // Drops the zero before the point, 0.5 becoming .5; the sign is added later, so it can't hide
    // that zero.
    if (digits.size() > 1 && digits[0] == '0' && digits[1] == '.') digits.erase(0, 1);
  }
  return (v < 0 ? "-" : " ") + digits + " ";
}

std::string Chr(int code) {
  if (code < 0 || code > 255) throw RuntimeError(err::kIllegalFunctionCall);
  return std::string(1, static_cast<char>(code));
}

int Asc(std::string_view s) {
  if (s.empty()) throw RuntimeError(err::kIllegalFunctionCall);
  // Through unsigned char, codes 128 to 255 don't come out negative.
  return static_cast<unsigned char>(s[0]);
}

std::string Space(int n) {
  if (n < 0 || n > 32767) throw RuntimeError(err::kIllegalFunctionCall);
  return std::string(static_cast<std::size_t>(n), ' ');
}

std::string Mid(std::string_view s, int p, int n) {
  if (p < 1 || n < 0) throw RuntimeError(err::kIllegalFunctionCall);
  // A start past the end gives an empty text; substr would throw for p of size + 2 or more. A too
  // large n is cut by substr.
  if (static_cast<std::size_t>(p) > s.size()) return {};
  return std::string(s.substr(static_cast<std::size_t>(p - 1), static_cast<std::size_t>(n)));
}

}  // namespace quillon
