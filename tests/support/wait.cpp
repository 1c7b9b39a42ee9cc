/*
 * Polls a condition until it holds or time runs out, and reads process state from /proc for such
 * conditions to use. The steady clock keeps the deadline unaffected by changes to the system time.
 */
#include "wait.hpp"

#include <poll.h>

#include <cstdlib>
#include <fstream>

#include "files.hpp"

namespace quillon::test {

namespace {
using Clock = std::chrono::steady_clock;
}

::testing::AssertionResult WaitUntil(const std::function<bool()>& done,
                                     std::chrono::milliseconds deadline, std::string_view what,
                                     const WaitOptions& options) {
  const auto start = Clock::now();
  const auto end = start + deadline;
  std::chrono::milliseconds pause = 1ms;
  for (;;) {
    if (done()) return ::testing::AssertionSuccess();
    // The cast drops fractions, so less than a millisecond left ends the loop and a step is never
    // zero.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) break;
    const auto step = std::min(left, pause);
    if (options.step) {
      options.step(step);
    } else {
      ::poll(nullptr, 0, static_cast<int>(step.count()));
    }
    // With a poll of 20 ms the pauses run 1, 2, 4, 8, 16, 20, 20.
    pause = std::min(pause * 2, options.poll);
  }
  // The condition may have come true during the last pause, so it is checked once more before
  // failing.
  if (done()) return ::testing::AssertionSuccess();
  const auto waited = std::chrono::duration<double>(Clock::now() - start).count();
  ::testing::AssertionResult r = ::testing::AssertionFailure();
  r << "waited " << waited << " s for " << what << ", in vain";
  if (options.describe) r << "\n" << options.describe();
  return r;
}

std::chrono::nanoseconds CpuTime(int pid) {
  // The first field of schedstat: nanoseconds on the CPU.
  const std::string text = ReadFile("/proc/" + std::to_string(pid) + "/schedstat");
  if (text.empty()) return std::chrono::nanoseconds(-1);
  return std::chrono::nanoseconds(std::strtoll(text.c_str(), nullptr, 10));
}

long WaitingInSyscall(int pid) {
  const std::string text = ReadFile("/proc/" + std::to_string(pid) + "/syscall");
  // A process blocked outside a system call shows a leading "-1", which also ends here, as '-' is
  // no digit.
  if (text.empty() || text[0] < '0' || text[0] > '9') return -1;  // "running", or gone
  return std::strtol(text.c_str(), nullptr, 10);
}

}  // namespace quillon::test
