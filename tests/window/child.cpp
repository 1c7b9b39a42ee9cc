/*
 * Starts a program with its output sent to files, and follows it until it ends. The constructor
 * prepares arguments, environment and paths, then forks; running() is where the exit status is
 * collected, and WaitExit and Describe rely on it. Once status_ is set the process has been reaped
 * and its pid may belong to another, so no later call waits for it or signals it.
 */
#include "child.hpp"

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace quillon::e2e {

namespace fs = std::filesystem;

// The condition is checked once more after the limit, so even a limit of zero tests it once.
bool PollUntil(const std::function<bool()>& cond, Clock::duration limit, Clock::duration poll) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(poll);
  }
  return cond();
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Child::Child(Launch launch) : launch_(std::move(launch)) {
  const fs::path base = launch_.cwd.empty() ? fs::current_path() : launch_.cwd;
  stdout_ = base / launch_.stdout_file;
  stderr_ = base / launch_.stderr_file;
  // Everything the child needs is made before the fork: between fork and
  // exec only system calls.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    // An inherited variable that the launch also sets is dropped, so the child sees one value for
    // it.
    for (const auto& [n, v] : launch_.env) replaced = replaced || n == name;
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [n, v] : launch_.env) env.push_back(n + "=" + v);
  std::vector<char*> envp, argv;
  // These pointers lead into the strings of env and launch_.argv, which must not change before the
  // exec.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (std::string& a : launch_.argv) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string cwd = launch_.cwd.string();
  const std::string out = stdout_.string(), err = stderr_.string();

  pid_ = fork();
  if (pid_ == 0) {
    if (launch_.detach) setsid();
    // Status 126 means the set-up failed before the exec, 127 that the exec itself failed.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    const int in = open("/dev/null", O_RDONLY);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0) _exit(126);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    execvpe(argv[0], argv.data(), envp.data());
    const char* why = strerror(errno);
    if (write(2, why, strlen(why)) < 0) {
    }
    // _exit skips the exit handlers and the flushing of stdio buffers copied from the parent.
    _exit(127);
  }
}

Child::~Child() {
  // A child still unreaped and not released is killed, then waited for so that no zombie stays.
  if (pid_ > 0 && !status_ && !released_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool Child::running() {
  if (status_ || pid_ <= 0) return false;
  int st = 0;
  if (waitpid(pid_, &st, WNOHANG) != pid_) return true;
  // Exit status 3 stays 3, while SIGKILL, signal 9, gives 137. killed_ tells that apart from a
  // plain exit with 137.
  status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  killed_ = WIFSIGNALED(st);
  return false;
}

std::optional<int> Child::WaitExit(Clock::duration limit) {
  // The result is empty when the child still runs at the limit.
  PollUntil([this] { return !running(); }, limit, std::chrono::milliseconds(10));
  return status_;
}

void Child::Signal(int sig) {
  if (pid_ > 0 && !status_) kill(pid_, sig);
}

std::string Child::Describe() {
  std::string s = launch_.argv.empty() ? "(nothing)" : launch_.argv[0];
  for (std::size_t i = 1; i < launch_.argv.size(); ++i) s += " " + launch_.argv[i];
  s += " (pid " + std::to_string(pid_) + ") ";
  // running() has to come first, since it brings status_ and killed_ up to date for the branches
  // below.
  if (running()) {
    s += "still runs";
  } else if (killed_) {
    s += "was killed by signal " + std::to_string(*status_ - 128);
  } else {
    s += "ended with status " + std::to_string(status_.value_or(-1));
  }
  const std::string err = Stderr();
  s += err.empty() ? "; its stderr is empty" : "; its stderr (" + stderr_.string() + "):\n" + err;
  return s;
}

}  // namespace quillon::e2e
