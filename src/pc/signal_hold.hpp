// Holds back the signals that end a run (SIGINT, SIGTERM, SIGHUP) while a
// save writes its files, so that a save is never cut in two: they stay
// pending and are acted on when the hold ends, by the handler the front
// end installed or, where it installed none, by the system's default.
#pragma once

#include <signal.h>

namespace quillon::pc {

class SignalHold {
 public:
  SignalHold() = default;
  ~SignalHold() { End(); }
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

  // Blocks the three signals for this thread; a second Begin is no-op.
  void Begin() noexcept;
  // Unblocks them; true when one of them came while they were held (it is
  // delivered now, before End returns). False when nothing was held.
  bool End() noexcept;
  bool holding() const { return holding_; }

 private:
  bool holding_ = false;
  sigset_t before_{};
};

}  // namespace quillon::pc
