/*
 * Starts a process with fork, arranges its streams, descriptors and directory between the fork and
 * the exec, and follows it to its end. Paths, argument arrays and environment are prepared before
 * the fork, so the new process only has to use its copy of them. Captured output goes to files in
 * a scratch directory, not to pipes, so a child that writes a lot cannot stall on a reader that is
 * waiting for it. Running and WaitForExit record the end through Reaped; once status_ is set, the
 * pid is no longer waited for or signalled, since the system may give it to another process.
 */
#include "child.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>

#include "files.hpp"

extern char** environ;

namespace quillon::test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string QuillonBinary() {
  return QUILLON_TEST_BINARY;
}

std::string UnsanitizedBinary() {
  return QUILLON_TEST_UNSANITIZED_BINARY;
}

std::string ExitStatus::Describe() const {
  std::string s = exited ? "exit status " + std::to_string(code)
                         : "killed by signal " + std::to_string(signal) + " (" +
                               (sigabbrev_np(signal) ? sigabbrev_np(signal) : "?") + ")";
  if (timed_out) s += ", after it timed out";
  return s;
}

namespace {

// Builds the entries in a map keyed by name, so a later entry replaces an earlier one. The
// options' changes come last and in order: "A=1" then "A=2" leaves A=2, and "A=1" then "A" leaves
// no A.
std::vector<std::string> Environment(const ChildOptions& o) {
  std::map<std::string, std::string> vars;
  if (!o.clean_env) {
    for (char** e = environ; *e; ++e) {
      const std::string v = *e;
      vars[v.substr(0, v.find('='))] = v;
    }
    // The tests of the default run without the screen-reader setting a
    // user may have in the environment; a test that wants it sets it.
    vars.erase("QUILLON_ACCESSIBLE");
  }
  for (const std::string& v : o.env) {
    const auto eq = v.find('=');
    if (eq == std::string::npos) {
      vars.erase(v);
    } else {
      // The map holds the complete "NAME=VALUE" text, ready for envp; "NAME=" sets an empty value
      // instead of removing the name.
      vars[v.substr(0, eq)] = v;
    }
  }
  std::vector<std::string> out;
  for (auto& [name, v] : vars) out.push_back(v);
  return out;
}

// Reports a failure of the child before its exec on the stream it has.
[[noreturn]] void ChildFail(const char* what) {
  // Saved first, because the calls that format the message may change errno.
  const int e = errno;
  char line[256];
  const int n = std::snprintf(line, sizeof line, "test child: %s: %s\n", what, std::strerror(e));
  if (n > 0) [[maybe_unused]]
    ssize_t w = ::write(2, line, static_cast<std::size_t>(n));
  // Leaves without the exit handlers and buffered output copied from the test process; 127 is also
  // the shell's code for a command it could not run.
  _exit(127);
}

// In the child: the descriptor for a stream, or -1 to leave it as it is.
int OpenStream(const Stream& s, const std::string& path, bool input) {
  switch (s.kind) {
    case Stream::Kind::kInherit:
      return -1;
    case Stream::Kind::kFd:
      return s.fd;
    case Stream::Kind::kNull:
      return ::open("/dev/null", input ? O_RDONLY : O_WRONLY);
    case Stream::Kind::kCapture:
      // There is nothing to capture from an input, so it reads as empty; an output goes on to the
      // file whose path the constructor chose.
      if (input) return ::open("/dev/null", O_RDONLY);
      [[fallthrough]];
    default:
      return input ? ::open(path.c_str(), O_RDONLY)
                   : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
}

// Walks the kept descriptors in ascending order and closes the gaps between them. With keep {7, 5}
// it closes 3 to 4, then 6, then 8 and up. The standard streams, below 3, are not touched.
void CloseOthers(std::vector<int> keep) {
  std::sort(keep.begin(), keep.end());
  unsigned from = 3;
  for (const int fd : keep) {
    if (fd < 3) continue;
    // Skips an empty gap: for neighbours, or the same descriptor listed twice, the range would end
    // before it starts.
    if (static_cast<unsigned>(fd) > from)
      ::syscall(SYS_close_range, from, static_cast<unsigned>(fd) - 1, 0U);
    ::fcntl(fd, F_SETFD, 0);  // and handed on across the exec
    from = static_cast<unsigned>(fd) + 1;
  }
  if (::syscall(SYS_close_range, from, ~0U, 0U) != 0) {
    for (int fd = static_cast<int>(from); fd < 1024; ++fd)
      if (!std::binary_search(keep.begin(), keep.end(), fd)) ::close(fd);
  }
}

}  // namespace

Child::Child(ChildOptions options) : options_(std::move(options)) {
  const ChildOptions& o = options_;
  if (o.argv.empty() && !o.body) throw std::runtime_error("a child needs a program or a body");
  // Only captured output and input text need the scratch directory; a captured input is just
  // /dev/null.
  const bool files = o.out.kind == Stream::Kind::kCapture || o.err.kind == Stream::Kind::kCapture ||
                     o.in.kind == Stream::Kind::kText;
  if (files) files_ = std::make_unique<ScratchDir>();
  std::string in_path, out_path, err_path;
  if (o.in.kind == Stream::Kind::kText) {
    in_path = (*files_ / "stdin").string();
    WriteFile(in_path, o.in.text);
  } else if (o.in.kind == Stream::Kind::kPath) {
    in_path = o.in.path.string();
  }
  // The scratch path is filled in whenever the directory exists, even if only another stream needs
  // it; OpenStream ignores it for kinds that open no file of their own.
  out_path = o.out.kind == Stream::Kind::kPath ? o.out.path.string()
             : files_                          ? (*files_ / "stdout").string()
                                               : "";
  err_path = o.err.kind == Stream::Kind::kPath ? o.err.path.string()
             : files_                          ? (*files_ / "stderr").string()
                                               : "";
  // argv and envp hold pointers into these strings, so neither vector may change once the pointers
  // are taken.
  std::vector<std::string> args = o.argv, env = Environment(o);
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid_ == 0) {
    // The signal mask survives an exec, so signals blocked in the test's thread would stay blocked
    // in the program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // All three are opened and checked before the first dup2, so a failure is still reported on
    // the standard error inherited from the test.
    const int in = OpenStream(o.in, in_path, true);
    const int out = OpenStream(o.out, out_path, false);
    const int err = OpenStream(o.err, err_path, false);
    if ((in < 0 && o.in.kind != Stream::Kind::kInherit) ||
        (out < 0 && o.out.kind != Stream::Kind::kInherit) ||
        (err < 0 && o.err.kind != Stream::Kind::kInherit))
      ChildFail("opening the standard streams");
    if (in >= 0) ::dup2(in, 0);
    if (out >= 0) ::dup2(out, 1);
    if (err >= 0) ::dup2(err, 2);
    // Has to follow the dup2 calls: the descriptors they copy from are usually among those closed
    // here.
    if (o.close_other_fds) CloseOthers(o.keep_fds);
    if (!o.cwd.empty() && ::chdir(o.cwd.c_str()) != 0) ChildFail("chdir");
    if (o.in_child) o.in_child();
    // Ends here so that the copy does not return into the test's code or run its destructors. Only
    // the low eight bits of the result reach the parent: 256 is seen as 0.
    if (o.body) _exit(o.body());
    // execvpe searches the PATH of the calling process, so a PATH set through the options reaches
    // the program but does not affect where it is found.
    if (o.search_path) {
      ::execvpe(argv[0], argv.data(), envp.data());
    } else {
      ::execve(argv[0], argv.data(), envp.data());
    }
    // Reached only when the exec failed, as a successful one does not return.
    ChildFail(argv[0]);
  }
  // Stays -1 where the system call fails; WaitForExit then checks at short intervals instead.
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
}

Child::~Child() {
  // Without a status the child has not been reaped, so the pid is still its own; the wait
  // afterwards leaves no zombie behind.
  if (!status_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int ws = 0;
    while (::waitpid(pid_, &ws, 0) < 0 && errno == EINTR) {
    }
  }
  if (pidfd_ >= 0) ::close(pidfd_);
}

void Child::Reaped(int ws, const struct rusage& usage) {
  ExitStatus s;
  s.exited = WIFEXITED(ws);
  s.code = s.exited ? WEXITSTATUS(ws) : -1;
  s.signal = WIFSIGNALED(ws) ? WTERMSIG(ws) : 0;
  // The two microsecond parts may add up to more than a second, which the duration carries over: 1
  // s 600000 us and 0 s 700000 us give 2.3 s.
  s.cpu = std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  status_ = s;
}

bool Child::Running() {
  if (status_) return false;
  int ws = 0;
  struct rusage usage {};
  // With WNOHANG the call returns 0 while the child runs, so only its own pid means there is a
  // status to record.
  if (::wait4(pid_, &ws, WNOHANG, &usage) == pid_) Reaped(ws, usage);
  return !status_;
}

// Checks the child before the clock, so one that has already ended keeps its own status even with
// a deadline of zero. The reference points into this Child and is valid only as long as it is.
const ExitStatus& Child::WaitForExit(std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  while (Running()) {
    // Cut to whole milliseconds, so less than one left counts as expired.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) {
      ::kill(pid_, SIGKILL);
      int ws = 0;
      struct rusage usage {};
      while (::wait4(pid_, &ws, 0, &usage) < 0 && errno == EINTR) {
      }
      Reaped(ws, usage);
      // Set after Reaped, which writes a fresh status. A child that ended by itself just before
      // the kill is marked too, with its real exit code.
      status_->timed_out = true;
      break;
    }
    // The poll wakes as soon as the child ends. Without a pidfd it sleeps 5 ms at most, and either
    // way the loop checks again and recomputes the time left.
    if (pidfd_ >= 0) {
      pollfd p{pidfd_, POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(left.count()));
    } else {
      ::poll(nullptr, 0, static_cast<int>(std::min<long>(left.count(), 5)));
    }
  }
  return *status_;
}

void Child::Signal(int sig) {
  // Running reaps a child that has ended, so a signal goes only to a pid not yet released.
  if (Running()) ::kill(pid_, sig);
}

namespace {
// What went into a file named for the output, where it is a plain file (not
// a device such as /dev/full, which reads without end).
std::string ReadOutputFile(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec) ? ReadFile(path) : "";
}
}  // namespace

std::string Child::out() const {
  if (options_.out.kind == Stream::Kind::kPath) return ReadOutputFile(options_.out.path);
  return files_ && options_.out.kind == Stream::Kind::kCapture ? ReadFile(*files_ / "stdout") : "";
}

std::string Child::err() const {
  if (options_.err.kind == Stream::Kind::kPath) return ReadOutputFile(options_.err.path);
  return files_ && options_.err.kind == Stream::Kind::kCapture ? ReadFile(*files_ / "stderr") : "";
}

std::string Child::Describe() const {
  std::string s = "child";
  for (const std::string& a : options_.argv) s += " " + a;
  if (options_.body) s += " (a function of the test's)";
  if (!options_.cwd.empty()) s += "\n  in " + options_.cwd.string();
  s += "\n  " + (status_ ? status_->Describe() : std::string("still running"));
  const std::string e = err();
  s += e.empty() ? "\n  stderr: (empty)\n" : "\n  stderr:\n" + e + (e.back() == '\n' ? "" : "\n");
  return s;
}

// Waits before reading, so the files hold all the child itself wrote. The time counts from the
// construction of the Child and includes preparing its files and environment.
ChildResult Child::Collect(std::chrono::milliseconds deadline) {
  ChildResult r;
  r.status = WaitForExit(deadline);
  r.seconds = std::chrono::duration<double>(Clock::now() - started_).count();
  r.out = out();
  r.err = err();
  r.description = Describe();
  return r;
}

ChildResult RunChild(ChildOptions options, std::chrono::milliseconds deadline) {
  // The temporary Child is destroyed on return; the result has its own copies of the status and
  // texts.
  return Child(std::move(options)).Collect(deadline);
}

ChildOptions CopyOfThisProcess(std::function<int()> body) {
  ChildOptions o;
  o.body = std::move(body);
  o.in = o.out = o.err = Stream::Inherit();
  // The body may use descriptors the test has open, which CloseOthers would take away.
  o.close_other_fds = false;
  return o;
}

ExitStatus RunInChild(const std::function<int()>& body, std::chrono::milliseconds deadline) {
  Child child(CopyOfThisProcess(body));
  return child.WaitForExit(deadline);
}

}  // namespace quillon::test
