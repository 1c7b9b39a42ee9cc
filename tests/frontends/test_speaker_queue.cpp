// The speaker's queue on the virtual clock: a device that asks for buffers
// as a sound server does (late to start, in a burst, early or late by a few
// milliseconds) and the title's clicks given at their times. Every click
// comes out, each at the same time behind its start as the first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "frontends/audio/speaker_queue.hpp"
#include "pc/clock.hpp"
#include "pc/speaker.hpp"

namespace quillon {
namespace {

using audio::SpeakerQueue;
using pc::Nanos;

constexpr Nanos kMs = 1'000'000;
constexpr int kRate = frontends::kSampleRate;

// The title's rhythm: clicks from 1 s on, a tick apart, two across a blank,
// ten at the end of a line, and its longest rest (102 ticks) before the
// credit lines.
std::vector<Nanos> TitleClicks() {
  std::vector<Nanos> at;
  std::int64_t tick = pc::TickAt(pc::kNanosPerSecond);
  const auto line = [&](int letters) {
    for (int i = 0; i < letters; ++i) {
      at.push_back(pc::TickStart(tick));
      tick += i % 7 == 6 ? 2 : 1;
    }
  };
  line(20);
  tick += 10;
  line(20);
  tick += 102;
  line(20);
  return at;
}

struct DeviceCase {
  std::string name;
  Nanos first_call;  // the device's first buffer
  int samples;       // a buffer
  int burst;         // buffers asked for at once at its start
  Nanos jitter;      // each buffer asked for up to this early or late
};

void PrintTo(const DeviceCase& d, std::ostream* os) {
  *os << d.name;
}

struct Played {
  std::vector<std::int64_t> onsets;  // stream samples
  Nanos first_may_close = -1;        // the first buffer at which the device may close
};

// Plays the clicks (each given 1 ms after its time, as a program wakes) on
// the device until 8 s after the last one.
Played Play(const DeviceCase& d, const std::vector<Nanos>& clicks, pc::VirtualClock& clock) {
  const pc::Note click = pc::ParseMusic("t240l64n84").front();
  SpeakerQueue q;
  q.Restart(0);
  Played p;
  std::vector<std::int16_t> stream, buffer(static_cast<std::size_t>(d.samples));
  const Nanos period = static_cast<Nanos>(d.samples) * pc::kNanosPerSecond / kRate;
  const Nanos end = clicks.back() + 8 * pc::kNanosPerSecond;
  std::size_t next = 0;
  for (std::int64_t k = 0;; ++k) {
    const Nanos steady = d.first_call + std::max<std::int64_t>(0, k - d.burst) * period;
    // Early and late in turn, never before the last call.
    const Nanos call = std::max(clock.Now(), steady + (k % 3 - 1) * d.jitter);
    if (call > end) break;
    for (; next < clicks.size() && clicks[next] + kMs <= call; ++next) {
      clock.SleepUntil(clicks[next] + kMs);
      q.Add(click.frequency_hz, clicks[next], click.sounding, clock.Now());
    }
    clock.SleepUntil(call);
    q.Fill(buffer.data(), d.samples, clock.Now());
    stream.insert(stream.end(), buffer.begin(), buffer.end());
    if (p.first_may_close < 0 && q.MayClose(clock.Now())) p.first_may_close = clock.Now();
  }
  for (std::size_t i = 0, quiet = 1000; i < stream.size(); ++i) {
    if (stream[i] != 0 && quiet > 100) p.onsets.push_back(static_cast<std::int64_t>(i));
    quiet = stream[i] == 0 ? quiet + 1 : 0;
  }
  return p;
}

class SpeakerQueueOnDevice : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(SpeakerQueueOnDevice, EveryClickAtTheFirstOnesDelayAndOpenThroughTheRests) {
  const DeviceCase& d = GetParam();
  const std::vector<Nanos> clicks = TitleClicks();
  pc::VirtualClock clock;
  const Played p = Play(d, clicks, clock);
  ASSERT_EQ(p.onsets.size(), clicks.size()) << "clicks dropped or split";
  for (std::size_t k = 1; k < clicks.size(); ++k) {
    const double want = static_cast<double>(clicks[k] - clicks[0]) * kRate / 1e9;
    EXPECT_NEAR(static_cast<double>(p.onsets[k] - p.onsets[0]), want, 1.0)
        << "click " << k + 1 << " of " << clicks.size();
  }
  // Open through the 5.6 s rest, closed once a second has passed after
  // kIdleClose from the last note's end.
  const Nanos last_end = clicks.back() + pc::ParseMusic("t240l64n84").front().sounding;
  ASSERT_GE(p.first_may_close, 0) << "the device never may close";
  EXPECT_GE(p.first_may_close, last_end + audio::kIdleClose);
  EXPECT_LT(p.first_may_close, last_end + audio::kIdleClose + 100 * kMs);
}

INSTANTIATE_TEST_SUITE_P(Devices, SpeakerQueueOnDevice,
                         ::testing::Values(DeviceCase{"Steady", 120 * kMs, 1024, 0, 0},
                                           DeviceCase{"BurstAtItsStart", 120 * kMs, 1024, 6, 0},
                                           DeviceCase{"EarlyAndLate", 300 * kMs, 1024, 2, 9 * kMs},
                                           DeviceCase{"SmallBuffers", 120 * kMs, 256, 0, 2 * kMs},
                                           // The stream runs only after the first clicks: they
                                           // wait and keep their spacing, and so do all after
                                           // them, rests and all.
                                           DeviceCase{"LateToStart", 1'400 * kMs, 1024, 4,
                                                      5 * kMs}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quillon
