#include "pc/exact_math.hpp"

#include <cmath>
#include <limits>

namespace quillon::pc {
namespace {

// A number as the unevaluated sum hi + lo, |lo| at most half an ulp of hi:
// about 106 bits.
struct Wide {
  double hi;
  double lo;
};

// a + b exactly.
Wide TwoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// a * b exactly (no overflow or underflow assumed).
Wide TwoProduct(double a, double b) {
  const double p = a * b;
#ifdef __FP_FAST_FMA
  return {p, __builtin_fma(a, b, -p)};
#else
  // Without fused multiply-add the compiler cannot fuse the splits either.
  constexpr double kSplit = 134217729.0;  // 2^27 + 1
  const double ca = kSplit * a, cb = kSplit * b;
  const double ah = ca - (ca - a), al = a - ah;
  const double bh = cb - (cb - b), bl = b - bh;
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
#endif
}

Wide Add(Wide a, Wide b) {
  const Wide s = TwoSum(a.hi, b.hi);
  const Wide t = TwoSum(a.lo, b.lo);
  Wide r = TwoSum(s.hi, s.lo + t.hi);
  r = TwoSum(r.hi, r.lo + t.lo);
  return r;
}

Wide Subtract(Wide a, Wide b) {
  return Add(a, Wide{-b.hi, -b.lo});
}

Wide Multiply(Wide a, Wide b) {
  const Wide p = TwoProduct(a.hi, b.hi);
  return TwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

// a / d for a whole number d that a double holds exactly.
Wide Divide(Wide a, double d) {
  const double q1 = a.hi / d;
  const Wide back = TwoProduct(q1, d);
  const double q2 = ((a.hi - back.hi) - back.lo + a.lo) / d;
  return TwoSum(q1, q2);
}

// pi / 2 as the sum of three doubles.
constexpr double kHalfPi1 = 0x1.921fb54442d18p+0;
constexpr double kHalfPi2 = 0x1.1a62633145c07p-54;
constexpr double kHalfPi3 = -0x1.f1976b7ed8fbcp-110;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;

// The series of sin r (odd) or cos r (even) for a small reduced r.
Wide Series(Wide r, bool odd) {
  const Wide r2 = Multiply(r, r);
  Wide term = odd ? r : Wide{1.0, 0.0};
  Wide sum = term;
  for (int n = odd ? 2 : 1; n < 60; n += 2) {
    // term * -r^2 / (n (n + 1)) for sin (n = 2, 4, ...) or cos (n = 1, 3, ...).
    term = Divide(Multiply(term, r2), -static_cast<double>(n) * (n + 1));
    sum = Add(sum, term);
    if (std::fabs(term.hi) < 0x1p-110 * std::fabs(sum.hi)) break;
  }
  return sum;
}

}  // namespace

double RoundHalfEven(double x) {
  constexpr double kWhole = 0x1p52;  // from here on every double is whole
  if (!(std::fabs(x) < kWhole)) return x;
  const double big = std::copysign(kWhole, x);
  // The sum rounds to a whole number in the default mode: halves to even.
  return std::copysign((x + big) - big, x);
}

float RoundHalfEven(float x) {
  constexpr float kWhole = 0x1p23f;
  if (!(std::fabs(x) < kWhole)) return x;
  const float big = std::copysign(kWhole, x);
  return std::copysign((x + big) - big, x);
}

long RoundHalfAway(double x) {
  constexpr double kEnd = 0x1p62;
  if (std::isnan(x)) return 0;
  if (!(std::fabs(x) < kEnd))
    return x < 0 ? std::numeric_limits<long>::min() : std::numeric_limits<long>::max();
  const long whole = static_cast<long>(x);             // towards zero, exactly
  const double rest = x - static_cast<double>(whole);  // exact as well
  if (rest >= 0.5) return whole + 1;
  if (rest <= -0.5) return whole - 1;
  return whole;
}

double TruncatedRemainder(double x, double y) {
  if (y == 0 || !std::isfinite(x) || std::isnan(y)) return std::numeric_limits<double>::quiet_NaN();
  double r = std::fabs(x);
  const double m = std::fabs(y);
  if (r < m) return x;
  // Take away m * 2^k for falling k: each difference is exact, as the
  // multiple is at most r and more than r / 2.
  double t = m;
  while (t <= r / 2) t *= 2;
  while (r >= m) {
    if (r >= t) r -= t;
    t /= 2;
  }
  return std::copysign(r, x);
}

void SinCos(double t, double& sine, double& cosine) {
  if (!std::isfinite(t)) {
    sine = cosine = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  // Far out, whole turns are taken away first (which costs accuracy there).
  if (std::fabs(t) > 0x1p30) t = TruncatedRemainder(t, 4 * kHalfPi1);
  // t = k pi/2 + r, with r in about [-pi/4, pi/4] and kept to 106 bits.
  const double k = RoundHalfEven(t * kTwoOverPi);
  Wide r = Subtract(Wide{t, 0.0}, TwoProduct(k, kHalfPi1));
  r = Subtract(r, TwoProduct(k, kHalfPi2));
  r = Subtract(r, Wide{k * kHalfPi3, 0.0});
  const Wide s = Series(r, true), c = Series(r, false);
  const double sr = s.hi + s.lo, cr = c.hi + c.lo;
  switch (static_cast<long>(k) & 3) {  // k mod 4, for negative k too
    case 0:
      sine = sr, cosine = cr;
      break;
    case 1:
      sine = cr, cosine = -sr;
      break;
    case 2:
      sine = -sr, cosine = -cr;
      break;
    default:
      sine = -cr, cosine = sr;
      break;
  }
}

double SemitoneRatio(int k) {
  // 2^(i/12) for i = 0..11, each the double nearest to it.
  static constexpr double kRatios[12] = {
      0x1.0000000000000p+0, 0x1.0f38f92d97963p+0, 0x1.1f59ac3c7d6c0p+0, 0x1.306fe0a31b715p+0,
      0x1.428a2f98d728bp+0, 0x1.55b8108f0ec5ep+0, 0x1.6a09e667f3bcdp+0, 0x1.7f910d768cfb0p+0,
      0x1.965fea53d6e3dp+0, 0x1.ae89f995ad3adp+0, 0x1.c823e074ec129p+0, 0x1.e3437e7101344p+0};
  int octaves = k / 12, i = k % 12;
  if (i < 0) i += 12, --octaves;
  double v = kRatios[i];
  // Whole powers of two are exact.
  for (; octaves > 0; --octaves) v *= 2;
  for (; octaves < 0; ++octaves) v /= 2;
  return v;
}

}  // namespace quillon::pc
