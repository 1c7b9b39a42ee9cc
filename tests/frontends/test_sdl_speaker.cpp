// The speaker on SDL audio, captured through SDL's disk audio driver.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <thread>
#include <vector>

#include "frontends/audio/sdl_speaker.hpp"
#include "harness.hpp"
#include "pc/speaker.hpp"

namespace quillon {
namespace {

// Plays tones through the SDL speaker while SDL's disk driver writes the output to a file, then
// measures the samples found there. The environment settings that pick the driver and file are
// made before the speaker is created and cleared after it is destroyed, as locals go in reverse
// order. The file grows in real time, so the measuring tests read it whole again and again until
// the expected sound is there or ten seconds have passed. The last test names a driver that does
// not exist and checks that the speaker can still be called.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() { unsetenv(name_); }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
};

std::vector<std::int16_t> ReadSamples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  // The file may be read while it is being written: the division drops an odd last byte, and a
  // file that cannot be opened gives no samples.
  std::vector<std::int16_t> samples(bytes.size() / 2);
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// The frequency with the largest spectral magnitude between lo and hi Hz.
double MainFrequency(const std::int16_t* x, std::size_t n, double lo, double hi) {
  double best_f = 0, best = -1;
  for (double f = lo; f <= hi; f += 0.5) {
    double re = 0, im = 0;
    const double w = 2 * std::numbers::pi * f / audio::kSampleRate;
    for (std::size_t i = 0; i < n; ++i) {
      re += x[i] * std::cos(w * static_cast<double>(i));
      im -= x[i] * std::sin(w * static_cast<double>(i));
    }
    const double mag = re * re + im * im;
    // Squared magnitudes rank the same as magnitudes, so no root is needed; on a tie the lower
    // frequency stays.
    if (mag > best) {
      best = mag;
      best_f = f;
    }
  }
  return best_f;
}

TEST(SdlSpeaker, OneClickIsASquareWaveOfNote84ThenSilence) {
  test::ScratchDir dir{test::ScratchDir::Enter::kYes};
  const std::string file = (dir.path() / "speaker.raw").string();
  ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  ScopedEnv out("SDL_DISKAUDIOFILE", file);
  pc::MonotonicClock clock;
  auto speaker = audio::CreateSdlSpeaker(clock);
  ASSERT_NE(speaker, nullptr);

  const std::vector<pc::Note> notes = pc::ParseMusic("t240l64n84");
  ASSERT_EQ(notes.size(), 1u);
  speaker->Tone(notes[0].frequency_hz, clock.Now(), notes[0].sounding);

  // The driver writes in real time; wait until the click and 50 ms of what
  // follows it are in the file.
  std::vector<std::int16_t> s;
  std::size_t first = 0, last = 0;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    s = ReadSamples(file);
    std::size_t i = 0;
    while (i < s.size() && s[i] == 0) ++i;
    if (i < s.size()) {
      first = i;
      // A non-zero sample exists here, so the backward scan must stop, leaving last one past the
      // end of the click.
      std::size_t j = s.size();
      while (s[j - 1] == 0) --j;
      last = j;
      if (s.size() - last >= audio::kSampleRate / 20) break;
    }
    if (std::chrono::steady_clock::now() > give_up) {
      if (s.empty()) GTEST_SKIP() << "SDL's disk audio driver wrote nothing";
      FAIL() << "no click and silence after it in " << s.size() << " samples";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  speaker.reset();

  // At 48 kHz, 656 samples make 13.67 ms; the tolerance is a little under five samples.
  const double length_ms = 1000.0 * static_cast<double>(last - first) / audio::kSampleRate;
  EXPECT_NEAR(length_ms, 13.67, 0.1);
  // Inside the click the wave never rests at zero.
  for (std::size_t i = first; i < last; ++i) ASSERT_NE(s[i], 0) << "sample " << i - first;
  // The band leaves out the square wave's third harmonic, near 23.9 kHz.
  const double f = MainFrequency(&s[first], last - first, 7000, 9000);
  EXPECT_NEAR(f, 7954.5, 7954.5 * 0.01);
}

TEST(SdlSpeaker, EachToneStartsAtTheSampleOfItsTime) {
  test::ScratchDir dir{test::ScratchDir::Enter::kYes};
  const std::string file = (dir.path() / "speaker.raw").string();
  ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  ScopedEnv out("SDL_DISKAUDIOFILE", file);
  pc::MonotonicClock clock;
  auto speaker = audio::CreateSdlSpeaker(clock);
  // Three clicks a timer tick apart, the third after a skipped tick, as the
  // title types "ab c": not on any buffer's boundary.
  const pc::Nanos tick = pc::TickStart(1);
  // The 100 ms lead gives time to queue all three tones before the first is due.
  const pc::Nanos first = clock.Now() + 100'000'000;
  const pc::Nanos at[] = {first, first + tick, first + 3 * tick};
  for (const pc::Nanos t : at) speaker->Tone(7954.5, t, 13'671'875);
  std::vector<std::size_t> onsets;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (onsets.size() < 3) {
    const std::vector<std::int16_t> s = ReadSamples(file);
    // Each pass scans from the start of the file, so onsets kept from the pass before would be
    // counted twice.
    onsets.clear();
    for (std::size_t i = 0, quiet = 1000; i < s.size(); ++i) {
      // An onset needs more than 100 zero samples before it; quiet starts at 1000 so that a click
      // at sample 0 counts too.
      if (s[i] != 0 && quiet > 100) onsets.push_back(i);
      quiet = s[i] == 0 ? quiet + 1 : 0;
    }
    if (std::chrono::steady_clock::now() > give_up) {
      if (s.empty()) GTEST_SKIP() << "SDL's disk audio driver wrote nothing";
      FAIL() << onsets.size() << " clicks in " << s.size() << " samples";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The spacing of their times to the sample (1/48 ms), whatever the
  // device's buffers.
  for (int k = 1; k < 3; ++k) {
    // Measuring from the first click cancels the unknown delay before the device starts. With a
    // tick of about 55 ms, the third click is due roughly 7,900 samples after the first.
    const double want = static_cast<double>(at[k] - at[0]) * audio::kSampleRate / 1e9;
    EXPECT_NEAR(static_cast<double>(onsets[k] - onsets[0]), want, 1.0) << "click " << k;
  }
}

TEST(SdlSpeaker, NoAudioDeviceGivesASilentSinkThatKeepsWorking) {
  ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
  pc::MonotonicClock clock;
  auto speaker = audio::CreateSdlSpeaker(clock);
  ASSERT_NE(speaker, nullptr);
  speaker->Tone(440, clock.Now(), 10'000'000);
  speaker->Tone(0, clock.Now(), 0);
}

}  // namespace
}  // namespace quillon
