// The speaker's queue on the virtual clock: a device that asks for buffers
// as a sound server does (late to start, in a burst, early or late by a few
// milliseconds) and the title's clicks given at their times. Every click
// comes out, each at the same time behind its start as the first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/host_input.hpp"
#include "frontends/audio/speaker_queue.hpp"
#include "harness.hpp"
#include "pc/clock.hpp"
#include "pc/speaker.hpp"
#include "test_screen_rows.hpp"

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
// the device until 8 s after the last one; from title_over on (if given) the
// queue is no longer kept open.
Played Play(const DeviceCase& d, const std::vector<Nanos>& clicks, pc::VirtualClock& clock,
            Nanos title_over = -1) {
  const pc::Note click = pc::ParseMusic("t240l64n84").front();
  SpeakerQueue q;
  q.Restart(0);
  Played p;
  std::vector<std::int16_t> stream, buffer(static_cast<std::size_t>(d.samples));
  const Nanos period = static_cast<Nanos>(d.samples) * pc::kNanosPerSecond / kRate;
  const Nanos end = clicks.back() + 8 * pc::kNanosPerSecond;
  std::size_t next = 0;
  const auto hint_until = [&](Nanos t) {
    if (title_over < 0 || title_over > t) return;
    clock.SleepUntil(title_over);
    q.KeepOpen(false, clock.Now());
    title_over = -1;
  };
  for (std::int64_t k = 0;; ++k) {
    const Nanos steady = d.first_call + std::max<std::int64_t>(0, k - d.burst) * period;
    // Early and late in turn, never before the last call.
    const Nanos call = std::max(clock.Now(), steady + (k % 3 - 1) * d.jitter);
    if (call > end) break;
    for (; next < clicks.size() && clicks[next] + kMs <= call; ++next) {
      hint_until(clicks[next] + kMs);
      clock.SleepUntil(clicks[next] + kMs);
      q.Add(click.frequency_hz, clicks[next], click.sounding, clock.Now());
    }
    hint_until(call);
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

// Every click came out once, each at the first one's delay.
void ExpectOnTheirTimes(const Played& p, const std::vector<Nanos>& clicks) {
  ASSERT_EQ(p.onsets.size(), clicks.size()) << "clicks dropped or split";
  for (std::size_t k = 1; k < clicks.size(); ++k) {
    const double want = static_cast<double>(clicks[k] - clicks[0]) * kRate / 1e9;
    EXPECT_NEAR(static_cast<double>(p.onsets[k] - p.onsets[0]), want, 1.0)
        << "click " << k + 1 << " of " << clicks.size();
  }
}

class SpeakerQueueOnDevice : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(SpeakerQueueOnDevice, EveryClickAtTheFirstOnesDelayAndOpenThroughTheRests) {
  const DeviceCase& d = GetParam();
  const std::vector<Nanos> clicks = TitleClicks();
  pc::VirtualClock clock;
  const Played p = Play(d, clicks, clock);
  ExpectOnTheirTimes(p, clicks);
  // Kept open: open through the 5.6 s rest, closed kKeptOpenClose after the
  // last note's end.
  const Nanos last_end = clicks.back() + pc::ParseMusic("t240l64n84").front().sounding;
  ASSERT_GE(p.first_may_close, 0) << "the device never may close";
  EXPECT_GE(p.first_may_close, last_end + audio::kKeptOpenClose);
  EXPECT_LT(p.first_may_close, last_end + audio::kKeptOpenClose + 100 * kMs);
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

TEST(SpeakerQueue, OnceNoLongerKeptOpenClosesASecondAfterTheLastNote) {
  const Nanos sounding = pc::ParseMusic("t240l64n84").front().sounding;
  const std::vector<Nanos> title = TitleClicks();
  const Nanos rest_from = title[39] + sounding;  // the 5.6 s rest
  const Nanos title_end = title.back() + sounding;
  const Nanos menu_up = title_end + 2'300 * kMs;
  struct Case {
    const char* name;
    Nanos title_over;
    std::vector<Nanos> more;  // notes after the title's
    Nanos close;
  } cases[] = {
      {"the menu up after the title", menu_up, {}, menu_up + pc::kNanosPerSecond},
      {"a note at the menu",
       menu_up,
       {menu_up + 500 * kMs},
       menu_up + 500 * kMs + sounding + pc::kNanosPerSecond},
      {"a text screen before the last note",
       title.back() - 300 * kMs,
       {},
       title_end + pc::kNanosPerSecond},
      {"a text screen in the long rest", rest_from + 500 * kMs, {}, rest_from + 1'500 * kMs},
  };
  for (const DeviceCase& d : {DeviceCase{"Steady", 120 * kMs, 1024, 0, 0},
                              DeviceCase{"LateToStart", 1'400 * kMs, 1024, 4, 5 * kMs}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(d.name + ": " + c.name);
      std::vector<Nanos> clicks = title;
      clicks.insert(clicks.end(), c.more.begin(), c.more.end());
      pc::VirtualClock clock;
      const Played p = Play(d, clicks, clock, c.title_over);
      ExpectOnTheirTimes(p, clicks);  // the hint changes nothing that plays
      ASSERT_GE(p.first_may_close, 0) << "the device never may close";
      EXPECT_GE(p.first_may_close, c.close);
      EXPECT_LT(p.first_may_close, c.close + 100 * kMs);
    }
  }
}

// The program's own hint, through the outputs the session gives the
// machine: kept open through all the title's notes, no longer once its
// first text screen (the menu) is up.
TEST(SpeakerHint, KeptOpenThroughTheTitleAndNotOnceTheMenuIsUp) {
  struct Log final : pc::SpeakerSink {
    explicit Log(pc::Machine& m) : machine(m) {}
    void Tone(double, Nanos start, Nanos) override {
      EXPECT_TRUE(keep) << "a note at " << start << " ns after the hint to close";
      last_tone = start;
    }
    void KeepOpen(bool k) override {
      if (keep && !k) {
        closed_at = machine.clock().Now();
        text_then = machine.video.text();
      }
      keep = k;
    }
    pc::Machine& machine;
    bool keep = true;
    Nanos last_tone = -1, closed_at = -1;
    bool text_then = false;
  };
  test::Harness h;
  h.dir.Write("DISK.INF", "QUILLON\r\nabc\r\n 0 \r\n 0 \r\n");
  auto device = std::make_unique<Log>(h.machine);
  const Log& log = *device;
  SpeakerOutputs outputs(std::move(device), nullptr);
  h.machine.SetSpeaker(&outputs);
  ASSERT_TRUE(h.RunUntilIdle([&] { test::RunMainFlow(h.p); }));
  ASSERT_GE(log.last_tone, 0) << "the title played no note";
  ASSERT_GE(log.closed_at, 0) << "never told the title is over";
  EXPECT_GT(log.closed_at, log.last_tone);
  EXPECT_TRUE(log.text_then);
  EXPECT_FALSE(log.keep) << "kept open again at the menu";
  EXPECT_TRUE(h.machine.video.text());
}

}  // namespace
}  // namespace quillon
