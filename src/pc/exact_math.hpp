// The few functions of floating-point arithmetic the program needs beyond
// + - * /, with the results of the C library's (nearbyint, lround, fmod,
// sin and cos, pow for powers of two), computed here so that the program
// loads no mathematics library at start.
#pragma once

namespace quillon::pc {

// x rounded to a whole number, halves to the even one (nearbyint in the
// default rounding mode). Infinities, NaN and -0.0 stay as they are.
double RoundHalfEven(double x);
float RoundHalfEven(float x);

// x rounded to the nearest whole number, halves away from zero (lround).
// Values outside the range of long give the nearest end of it; NaN gives 0.
long RoundHalfAway(double x);

// The remainder of x / y with the quotient truncated, exactly (fmod): the
// sign of x, smaller than |y|. NaN where y is 0 or x is not finite.
double TruncatedRemainder(double x, double y);

// The sine and cosine of t, correctly rounded but for a vanishing share of
// arguments; |t| is expected within a few turns (further out the result
// loses accuracy, never its range).
void SinCos(double t, double& sine, double& cosine);

// 2 to the power k / 12, the ratio of k equal-tempered semitones.
double SemitoneRatio(int k);

}  // namespace quillon::pc
