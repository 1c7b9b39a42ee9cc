// Taking the terminal and giving it back: ncurses' screen on the terminal's
// descriptors, the modes saved before and put back after (also from a crash,
// a signal, a stop with Ctrl+Z), the program's own modes switched on once
// ncurses has drawn, the signals, and the hold on host messages while the
// terminal is the program's.
#pragma once

#include <termios.h>

#include <cstdio>
#include <memory>
#include <string>

#include "frontends/common/signal_guard.hpp"
#include "frontends/terminal/terminal_modes.hpp"

struct screen;

namespace quillon::terminal {

class TerminalSession {
 public:
  TerminalSession(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {}
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Saves the terminal's modes, takes the signals and starts ncurses on
  // term in raw input. Host messages are held from here on. Throws
  // pc::BreakRequest (with a message) where ncurses cannot start.
  void Open(const std::string& term);
  // The modes are known: the terminal is the program's until Release.
  void Take(ModeBytes modes);
  bool opened() const { return screen_ != nullptr; }
  // True while the terminal is in the program's hands.
  bool active() const { return active_; }

  // Puts the terminal's modes back (before_end: bytes to write first) and
  // lets held host messages out.
  void Release(const std::string& before_end = {});
  // Takes the terminal again after Release; false when there is nothing to
  // take again. Finish with Resume once the screen is to be redrawn.
  bool Reacquire();
  // Puts the terminal in the program's modes again with the next refresh.
  void Resume();
  // The mouse reports and the meta key as the program wants them, once
  // ncurses has written out its refresh.
  void EnableModes();

  // The signals since the last call.
  frontends::SignalGuard::Pending TakeSignals();
  // Stopped from outside and continued: the shell may have used the screen
  // and the modes meanwhile; they are set again.
  void ModesLost();
  // Stops the process (Ctrl+Z) with the terminal given back, and takes it
  // again when continued (Resume is left to the caller).
  void StopHere();

  // What Block saw.
  enum class Wake { kNone, kInput, kHangup };
  // Blocks until terminal input or a signal, or timeout_ms (-1: no limit).
  Wake Block(int timeout_ms);

  void WriteRaw(const std::string& bytes);
  int out_fd() const { return out_fd_; }

 private:
  int in_fd_, out_fd_;
  bool active_ = false;
  std::unique_ptr<frontends::SignalGuard> signals_;
  screen* screen_ = nullptr;
  std::FILE* out_ = nullptr;
  std::FILE* in_ = nullptr;
  int tty_fd_ = -1;
  termios saved_modes_{};
  ModeBytes modes_;
  bool mouse_on_ = false;
  bool meta_on_ = false;
  // Polls in a row that found input ready where there was none to read: the
  // input has ended or failed.
  int empty_polls_ = 0;
};

}  // namespace quillon::terminal
