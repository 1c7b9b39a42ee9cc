// A program run on a pseudo-terminal whose other side is a VtScreen: the
// tests see the real binary as a user at a terminal would. Its output is
// drained into the screen while a test waits for text to appear, keys go in
// as the terminal would send them, and at the end the terminal can be
// checked to be as it was before (modes, alternate screen, cursor, mouse).
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "child.hpp"
#include "vt_screen.hpp"
#include "wait.hpp"

namespace quillon::test {

// Opens a pseudo-terminal of rows x cols set up as a UTF-8 terminal, the
// master side non-blocking and both sides closed on exec; the modes it
// starts in.
termios OpenUtf8Pty(int rows, int cols, int& master, int& slave);

// Reads the master side until nothing more has come for 30 ms, handing each
// piece to sink; how many bytes came.
std::size_t ReadWhileComing(int master, const std::function<void(std::string_view)>& sink);

class PtyProcess {
 public:
  struct Options {
    std::vector<std::string> args;  // args[0]: the program's path
    std::filesystem::path cwd;
    std::string term = "xterm-256color";
    int rows = 25, cols = 80;
    // Run the program as a job of a small shell on the terminal, so that it
    // can be stopped (Ctrl+Z) and continued as under a real shell.
    bool job_control = false;
    // Environment after the defaults (TERM, LC_ALL=C.UTF-8, no LINES,
    // COLUMNS, DISPLAY or WAYLAND_DISPLAY): a name with a value sets it, a
    // name alone ("TERM") unsets it.
    std::vector<std::string> env;
    // Make the terminal the program's controlling terminal (else it only
    // has it open, as under setsid, and no hang-up signal comes).
    bool controlling = true;
    // Where the program's output goes instead of the screen (which it
    // should then feed itself).
    std::function<void(std::string_view)> output;
  };

  explicit PtyProcess(const Options& options);
  // Kills the program if it still runs.
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  VtScreen& screen() { return screen_; }

  // Feeds the program's output to the screen until done() holds or the
  // deadline has passed; the failure names what and shows the screen.
  ::testing::AssertionResult WaitUntil(const std::function<bool()>& done,
                                       std::chrono::milliseconds deadline = kDeadline,
                                       std::string_view what = "the condition");
  // Text at a place of the screen (rows and columns from 0).
  ::testing::AssertionResult WaitForText(int row, int col, std::string_view text,
                                         std::chrono::milliseconds deadline = kDeadline);
  // Feeds output until the program is idle: it waits in poll(2) and has
  // not woken meanwhile, it has read everything typed, and everything it
  // wrote is on the screen. What a key or a mouse report did is then drawn.
  ::testing::AssertionResult WaitIdle(std::chrono::milliseconds deadline = kDeadline);
  // Feeds what the program has written and is there now, without waiting
  // (after its end or its stop, that is all it wrote).
  void Drain();
  // Feeds output until none has come for quiet (or the deadline): for the
  // benches; a test waits on something it can see.
  void WaitQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds deadline = 10s);
  // The exit status (128 + signal when killed), or nullopt when the
  // program still runs at the deadline.
  std::optional<int> WaitForExit(std::chrono::milliseconds deadline = kDeadline);

  // With job control: once the program has stopped; the shell then holds
  // the terminal until Continue() puts the program back in the foreground
  // and continues it.
  ::testing::AssertionResult WaitForStop(std::chrono::milliseconds deadline = kDeadline);
  void Continue();

  // Bytes as if typed.
  void Send(std::string_view bytes);
  void Signal(int sig);
  void Resize(int rows, int cols);
  // Closes the terminal's other side, as a closed terminal window does.
  void HangUp();

  // The terminal as it was before the program: its modes, the normal
  // screen, the cursor shown, no mouse reports.
  ::testing::AssertionResult TerminalRestored();
  std::size_t bytes_received() const { return received_.size(); }
  // Everything the program has written so far.
  const std::string& received() const { return received_; }
  // The program's process (also under job control).
  pid_t pid() const { return program_pid_; }
  // For a failure message: the command, how it ended, the last screen.
  std::string Describe();

 private:
  // The terminal modes of the pseudo-terminal now.
  termios Modes() const;
  // Reads what is there, waiting at most timeout for the first byte.
  bool ReadSome(std::chrono::milliseconds timeout);

  std::vector<std::string> args_;
  int master_ = -1;
  int slave_ = -1;                // kept open, so the modes outlive the program
  std::unique_ptr<Child> child_;  // the program, or the shell it runs under
  pid_t program_pid_ = -1;
  int report_fd_ = -1;   // job control: the shell tells of stops
  int control_fd_ = -1;  // job control: a byte continues the program
  std::string received_;
  termios initial_modes_{};
  std::function<void(std::string_view)> output_;
  VtScreen screen_;
};

}  // namespace quillon::test
