/*
 * Blocks a fixed set of signals for the calling thread and later restores its earlier mask, so
 * Begin and End belong on the same thread.
 */
#include "pc/signal_hold.hpp"

#include <pthread.h>

#include <array>

namespace quillon::pc {

namespace {

constexpr std::array<int, 3> kHeld = {SIGINT, SIGTERM, SIGHUP};

sigset_t Held() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kHeld) sigaddset(&set, sig);
  return set;
}

}  // namespace

void SignalHold::Begin() noexcept {
  if (holding_) return;
  const sigset_t held = Held();
  holding_ = pthread_sigmask(SIG_BLOCK, &held, &before_) == 0;
}

bool SignalHold::End() noexcept {
  if (!holding_) return false;
  holding_ = false;
  sigset_t pending;
  sigemptyset(&pending);
  bool came = false;
  // Looked at before the mask is restored, because delivery clears the pending state. Signals
  // already blocked before Begin do not count.
  if (sigpending(&pending) == 0) {
    for (int sig : kHeld)
      came = came || (sigismember(&pending, sig) == 1 && sigismember(&before_, sig) == 0);
  }
  pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  return came;
}

}  // namespace quillon::pc
