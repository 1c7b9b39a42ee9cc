/*
 * Writes messages to standard error, or queues them while holding is set; one mutex guards the
 * flag, queue and overflow count that the three entry points share.
 */
#include "frontends/common/host_messages.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace quillon::frontends {
namespace {

// Beyond this many held lines only their number is kept, so a message
// repeated for a whole run costs nothing.
constexpr std::size_t kMaxHeld = 64;

struct State {
  std::mutex lock;
  bool holding = false;
  std::vector<std::string> held;
  std::size_t dropped = 0;
};

State& Shared() {
  static State* state = new State;  // never destroyed: reports may come at exit
  return *state;
}

// The line goes out in a single fwrite, so another thread's stdio output cannot land inside it.
void Write(std::string_view line) {
  std::string out = "quillon: ";
  out.append(line);
  out.push_back('\n');
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

// Device numbers match even for descriptors opened separately; a failed fstat, a pipe or a regular
// file counts as different.
bool SameTerminal(int a, int b) {
  struct stat sa {
  }, sb{};
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  if (!S_ISCHR(sa.st_mode) || !S_ISCHR(sb.st_mode)) return false;
  return sa.st_rdev == sb.st_rdev;
}

}  // namespace

void HostMessage(std::string_view text) {
  State& s = Shared();
  std::lock_guard guard(s.lock);
  if (!s.holding) {
    Write(text);
  } else if (s.held.size() < kMaxHeld) {
    s.held.emplace_back(text);
  } else {
    ++s.dropped;
  }
}

void HoldHostMessages(int terminal_fd) {
  State& s = Shared();
  std::lock_guard guard(s.lock);
  if (!s.holding && isatty(STDERR_FILENO) && SameTerminal(STDERR_FILENO, terminal_fd)) {
    s.holding = true;
  }
}

void ReleaseHostMessages() {
  State& s = Shared();
  std::lock_guard guard(s.lock);
  // The lock stays held through the writes, so a message arriving meanwhile follows the queued
  // ones.
  s.holding = false;
  for (const std::string& line : s.held) Write(line);
  // After 70 held messages, 64 are printed and this line reports 6.
  if (s.dropped > 0) Write(std::to_string(s.dropped) + " more messages like these");
  s.held.clear();
  s.dropped = 0;
}

}  // namespace quillon::frontends
