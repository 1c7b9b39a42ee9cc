// A child process for the tests: the real binary (or any program, or a
// function of the test's) started with its arguments, environment changes,
// directory and standard streams, waited for with a deadline, and described
// for a failure message with what it wrote on standard error.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scratch_package.hpp"
#include "wait.hpp"

namespace quillon::test {

// The binary under test, and the same program without the sanitizers (in a
// sanitizer build; else the binary under test again).
std::string QuillonBinary();
std::string UnsanitizedBinary();

// Where one of the child's standard streams comes from or goes.
struct Stream {
  enum class Kind { kCapture, kNull, kPath, kFd, kInherit, kText };
  Kind kind = Kind::kCapture;
  std::filesystem::path path;
  int fd = -1;
  std::string text;

  // Output: into a file of the child's own (read with out() and err());
  // input: nothing (as /dev/null).
  static Stream Capture() { return {}; }
  static Stream Null() { return {Kind::kNull, {}, -1, {}}; }
  // Read from, or written to (created, truncated), this file.
  static Stream Path(std::filesystem::path p) { return {Kind::kPath, std::move(p), -1, {}}; }
  // This descriptor of the test's (a pty's side).
  static Stream Fd(int fd) { return {Kind::kFd, {}, fd, {}}; }
  static Stream Inherit() { return {Kind::kInherit, {}, -1, {}}; }
  // Input only: these bytes.
  static Stream Text(std::string bytes) { return {Kind::kText, {}, -1, std::move(bytes)}; }
};

struct ChildOptions {
  std::vector<std::string> argv;  // argv[0]: the program's path
  bool search_path = false;       // argv[0] searched in PATH (the tools)
  // Run this in the child and end with its result, instead of a program.
  std::function<int()> body;
  std::filesystem::path cwd;  // empty: the test's own
  // Changes to the environment: "NAME=VALUE" sets, "NAME" alone unsets.
  std::vector<std::string> env;
  bool clean_env = false;  // start from no environment at all
  Stream in = Stream::Null(), out = Stream::Capture(), err = Stream::Capture();
  // Close every other descriptor (keep_fds left open).
  bool close_other_fds = true;
  std::vector<int> keep_fds;
  // Runs in the child just before the exec (or the body): limits, ids.
  std::function<void()> in_child;
};

struct ExitStatus {
  bool exited = false;  // else killed by a signal
  int code = -1;        // exit code
  int signal = 0;       // the signal that ended it
  bool timed_out = false;
  std::chrono::nanoseconds cpu{0};  // its user and system time
  // The shell's way: the exit code, or 128 + the signal.
  int Status() const { return exited ? code : 128 + signal; }
  std::string Describe() const;
};

struct ChildResult;

class Child {
 public:
  // Starts the child; throws std::runtime_error when it cannot.
  explicit Child(ChildOptions options);
  // A child still running is killed (SIGKILL) and reaped.
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // Reaps the child if it has ended; true while it runs.
  bool Running();
  // Waits until it ends; after the deadline it is killed, and the status
  // says it timed out.
  const ExitStatus& WaitForExit(std::chrono::milliseconds deadline = kDeadline);
  const std::optional<ExitStatus>& status() const { return status_; }
  void Signal(int sig);

  // What it has written so far to a captured stream (Stream::Capture), or to
  // the plain file its stream names (Stream::Path).
  std::string out() const;
  std::string err() const;
  // For a failure message: the command, its status, its standard error.
  std::string Describe() const;
  // Waits for its end (as WaitForExit) and gathers what it left: status,
  // output and description.
  ChildResult Collect(std::chrono::milliseconds deadline = kDeadline);

 private:
  void Reaped(int wait_status, const struct rusage& usage);

  ChildOptions options_;
  std::unique_ptr<ScratchDir> files_;  // captured output, and input text
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  pid_t pid_ = -1;
  int pidfd_ = -1;  // readable once the child has ended
  std::optional<ExitStatus> status_;
};

// Runs the options' child to its end (deadline as WaitForExit).
struct ChildResult {
  ExitStatus status;
  std::string out, err;
  double seconds = 0;  // from start to end
  std::string description;
  int Status() const { return status.Status(); }
  const std::string& Describe() const { return description; }
};
ChildResult RunChild(ChildOptions options, std::chrono::milliseconds deadline = kDeadline);

// A child that runs body in a copy of this process (a test's objects are
// there as they were), with this process's standard streams and
// descriptors.
ChildOptions CopyOfThisProcess(std::function<int()> body);
// Runs such a child and returns how it ended.
ExitStatus RunInChild(const std::function<int()>& body,
                      std::chrono::milliseconds deadline = kDeadline);

}  // namespace quillon::test
