// A program run on a pseudo-terminal whose other side is a VtScreen: the
// end-to-end tests see the real binary as a user at a terminal would.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vt_screen.hpp"

namespace quillon::e2e {

using namespace std::chrono_literals;

// A fresh copy of a directory, removed again at the end.
class ScratchCopy {
 public:
  explicit ScratchCopy(const std::filesystem::path& from);
  ~ScratchCopy();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Opens a pseudo-terminal of rows x cols set up as a UTF-8 terminal, the
// master side non-blocking and both sides closed on exec; the modes it
// starts in.
termios OpenUtf8Pty(int rows, int cols, int& master, int& slave);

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
    // Environment after the defaults (TERM, LC_ALL=C.UTF-8): a name with a
    // value sets it, a name alone ("TERM") unsets it.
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

  // Feeds the program's output to the screen until done() holds (true) or
  // the time is up (false).
  bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  // Text at a place of the screen (rows and columns from 0).
  bool WaitForText(int row, int col, std::string_view text,
                   std::chrono::milliseconds timeout = 15s);
  // Feeds output until none has come for quiet.
  void WaitQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout = 10s);
  // The exit status (128 + signal when killed), or nullopt on timeout.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout = 10s);

  // With job control: true once the program has stopped; the shell then
  // holds the terminal until Continue() puts the program back in the
  // foreground and continues it.
  bool WaitForStop(std::chrono::milliseconds timeout = 10s);
  void Continue();

  // Bytes as if typed.
  void Send(std::string_view bytes);
  void Signal(int sig);
  void Resize(int rows, int cols);
  // Closes the terminal's other side, as a closed terminal window does.
  void HangUp();

  // The terminal modes of the pseudo-terminal now, and before the program ran.
  termios Modes() const;
  const termios& initial_modes() const { return initial_modes_; }
  std::size_t bytes_received() const { return bytes_; }
  // Everything the program has written so far.
  const std::string& received() const { return received_; }
  // The program's process (also under job control).
  pid_t pid() const { return program_pid_; }
  bool exited() const { return exited_; }

 private:
  // Reads what is there, waiting at most timeout for the first byte.
  bool ReadSome(std::chrono::milliseconds timeout);
  void Reap(bool block);

  int master_ = -1;
  int slave_ = -1;  // kept open, so the modes outlive the program
  pid_t pid_ = -1;  // the child: the program, or the shell it runs under
  pid_t program_pid_ = -1;
  int report_fd_ = -1;   // job control: the shell tells of stops
  int control_fd_ = -1;  // job control: a byte continues the program
  bool exited_ = false;
  int status_ = 0;
  std::size_t bytes_ = 0;
  std::string received_;
  termios initial_modes_{};
  std::function<void(std::string_view)> output_;
  VtScreen screen_;
};

}  // namespace quillon::e2e
