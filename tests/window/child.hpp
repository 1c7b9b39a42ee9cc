// A process of the window tests (the program, a terminal emulator, an X
// server, a window manager): started with its argv, environment and working
// directory, its standard output and error captured to files, waited for
// with a deadline, and killed with the object when it still runs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillon::e2e {

using Clock = std::chrono::steady_clock;

// Asks cond every poll until it holds or limit has passed; true when it held.
// The one way the window tests wait for something to happen.
bool PollUntil(const std::function<bool()>& cond, Clock::duration limit,
               Clock::duration poll = std::chrono::milliseconds(20));

// The whole file, or "" when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

struct Launch {
  // argv[0] is looked up in PATH when it holds no slash.
  std::vector<std::string> argv{};
  // Where it runs; the test's own directory when empty.
  std::filesystem::path cwd{};
  // Set (name, value) in its environment, over what the test has.
  std::vector<std::pair<std::string, std::string>> env{};
  // Its standard output and error go to these files (relative to cwd, or
  // absolute); standard input is /dev/null.
  std::filesystem::path stdout_file = "stdout.txt";
  std::filesystem::path stderr_file = "stderr.txt";
  // In a session of its own, out of the test's process group.
  bool detach = false;
};

class Child {
 public:
  explicit Child(Launch launch);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // False once it has ended (and then its status is known).
  bool running();
  // Its exit status (128 + N for signal N) once it ended within limit, else
  // nullopt.
  std::optional<int> WaitExit(Clock::duration limit);
  void Signal(int sig);
  // Whether it ended by a signal rather than by exiting.
  bool killed() const { return killed_; }
  std::string Stdout() const { return ReadFile(stdout_); }
  std::string Stderr() const { return ReadFile(stderr_); }
  // What a failure message says of it: the command, whether and how it
  // ended, and its standard error.
  std::string Describe();
  // Leaves it running when the object goes (the shared X server outlives
  // the program that started it).
  void Release() { released_ = true; }

 private:
  Launch launch_;
  std::filesystem::path stdout_, stderr_;
  pid_t pid_ = -1;
  std::optional<int> status_;
  bool killed_ = false;
  bool released_ = false;
};

}  // namespace quillon::e2e
