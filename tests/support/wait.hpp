// Waits on what can be seen (a file written, a line in output, a process
// state in /proc, a screen), never on a fixed time: the condition is checked
// again and again with short pauses between, and a wait that gives up says
// what it waited for.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace quillon::test {

using namespace std::chrono_literals;

// A deadline generous enough for a loaded machine: a wait only takes this
// long when what it waits for never comes.
inline constexpr std::chrono::milliseconds kDeadline = 30s;

struct WaitOptions {
  // How long to wait between checks at most; the pause grows from a
  // millisecond to this.
  std::chrono::milliseconds poll = 20ms;
  // Waits up to the given time for something to happen instead of the
  // pause (reads a descriptor, drains a terminal); none: a plain pause.
  std::function<void(std::chrono::milliseconds)> step;
  // Adds to the failure message (a child's stderr, the last screen).
  std::function<std::string()> describe;

  // Checks at most poll apart (1 ms for a moment that passes quickly).
  static WaitOptions Every(std::chrono::milliseconds poll) {
    WaitOptions o;
    o.poll = poll;
    return o;
  }
};

// Checks done() until it holds or the deadline has passed. On failure the
// result says what was awaited and for how long.
::testing::AssertionResult WaitUntil(const std::function<bool()>& done,
                                     std::chrono::milliseconds deadline, std::string_view what,
                                     const WaitOptions& options = {});

// The time spent on the CPU by process pid so far (from /proc), or -1 when
// it is gone: a point in a program's own progress, unaffected by a busy
// machine.
std::chrono::nanoseconds CpuTime(int pid);

// The number of the system call process pid waits in, or -1 when it runs
// or is gone (from /proc/PID/syscall).
long WaitingInSyscall(int pid);

}  // namespace quillon::test
