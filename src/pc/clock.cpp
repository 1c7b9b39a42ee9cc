/*
 * Keeps real time as nanoseconds since construction by subtracting origin_ from the system's
 * monotonic clock, and adds it back for sleeps.
 */
#include "pc/clock.hpp"

#include <cerrno>
#include <ctime>

namespace quillon::pc {
namespace {
Nanos RawMonotonic() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<Nanos>(ts.tv_sec) * kNanosPerSecond + ts.tv_nsec;
}
}  // namespace

MonotonicClock::MonotonicClock() : origin_(RawMonotonic()) {}

Nanos MonotonicClock::Now() const {
  return RawMonotonic() - origin_;
}

void MonotonicClock::SleepUntil(Nanos t) {
  const Nanos target = origin_ + t;
  timespec ts{static_cast<time_t>(target / kNanosPerSecond),
              static_cast<long>(target % kNanosPerSecond)};
  // The deadline is absolute, so a sleep cut short by a signal restarts with the same ts and does
  // not run longer.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

void MonotonicClock::WaitForEvents(Nanos t, const std::function<void(Nanos timeout)>& block) {
  const Nanos left = t - Now();
  // A deadline already reached skips block, which here never gets a zero or negative timeout.
  if (left > 0) block(left);
}

}  // namespace quillon::pc
