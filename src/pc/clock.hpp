// Time for the machine: a clock interface with a monotonic clock for real runs
// and a virtual clock for tests, and the PC timer tick derived from it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>

namespace quillon::pc {

using Nanos = std::int64_t;

inline constexpr std::int64_t kPitHz = 1193182;  // input clock of the timer chip
inline constexpr std::int64_t kTickDivisor = 65536;
inline constexpr double kTicksPerSecond = 1193182.0 / 65536.0;  // 18.2065 Hz
inline constexpr Nanos kNanosPerSecond = 1'000'000'000;

// Number of timer ticks that have happened by time t (t >= 0).
constexpr std::int64_t TickAt(Nanos t) {
  return static_cast<std::int64_t>(static_cast<__int128>(t) * kPitHz /
                                   (static_cast<__int128>(kTickDivisor) * kNanosPerSecond));
}

// The first moment at which TickAt() reaches tick.
constexpr Nanos TickStart(std::int64_t tick) {
  const __int128 num = static_cast<__int128>(tick) * kTickDivisor * kNanosPerSecond;
  return static_cast<Nanos>((num + kPitHz - 1) / kPitHz);
}

// A wait's time in whole milliseconds, as poll(2) and SDL take it: rounded
// up, so that a wait never ends before its time, and at most 2^30.
constexpr int WaitMillis(Nanos timeout) {
  constexpr Nanos kMilli = 1'000'000;
  if (timeout <= 0) return 0;
  return static_cast<int>(std::min<Nanos>((timeout + kMilli - 1) / kMilli, Nanos{1} << 30));
}

class Clock {
 public:
  virtual ~Clock() = default;
  // Nanoseconds since the clock's origin (the start of the run).
  virtual Nanos Now() const = 0;
  // Blocks (or, for a virtual clock, advances time) until Now() >= t.
  virtual void SleepUntil(Nanos t) = 0;
  // A wait for outside events (input, signals) that ends at t at the latest.
  // block is called with the longest time it may block in the operating
  // system and returns early when an event comes. On a real clock that is
  // the time left until t; on a virtual clock it is nothing, since no real
  // time needs to pass, and the clock then moves to t itself.
  virtual void WaitForEvents(Nanos t, const std::function<void(Nanos timeout)>& block) = 0;
};

class MonotonicClock final : public Clock {
 public:
  MonotonicClock();
  Nanos Now() const override;
  void SleepUntil(Nanos t) override;
  void WaitForEvents(Nanos t, const std::function<void(Nanos timeout)>& block) override;

 private:
  Nanos origin_;
};

class VirtualClock final : public Clock {
 public:
  Nanos Now() const override { return now_; }
  void SleepUntil(Nanos t) override {
    if (t > now_) now_ = t;
  }
  void WaitForEvents(Nanos t, const std::function<void(Nanos timeout)>& block) override {
    block(0);
    SleepUntil(t);
  }
  void Advance(Nanos d) { now_ += d; }

 private:
  Nanos now_ = 0;
};

}  // namespace quillon::pc
