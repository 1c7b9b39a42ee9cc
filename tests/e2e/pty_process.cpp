#include "pty_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace quillon::e2e {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

ScratchCopy::ScratchCopy(const fs::path& from) {
  // mkdtemp writes the final name over the X's, so the string must be writable and holds the real
  // path afterwards.
  std::string tmpl = (fs::temp_directory_path() / "quillon-e2e-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
  fs::copy(from, path_, fs::copy_options::recursive);
}

ScratchCopy::~ScratchCopy() {
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

termios OpenUtf8Pty(int rows, int cols, int& master, int& slave) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty");
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  // ReadSome reads until nothing is left and Send polls when the terminal is full; both need a
  // master that does not block.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  termios modes{};
  tcgetattr(slave, &modes);
  modes.c_iflag |= IUTF8;
  tcsetattr(slave, TCSANOW, &modes);
  // Read back, so the caller gets the modes as the kernel holds them, to compare with later ones.
  tcgetattr(slave, &modes);
  return modes;
}

PtyProcess::PtyProcess(const Options& options)
    : output_(options.output),
      screen_(options.rows, options.cols, [this](std::string_view s) { Send(s); }) {
  initial_modes_ = OpenUtf8Pty(options.rows, options.cols, master_, slave_);

  std::vector<char*> argv;
  for (const std::string& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int report[2] = {-1, -1}, control[2] = {-1, -1};
  if (options.job_control && (pipe2(report, O_CLOEXEC) != 0 || pipe2(control, O_CLOEXEC) != 0)) {
    throw std::runtime_error("pipe2");
  }
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    // Only a session leader can take a controlling terminal, so this comes before TIOCSCTTY.
    setsid();
    if (options.controlling) ioctl(slave_, TIOCSCTTY, 0);
    // A blocked signal stays blocked across exec, so the mask is emptied first.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const auto exec_program = [&] {
      dup2(slave_, 0);
      dup2(slave_, 1);
      dup2(slave_, 2);
      if (chdir(options.cwd.c_str()) != 0) _exit(126);
      setenv("TERM", options.term.c_str(), 1);
      unsetenv("LINES");
      unsetenv("COLUMNS");
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      setenv("LC_ALL", "C.UTF-8", 1);
      // Applied last, so a test can override the settings above. "DISPLAY=:987" sets, "DISPLAY="
      // sets an empty value, and a bare "DISPLAY" unsets.
      for (const std::string& e : options.env) {
        const auto eq = e.find('=');
        if (eq == std::string::npos) {
          unsetenv(e.c_str());
        } else {
          setenv(e.substr(0, eq).c_str(), e.c_str() + eq + 1, 1);
        }
      }
      execv(argv[0], argv.data());
      _exit(127);
    };
    if (!options.job_control) exec_program();
    // The shell: the program runs as a job in its own process group, in the
    // foreground; a stop gives the terminal back to the shell until the test
    // says to continue.
    signal(SIGTTOU, SIG_IGN);
    const pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      tcsetpgrp(slave_, getpid());  // before the program can touch the modes
      // An ignored signal stays ignored across exec, so the default returns once tcsetpgrp no
      // longer needs it ignored.
      signal(SIGTTOU, SIG_DFL);
      exec_program();
    }
    // Done here as well as in the job, so the group exists whichever process runs first.
    setpgid(job, job);
    tcsetpgrp(slave_, job);
    [[maybe_unused]] ssize_t n = write(report[1], &job, sizeof job);
    for (;;) {
      int status = 0;
      if (waitpid(job, &status, WUNTRACED) != job) _exit(125);
      if (WIFSTOPPED(status)) {
        // The order matters: the shell takes the terminal before it reports the stop, and the job
        // is in the foreground again before SIGCONT wakes it.
        tcsetpgrp(slave_, getpgrp());
        n = write(report[1], "S", 1);
        char go = 0;
        if (read(control[0], &go, 1) != 1) _exit(125);
        tcsetpgrp(slave_, job);
        kill(-job, SIGCONT);
        continue;
      }
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
  }
  program_pid_ = pid_;
  if (options.job_control) {
    // With this copy closed, the read below ends if the child dies before reporting, instead of
    // blocking.
    close(report[1]);
    close(control[0]);
    report_fd_ = report[0];
    control_fd_ = control[1];
    if (read(report_fd_, &program_pid_, sizeof program_pid_) != sizeof program_pid_) {
      throw std::runtime_error("the job did not start");
    }
    fcntl(report_fd_, F_SETFL, fcntl(report_fd_, F_GETFL) | O_NONBLOCK);
  }
}

// Each stop sends one "S" and a successful call consumes it, so the next call waits for a new
// stop.
bool PtyProcess::WaitForStop(std::chrono::milliseconds timeout) {
  return WaitUntil(
      [&] {
        char c = 0;
        return report_fd_ >= 0 && read(report_fd_, &c, 1) == 1 && c == 'S';
      },
      timeout);
}

void PtyProcess::Continue() {
  if (control_fd_ >= 0) [[maybe_unused]]
    ssize_t n = write(control_fd_, "C", 1);
}

PtyProcess::~PtyProcess() {
  if (!exited_ && pid_ > 0) {
    // Under job control pid_ is the shell, and killing it would leave the program running.
    if (program_pid_ != pid_) kill(program_pid_, SIGKILL);
    kill(pid_, SIGKILL);
    Reap(true);
  }
  if (report_fd_ >= 0) close(report_fd_);
  if (control_fd_ >= 0) close(control_fd_);
  if (master_ >= 0) close(master_);
  close(slave_);
}

void PtyProcess::Reap(bool block) {
  if (exited_ || pid_ <= 0) return;
  int status = 0;
  if (waitpid(pid_, &status, block ? 0 : WNOHANG) == pid_) {
    exited_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
}

bool PtyProcess::ReadSome(std::chrono::milliseconds timeout) {
  if (master_ < 0) {
    // Hung up: only the time passes.
    poll(nullptr, 0, static_cast<int>(timeout.count()));
    return false;
  }
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
  bool any = false;
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) break;
    bytes_ += static_cast<std::size_t>(n);
    const std::string_view out(buffer, static_cast<std::size_t>(n));
    received_.append(out);
    // With a callback the built-in screen is not fed; received_ gets the bytes either way.
    if (output_) {
      output_(out);
    } else {
      screen_.Feed(out);
    }
    any = true;
  }
  return any;
}

bool PtyProcess::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return done();
    // Short slices, because an exit or a reported stop does not wake a poll on the master. With no
    // output, 120 ms passes as about 50, 50 and 20.
    ReadSome(std::min(left, std::chrono::milliseconds(50)));
    Reap(false);
  }
}

bool PtyProcess::WaitForText(int row, int col, std::string_view text,
                             std::chrono::milliseconds timeout) {
  // The text's length in cells: count the UTF-8 lead bytes.
  int cells = 0;
  // "é" is C3 A9: C3 counts, A9 is a continuation byte and does not, giving one cell. This holds
  // for characters one cell wide.
  for (unsigned char c : text) cells += (c & 0xC0) != 0x80;
  return WaitUntil([&] { return screen_.Text(row, col, cells) == text; }, timeout);
}

void PtyProcess::WaitQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (Clock::now() < end && ReadSome(quiet)) {
  }
}

std::optional<int> PtyProcess::WaitForExit(std::chrono::milliseconds timeout) {
  WaitUntil(
      [&] {
        Reap(false);
        return exited_;
      },
      timeout);
  if (!exited_) return std::nullopt;
  // The last output may still lie in the terminal after the exit, so it is drained before the
  // status is returned.
  while (ReadSome(std::chrono::milliseconds(0))) {
  }
  return status_;
}

void PtyProcess::Send(std::string_view bytes) {
  if (master_ < 0) return;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else {
      pollfd p{master_, POLLOUT, 0};
      poll(&p, 1, 100);
    }
  }
}

void PtyProcess::HangUp() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

void PtyProcess::Signal(int sig) {
  // Once reaped, the process id may belong to another process, so nothing is sent.
  if (!exited_) kill(program_pid_, sig);
}

void PtyProcess::Resize(int rows, int cols) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  screen_.Resize(rows, cols);
  // A changed size makes the kernel send SIGWINCH to the foreground group; the emulator already
  // has the new size when the redraw is read.
  ioctl(master_, TIOCSWINSZ, &ws);
}

termios PtyProcess::Modes() const {
  termios t{};
  // slave_ stays open here after the program ends, so the modes it left behind can still be read.
  tcgetattr(slave_, &t);
  return t;
}

}  // namespace quillon::e2e
