// Runs the real quillon binary headless in a package directory, and reads
// the screens it writes out.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "child.hpp"
#include "files.hpp"

namespace quillon::faults {

using test::Listing;
using test::ReadFile;
using test::WriteFile;

// A screen written by --snapshot or a "snapshot" event (text form).
class Screen {
 public:
  static std::optional<Screen> Parse(std::string_view text);
  static std::optional<Screen> Load(const std::filesystem::path& path);

  // n characters of row (1..25) from col (1..80); characters outside ASCII
  // read as '#'.
  std::string Text(int row, int col, int n) const;
  int Attr(int row, int col) const;

  bool IsErrorScreen() const;
  // The number after "Error Number: " on row 9, -1 when there is none.
  int ErrorNumber() const;
  // The 25 characters of row 11 from column 29.
  std::string Message() const { return Text(11, 29, 25); }
  // The menu, drawn afresh with item 1 highlighted.
  bool IsMenu() const;
  std::string Monitor() const;  // the status text after "Monitor: "
  std::string Printer() const;

  std::string Dump() const;  // the 25 rows, for failure messages

 private:
  std::vector<std::vector<char32_t>> rows_;  // 25 x 80
  std::vector<std::vector<int>> attrs_;
};

struct RunOptions {
  std::filesystem::path cwd;       // the package directory
  std::filesystem::path work;      // script and snapshot files go here
  std::string script;              // headless script text
  std::vector<std::string> tail;   // the command tail ("HD")
  std::vector<std::string> env;    // NAME=VALUE, added to (or replacing) the environment
  bool clean_env = false;          // only env, nothing inherited
  std::function<void()> in_child;  // runs in the child before exec
  std::filesystem::path binary;    // default: the binary under test
  std::vector<std::string> under;  // a program the binary runs under (strace ...), or none
  std::chrono::milliseconds deadline = std::chrono::seconds(120);  // then it is killed
};

struct RunResult {
  pid_t pid = -1;
  int status = -1;  // exit status, 128 + signal number when killed
  bool timed_out = false;
  std::chrono::nanoseconds cpu{0};  // its time on the CPU
  std::string out, err;
  std::optional<Screen> screen;  // the --snapshot at the end
  std::string Describe() const;  // how it ended, stderr and the screen
  std::string description;       // the child's own
};

// A run started and not yet waited for.
class QuillonRun {
 public:
  explicit QuillonRun(RunOptions options);
  pid_t pid() const { return child_->pid(); }
  bool Running() { return child_->Running(); }
  // Waits for its end (killed at the deadline) and collects its result.
  RunResult Finish();

 private:
  RunOptions options_;
  std::unique_ptr<test::Child> child_;
};

// Runs the binary headless to its end.
RunResult RunQuillon(const RunOptions& options);

// A FIFO for a "snapshot" event that holds the program still: its buffer is
// smaller than a screen, so the program waits inside the write of the
// screen until the screen is read out.
class ScreenFifo {
 public:
  explicit ScreenFifo(std::filesystem::path path);
  ~ScreenFifo();
  ScreenFifo(const ScreenFifo&) = delete;
  ScreenFifo& operator=(const ScreenFifo&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Waits (up to two minutes) until the program pid is held in its write.
  bool WaitHeld(pid_t pid, std::string& why);
  // Reads the whole screen out, which lets the program go on.
  bool Drain(std::string& screen, std::string& why);

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  int capacity_ = 0;
};

// The texts of the error screen's row 11.
inline constexpr const char* kDiskFullText = "      DISK is FULL!      ";
inline constexpr const char* kWriteProtectedText = "Disk is WRITE-PROTECTED! ";
inline constexpr const char* kTooManyFilesText = " TOO MANY Files on Disk! ";
inline constexpr const char* kNotFoundText = "  Needed FILE not Found! ";
inline constexpr const char* kOverflowText = "   TEXT FILE TOO LONG!   ";
inline constexpr const char* kDeviceText = "  DEVICE - Check System  ";  // 23 and two blanks
inline constexpr const char* kNoText = "                         ";

// A floppy-edition DISK.INF with monitor code 0 and printer code 0.
inline constexpr std::string_view kFloppyDiskInf = "QUILLON 5\r\nabc\r\n 0 \r\n 0 \r\n";
// The same after choosing monitor code 1; and its HARDDISK.INF.
inline constexpr std::string_view kFloppyDiskInfMonitor1 = "QUILLON 5\r\nabc\r\n 1 \r\n 0 \r\n";
inline constexpr std::string_view kHardDiskInfMonitor1 = "QUILLON\r\nabc\r\n 1 \r\n 0 \r\n";

// Script: change the monitor type to 2 (EGA or VGA), write the screen that
// follows to error_path, then press ESC (which ends an error screen and is
// ignored by the menu).
std::string ChangeMonitorScript(const std::filesystem::path& error_path);

}  // namespace quillon::faults
