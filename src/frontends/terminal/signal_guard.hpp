// The signals that concern the terminal front end. Handlers only note what
// came and wake the front end through a pipe; the front end acts on them at
// its next pump or wait. A crash restores the terminal right in the handler
// (with async-signal-safe calls only) and then dies as it would have.
//
// One guard at a time per process.
#pragma once

#include <termios.h>

#include <string>

namespace quillon::terminal {

class SignalGuard {
 public:
  struct Pending {
    int terminate = 0;     // SIGINT, SIGTERM or SIGHUP: the signal number
    bool suspend = false;  // SIGTSTP
    bool resumed = false;  // SIGCONT
    bool resized = false;  // SIGWINCH
  };

  // Installs the handlers of SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT,
  // SIGWINCH and of the crash signals.
  SignalGuard();
  // Puts the previous handlers back.
  ~SignalGuard();
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

  // Readable while signals wait to be taken.
  int wake_fd() const;
  // The signals that came since the last call.
  Pending Take();
  // Forgets a SIGCONT that came already (after a stop of our own, which has
  // been dealt with).
  void ForgetResume();

  // What a crash writes to tty_fd before the terminal modes are set back to
  // saved. Empty bytes: the terminal is not in use, nothing to restore.
  void SetCrashRestore(int tty_fd, const termios& saved, const std::string& bytes);
  void ClearCrashRestore();
};

}  // namespace quillon::terminal
