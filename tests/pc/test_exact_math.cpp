// The program's own rounding, remainder, sine and cosine and semitone
// ratios give what the C library's functions give, where the program uses
// them.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "pc/clock.hpp"
#include "pc/exact_math.hpp"
#include "pc/graphics.hpp"
#include "pc/speaker.hpp"

namespace quillon {
namespace {

// Doubles of every size from 2^-20 to 2^60, both signs, and the halves
// between whole numbers up to 2^53.
std::vector<double> Samples() {
  std::mt19937_64 random(20261226);
  std::vector<double> v;
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int e = -20; e <= 60; ++e)
    for (int i = 0; i < 400; ++i) {
      const double x = std::ldexp(1.0 + unit(random), e);
      v.push_back(i % 2 ? x : -x);
    }
  for (int e = 0; e < 53; ++e)
    for (double d : {0.5, 1.5, 2.5, -0.5, -1.5, -2.5}) v.push_back(std::ldexp(1.0, e) + d);
  return v;
}

std::uint64_t Bits(double x) {
  return std::bit_cast<std::uint64_t>(x);
}

TEST(ExactMath, RoundHalfEvenIsNearbyint) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> cases = Samples();
  for (double x : {0.0, -0.0, 0.5, -0.5, 0.49999999999999994, 1.5, 2.5, -2.5, 0x1p52 - 0.5, 0x1p52,
                   0x1p52 + 1, 0x1p53 + 2, 1e300, -1e-300, inf, -inf})
    cases.push_back(x);
  for (double x : cases) EXPECT_EQ(Bits(pc::RoundHalfEven(x)), Bits(std::nearbyint(x))) << x;
  EXPECT_TRUE(std::isnan(pc::RoundHalfEven(std::numeric_limits<double>::quiet_NaN())));
  for (double d : cases) {
    const float x = static_cast<float>(d);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(pc::RoundHalfEven(x)),
              std::bit_cast<std::uint32_t>(std::nearbyint(x)))
        << x;
  }
  // The tick counts of PAUSE: seconds times the tick rate, in floats.
  for (int ms = 0; ms <= 100000; ++ms) {
    const float ticks = static_cast<float>(ms / 1000.0) * 18.20648193359375f;
    ASSERT_EQ(pc::RoundHalfEven(ticks), std::nearbyint(ticks)) << ms;
  }
}

TEST(ExactMath, RoundHalfAwayIsLround) {
  for (double x : Samples()) {
    if (std::fabs(x) < 0x1p62) {
      EXPECT_EQ(pc::RoundHalfAway(x), std::lround(x)) << x;
    }
  }
  EXPECT_EQ(pc::RoundHalfAway(0.49999999999999994), 0);
  EXPECT_EQ(pc::RoundHalfAway(-2.5), -3);
  EXPECT_EQ(pc::RoundHalfAway(1e300), std::numeric_limits<long>::max());
  EXPECT_EQ(pc::RoundHalfAway(-1e300), std::numeric_limits<long>::min());
  EXPECT_EQ(pc::RoundHalfAway(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(ExactMath, TruncatedRemainderIsFmod) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> exponent(-10.0, 40.0), divisor(-12.0, 14.0);
  for (int i = 0; i < 200000; ++i) {
    const double x = std::exp2(exponent(random)) * (i % 3 ? 1 : -1);
    const double y = std::exp2(divisor(random)) * (i % 5 ? 1 : -1);
    ASSERT_EQ(Bits(pc::TruncatedRemainder(x, y)), Bits(std::fmod(x, y))) << x << " " << y;
  }
  // The square wave's phase: a sample's number against the period in
  // samples, for the notes a program can play.
  for (int n = 1; n <= 84; ++n) {
    const double period = 44100.0 / pc::NoteFrequency(n);
    for (std::int64_t s = 0; s < 3000000; s += 997)
      ASSERT_EQ(Bits(pc::TruncatedRemainder(static_cast<double>(s), period)),
                Bits(std::fmod(static_cast<double>(s), period)));
  }
  EXPECT_EQ(Bits(pc::TruncatedRemainder(-0.0, 3.0)), Bits(-0.0));
  EXPECT_TRUE(std::isnan(pc::TruncatedRemainder(1.0, 0.0)));
  EXPECT_TRUE(std::isnan(pc::TruncatedRemainder(std::numeric_limits<double>::infinity(), 2.0)));
}

TEST(ExactMath, SinCosIsWithinAnUlpAndAlmostAlwaysIdentical) {
  int same = 0, all = 0;
  for (double t = -4 * std::numbers::pi; t <= 4 * std::numbers::pi; t += 0.0001234567) {
    double s = 0, c = 0;
    pc::SinCos(t, s, c);
    const double ws = std::sin(t), wc = std::cos(t);
    ASSERT_LE(std::fabs(s - ws), std::fabs(std::nextafter(ws, 2.0 * ws + 1) - ws)) << t;
    ASSERT_LE(std::fabs(c - wc), std::fabs(std::nextafter(wc, 2.0 * wc + 1) - wc)) << t;
    same += (s == ws) + (c == wc);
    all += 2;
  }
  // The library's own results are off by an ulp now and then (about one in
  // a thousand here, where this is the nearer one); more than that would be
  // this one's fault.
  EXPECT_GE(same, all - all / 100) << same << " of " << all;
  // Multiples of a right angle.
  for (int k = -8; k <= 8; ++k) {
    const double t = k * (std::numbers::pi / 2);
    double s = 0, c = 0;
    pc::SinCos(t, s, c);
    EXPECT_EQ(s, std::sin(t)) << k;
    EXPECT_EQ(c, std::cos(t)) << k;
  }
  double s = 0, c = 0;
  pc::SinCos(1e12, s, c);
  EXPECT_LE(std::fabs(s), 1.0);
  EXPECT_LE(std::fabs(c), 1.0);
  pc::SinCos(std::numeric_limits<double>::infinity(), s, c);
  EXPECT_TRUE(std::isnan(s) && std::isnan(c));
}

TEST(ExactMath, ArcPointsLandWhereTheLibraryPutsThem) {
  // The points of an arc as its drawing samples them: every radius the
  // screen can show, for a whole circle and for arcs that start elsewhere.
  constexpr double kTurn = 2 * std::numbers::pi;
  for (int radius = 1; radius <= 320; ++radius) {
    for (const auto& [start, end] : {std::pair{0.0, kTurn}, std::pair{-1.0, 4.0}}) {
      const double rx = radius, ry = radius * pc::kArcAspect;
      const double span = end - start;
      const int steps = static_cast<int>(std::ceil(span * std::max(rx, ry) * 2));
      for (int i = 0; i <= steps; ++i) {
        const double t = start + span * i / steps;
        double s = 0, c = 0;
        pc::SinCos(t, s, c);
        ASSERT_EQ(pc::RoundHalfAway(rx * c), std::lround(rx * std::cos(t))) << radius << " " << t;
        ASSERT_EQ(pc::RoundHalfAway(ry * s), std::lround(ry * std::sin(t))) << radius << " " << t;
      }
    }
  }
}

TEST(ExactMath, NotesHaveTheFrequenciesOfPowersOfTwo) {
  for (int n = 0; n <= 120; ++n) {
    const double ideal = 440.0 * std::pow(2.0, (n - 34) / 12.0);
    const double divisor = std::floor(static_cast<double>(pc::kPitHz) / ideal);
    EXPECT_EQ(pc::NoteFrequency(n), static_cast<double>(pc::kPitHz) / divisor) << n;
    EXPECT_NEAR(pc::SemitoneRatio(n - 34), std::pow(2.0, (n - 34) / 12.0),
                4e-16 * pc::SemitoneRatio(n - 34))
        << n;
  }
}

}  // namespace
}  // namespace quillon
