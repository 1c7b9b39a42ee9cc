// The signals that concern a front end. Handlers only note what came (and
// for the terminal wake it through a pipe); the front end acts on them at
// its next pump or wait. For the terminal a crash also restores the terminal
// right in the handler (with async-signal-safe calls only) and then dies as
// it would have.
//
// One guard at a time per process.
#pragma once

#include <termios.h>

#include <string>

namespace quillon::frontends {

class SignalGuard {
 public:
  // Which signals the guard takes.
  enum class Signals {
    // SIGINT, SIGTERM and SIGHUP, and a call they interrupt is not
    // restarted (the window).
    kTerminate,
    // SIGINT, SIGTERM, SIGHUP (calls they interrupt not restarted),
    // SIGTSTP, SIGCONT and SIGWINCH (restarted), with a wake pipe; the
    // crash signals and every other signal that ends the process by
    // default, which restore the terminal first (the terminal).
    kTerminal,
  };

  struct Pending {
    int terminate = 0;     // SIGINT, SIGTERM or SIGHUP: the first one's number
    bool suspend = false;  // SIGTSTP
    bool resumed = false;  // SIGCONT
    bool resized = false;  // SIGWINCH
  };

  // Installs the handlers.
  explicit SignalGuard(Signals signals);
  // Puts the previous handlers back.
  ~SignalGuard();
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

  // Readable while signals wait to be taken; -1 for kTerminate, which has
  // no pipe.
  int wake_fd() const;
  // The signals that came since the last call.
  Pending Take();
  // Forgets a SIGCONT that came already (after a stop of our own, which has
  // been dealt with).
  void ForgetResume();

  // What a crash writes to tty_fd before the terminal modes are set back to
  // saved. Empty bytes: the terminal is not in use, nothing to restore.
  // Only a kTerminal guard handles the crash signals.
  void SetCrashRestore(int tty_fd, const termios& saved, const std::string& bytes);
  void ClearCrashRestore();

  // Job control: the terminal tty_fd is watched for who has it. A SIGINT,
  // SIGTERM or SIGHUP that comes while another process group has it (the
  // run is in the background of its controlling terminal, stopped or not)
  // makes the run give nothing back there: quiet_fd (the program's own
  // descriptor for output and modes on it, or -1) is turned to /dev/null,
  // and SIGTTOU and SIGTTIN are ignored, so that the run ends instead of
  // stopping again. Only a kTerminal guard watches.
  void WatchForeground(int tty_fd, int quiet_fd);
  // True once that has happened: nothing is to go to the terminal.
  bool Silenced() const;

 private:
  Signals signals_;
};

// The SIGINT, SIGTERM or SIGHUP that a kTerminal guard's Take() handed on
// (the run ends by it), or 0; kept after the guard is gone, so that the
// program can end by the same signal once it has put everything away, as
// the shell whose job it is expects.
int EndingSignal();

}  // namespace quillon::frontends
