// The speaker's sound as samples: the timer chip's square wave, high for the
// first half of each period, at a quarter of full scale (loud enough for a
// click). The audio device and the WAV file play the same samples.
#pragma once

#include <cmath>
#include <cstdint>

#include "pc/clock.hpp"
#include "pc/exact_math.hpp"

namespace quillon::frontends {

// Samples a second of the speaker's output (mono, signed 16-bit).
inline constexpr int kSampleRate = 48000;
inline constexpr std::int16_t kSquareAmplitude = 8192;

// Sample i (from 0) of a tone of frequency_hz.
inline std::int16_t SquareSample(double frequency_hz, std::int64_t i) {
  const double period = kSampleRate / frequency_hz;
  const double phase = pc::TruncatedRemainder(static_cast<double>(i), period);
  return phase < period / 2 ? kSquareAmplitude : static_cast<std::int16_t>(-kSquareAmplitude);
}

// The sample of the output stream at time t (rounded to the nearest).
inline std::int64_t SampleAt(pc::Nanos t) {
  return static_cast<std::int64_t>(
      (static_cast<__int128>(t) * kSampleRate + pc::kNanosPerSecond / 2) / pc::kNanosPerSecond);
}

}  // namespace quillon::frontends
