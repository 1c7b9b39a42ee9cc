#include "quillon_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace quillon::faults {

// --- Screens

namespace {

// Decodes UTF-8; a malformed byte becomes U+FFFD.
std::vector<char32_t> DecodeUtf8(std::string_view s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    char32_t c = len == 1 ? b : b & (0x7F >> len);
    for (int k = 1; k < len; ++k) c = c << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(c);
    i += len;
  }
  return out;
}

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

std::optional<Screen> Screen::Parse(std::string_view text) {
  const std::vector<std::string> lines = Lines(text);
  if (lines.size() < 26 || lines[0].rfind("mode ", 0) != 0) return std::nullopt;
  Screen s;
  for (int r = 1; r <= 25; ++r) {
    std::vector<char32_t> row = DecodeUtf8(lines[r]);
    if (row.size() != 80) return std::nullopt;
    s.rows_.push_back(std::move(row));
  }
  if (lines.size() >= 52 && lines[26] == "attributes:") {
    for (int r = 27; r < 52; ++r) {
      std::vector<int> a;
      for (std::size_t c = 0; c + 1 < lines[r].size(); c += 2)
        a.push_back(std::stoi(lines[r].substr(c, 2), nullptr, 16));
      s.attrs_.push_back(std::move(a));
    }
  }
  return s;
}

std::optional<Screen> Screen::Load(const std::filesystem::path& path) {
  if (!std::filesystem::exists(path)) return std::nullopt;
  return Parse(ReadFile(path));
}

std::string Screen::Text(int row, int col, int n) const {
  std::string s;
  for (int c = col; c < col + n && c <= 80; ++c) {
    const char32_t ch = rows_[row - 1][c - 1];
    s += ch < 0x80 ? static_cast<char>(ch) : '#';
  }
  return s;
}

int Screen::Attr(int row, int col) const {
  if (attrs_.size() < 25 || attrs_[row - 1].size() < static_cast<std::size_t>(col)) return -1;
  return attrs_[row - 1][col - 1];
}

bool Screen::IsErrorScreen() const {
  return Text(9, 20, 14) == "Error Number: " && Text(19, 20, 22) == "Press RETURN to go on:";
}

int Screen::ErrorNumber() const {
  if (Text(9, 20, 14) != "Error Number: ") return -1;
  const std::string n = Text(9, 34, 8);
  return std::atoi(n.c_str());
}

bool Screen::IsMenu() const {
  return Text(10, 30, 19) == " 1 - Vellomir Drill" && Text(15, 30, 16) == " 6 - EXIT to DOS" &&
         Text(19, 20, 44) == "Use arrow keys to move bar then press ENTER," &&
         Attr(10, 35) == 0x70 && Attr(11, 35) == 0x0F;
}

std::string Screen::Monitor() const {
  return Text(7, 5, 9) == "Monitor: " ? Trimmed(Text(7, 14, 30)) : "?";
}

std::string Screen::Printer() const {
  return Text(8, 5, 9) == "Printer: " ? Trimmed(Text(8, 14, 30)) : "?";
}

std::string Screen::Dump() const {
  std::string s;
  for (int r = 1; r <= 25; ++r) s += Text(r, 1, 80) + "\n";
  return s;
}

// --- Files

void WriteFile(const std::filesystem::path& path, std::string_view bytes, int mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) throw std::runtime_error("cannot create " + path.string());
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      ::close(fd);
      throw std::runtime_error("cannot write " + path.string());
    }
    done += static_cast<std::size_t>(n);
  }
  ::fchmod(fd, static_cast<mode_t>(mode));
  ::close(fd);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::set<std::string> Listing(const std::filesystem::path& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    names.insert(e.path().filename().string());
  return names;
}

std::string ChangeMonitorScript(const std::filesystem::path& error_path) {
  return "key 4\nkey 2\nsnapshot " + error_path.string() + "\nkey ESC\n";
}

// --- Runs

std::string RunResult::Describe() const {
  std::string s = "status " + std::to_string(status) + (timed_out ? " (timed out)" : "") + "\n";
  if (!err.empty()) s += "stderr: " + err + "\n";
  s += screen ? screen->Dump() : "(no screen written)\n";
  return s;
}

namespace {

std::vector<std::string> Environment(const RunOptions& o) {
  std::map<std::string, std::string> vars;
  if (!o.clean_env) {
    for (char** e = environ; *e; ++e) {
      const std::string v = *e;
      vars[v.substr(0, v.find('='))] = v;
    }
  }
  for (const std::string& v : o.env) vars[v.substr(0, v.find('='))] = v;
  std::vector<std::string> out;
  for (auto& [name, v] : vars) out.push_back(v);
  return out;
}

[[noreturn]] void ChildFail(const char* what) {
  std::fprintf(stderr, "fault runner: %s: %s\n", what, std::strerror(errno));
  _exit(127);
}

}  // namespace

RunResult RunQuillon(const RunOptions& o) {
  const std::filesystem::path script = o.work / "run.script";
  const std::filesystem::path snapshot = o.work / "final.txt";
  WriteFile(script, o.script);
  std::filesystem::remove(snapshot);

  const std::string binary = o.binary.empty() ? std::string(QUILLON_BINARY) : o.binary.string();
  std::vector<std::string> args = {binary, "--display=headless", "--script=" + script.string(),
                                   "--snapshot=" + snapshot.string()};
  args.insert(args.end(), o.tail.begin(), o.tail.end());
  args.insert(args.begin(), o.under.begin(), o.under.end());
  std::vector<std::string> env = Environment(o);
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string out_path = (o.work / "stdout.txt").string();
  const std::string err_path = (o.work / "stderr.txt").string();

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || out < 0 || err < 0) ChildFail("opening standard files");
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // Standard input, output and error, nothing else.
    if (::syscall(SYS_close_range, 3U, ~0U, 0U) != 0) {
      for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    }
    if (::chdir(o.cwd.c_str()) != 0) ChildFail("chdir");
    if (o.in_child) o.in_child();
    ::alarm(o.timeout_s);  // a watchdog that survives the exec
    ::execve(argv[0], argv.data(), envp.data());
    ChildFail("execve");
  }
  if (!o.wait) {
    RunResult r;
    r.pid = pid;
    return r;
  }
  return Finish(o, pid);
}

RunResult Finish(const RunOptions& o, pid_t pid) {
  RunResult r;
  r.pid = pid;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    r.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    r.status = 128 + WTERMSIG(status);
    r.timed_out = WTERMSIG(status) == SIGALRM;
  }
  r.out = ReadFile(o.work / "stdout.txt");
  r.err = ReadFile(o.work / "stderr.txt");
  r.screen = Screen::Load(o.work / "final.txt");
  return r;
}

// --- Holding the program at a screen

ScreenFifo::ScreenFifo(std::filesystem::path path) : path_(std::move(path)) {
  if (::mkfifo(path_.c_str(), 0666) != 0) throw std::runtime_error("mkfifo " + path_.string());
  // Read and write: opening never blocks, and the FIFO stays one pipe, with
  // one buffer size, for every screen written to it.
  fd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error("opening " + path_.string());
  capacity_ = ::fcntl(fd_, F_SETPIPE_SZ, 4096);
  if (capacity_ <= 0) throw std::runtime_error("F_SETPIPE_SZ");
}

ScreenFifo::~ScreenFifo() {
  if (fd_ >= 0) ::close(fd_);
}

bool ScreenFifo::WaitHeld(pid_t pid, std::string& why) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (;;) {
    int queued = 0;
    ::ioctl(fd_, FIONREAD, &queued);
    if (queued >= capacity_) return true;  // full: the writer waits for us
    if (queued == 0) {
      pollfd p{fd_, POLLIN, 0};
      ::poll(&p, 1, 200);
    } else {
      ::sched_yield();  // the writer is filling it
    }
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid) {
      why = "the program ended before writing the screen";
      return false;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      why = "no screen came";
      return false;
    }
  }
}

bool ScreenFifo::Drain(std::string& screen, std::string& why) {
  // A text screen has 52 lines: the header, 25 rows, "attributes:", 25 rows.
  screen.clear();
  int lines = 0;
  char buffer[4096];
  while (lines < 52) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      for (ssize_t i = 0; i < n; ++i) lines += buffer[i] == '\n';
      screen.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) {
      why = "the screen stopped half-way";
      return false;
    }
  }
  return true;
}

}  // namespace quillon::faults
