/*
 * Starts a program on a pseudo-terminal and plays the user's side of it. ReadSome takes the output
 * from the non-blocking master side, keeps it in received_ and passes it to the screen or to the
 * caller's sink; the waits call it through WaitUntil's step or Drain. Keys, and what the screen
 * hands back, go out through Send. Under job control a small shell sits between the test and the
 * program: one pipe brings the program's pid and then a byte for each stop, another takes the byte
 * that continues it.
 */
#include "pty.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace quillon::test {

std::size_t ReadWhileComing(int master, const std::function<void(std::string_view)>& sink) {
  std::size_t total = 0;
  char buffer[8192];
  pollfd p{master, POLLIN, 0};
  // The 30 ms start again after each piece, so a program that keeps writing keeps this going.
  while (poll(&p, 1, 30) > 0) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    // On Linux the master gives a read error, not an end of file, once the last slave descriptor
    // is closed; both end the loop.
    if (n <= 0) break;
    total += static_cast<std::size_t>(n);
    sink(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  return total;
}

using Clock = std::chrono::steady_clock;

termios OpenUtf8Pty(int rows, int cols, int& master, int& slave) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty");
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  // ReadSome reads until a read fails; on a blocking master that last read would hang.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  termios modes{};
  tcgetattr(slave, &modes);
  modes.c_iflag |= IUTF8;
  tcsetattr(slave, TCSANOW, &modes);
  // Read back because tcsetattr succeeds when it could make just some of the changes;
  // TerminalRestored compares with what the terminal really took.
  tcgetattr(slave, &modes);
  return modes;
}

namespace {

// The shell of a job-control run (in the child, on the terminal as its
// standard streams): the program runs as a job in its own process group,
// in the foreground; a stop gives the terminal back to the shell until the
// test says to continue.
int JobShell(ChildOptions program, int report, int control) {
  // After a stop the shell takes the terminal back from a background group, and SIGTTOU would stop
  // it there.
  signal(SIGTTOU, SIG_IGN);
  program.in = program.out = program.err = Stream::Inherit();
  // Runs in the job before the program. The job is in a background group until tcsetpgrp, so it
  // needs the ignored SIGTTOU it inherited; the default is put back after that, since an ignored
  // signal stays ignored across exec.
  program.in_child = [] {
    setpgid(0, 0);
    tcsetpgrp(0, getpid());  // before the program can touch the modes
    signal(SIGTTOU, SIG_DFL);
  };
  Child job(std::move(program));
  // Parent and child both set the group and the foreground, as either may run first; the later
  // call changes nothing.
  setpgid(job.pid(), job.pid());
  tcsetpgrp(0, job.pid());
  const pid_t job_pid = job.pid();
  // The pid must be the first thing in the pipe: the constructor reads it before any stop byte.
  [[maybe_unused]] ssize_t n = write(report, &job_pid, sizeof job_pid);
  for (;;) {
    int status = 0;
    if (waitpid(job_pid, &status, WUNTRACED) != job_pid) _exit(125);
    if (WIFSTOPPED(status)) {
      tcsetpgrp(0, getpgrp());
      n = write(report, "S", 1);
      char go = 0;
      if (read(control, &go, 1) != 1) _exit(125);
      // The terminal goes back before SIGCONT, or the program could wake in the background and be
      // stopped again on touching it. The negative pid continues the job's whole group.
      tcsetpgrp(0, job_pid);
      kill(-job_pid, SIGCONT);
      continue;
    }
    // The shell ends as its job did, so child_ has the program's status: exit 3 gives 3, a kill by
    // signal 9 gives 137.
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }
}

}  // namespace

PtyProcess::PtyProcess(const Options& options)
    : args_(options.args),
      output_(options.output),
      screen_(options.rows, options.cols, [this](std::string_view s) { Send(s); }) {
  initial_modes_ = OpenUtf8Pty(options.rows, options.cols, master_, slave_);

  ChildOptions program;
  program.argv = options.args;
  program.cwd = options.cwd;
  program.env = {"TERM=" + options.term, "LINES",         "COLUMNS", "DISPLAY",
                 "WAYLAND_DISPLAY",      "LC_ALL=C.UTF-8"};
  program.env.insert(program.env.end(), options.env.begin(), options.env.end());

  // o starts the process that gets the terminal; program stays without the streams and the
  // session, for JobShell to start the job from.
  ChildOptions o = program;
  o.in = o.out = o.err = Stream::Fd(slave_);
  const bool controlling = options.controlling;
  o.in_child = [controlling] {
    // TIOCSCTTY wants a session leader without a terminal, so setsid comes first.
    setsid();
    if (controlling) ioctl(0, TIOCSCTTY, 0);
  };
  int report[2] = {-1, -1}, control[2] = {-1, -1};
  if (options.job_control) {
    if (pipe2(report, O_CLOEXEC) != 0 || pipe2(control, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe2");
    o.keep_fds = {report[1], control[0]};
    o.body = [program, report, control] { return JobShell(program, report[1], control[0]); };
  }
  child_ = std::make_unique<Child>(std::move(o));
  program_pid_ = child_->pid();
  if (options.job_control) {
    // With this copy of the write end open, the read below would wait forever if the shell died
    // before reporting.
    close(report[1]);
    close(control[0]);
    report_fd_ = report[0];
    control_fd_ = control[1];
    if (read(report_fd_, &program_pid_, sizeof program_pid_) != sizeof program_pid_) {
      throw std::runtime_error("the job did not start");
    }
    // The pid was worth blocking for; from here WaitForStop looks again and again and must not
    // hang on an empty pipe.
    fcntl(report_fd_, F_SETFL, fcntl(report_fd_, F_GETFL) | O_NONBLOCK);
  }
}

::testing::AssertionResult PtyProcess::WaitForStop(std::chrono::milliseconds deadline) {
  return WaitUntil(
      [&] {
        char c = 0;
        // Takes the byte out of the pipe, so one stop satisfies one wait.
        return report_fd_ >= 0 && read(report_fd_, &c, 1) == 1 && c == 'S';
      },
      deadline, "the program to stop");
}

void PtyProcess::Continue() {
  // A byte sent before a stop stays in the pipe and lets the next stop go on at once.
  if (control_fd_ >= 0) [[maybe_unused]]
    ssize_t n = write(control_fd_, "C", 1);
}

PtyProcess::~PtyProcess() {
  // Under job control child_ is the shell, and killing that alone would leave the program running.
  if (child_ && child_->Running() && program_pid_ != child_->pid()) kill(program_pid_, SIGKILL);
  child_.reset();  // kills and reaps what still runs
  if (report_fd_ >= 0) close(report_fd_);
  if (control_fd_ >= 0) close(control_fd_);
  if (master_ >= 0) close(master_);
  close(slave_);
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
    const std::string_view out(buffer, static_cast<std::size_t>(n));
    received_.append(out);
    if (output_) {
      output_(out);
    } else {
      screen_.Feed(out);
    }
    any = true;
  }
  return any;
}

::testing::AssertionResult PtyProcess::WaitUntil(const std::function<bool()>& done,
                                                 std::chrono::milliseconds deadline,
                                                 std::string_view what) {
  WaitOptions w;
  w.poll = 50ms;
  // Reading between the looks at done() moves the screen on and keeps the program from blocking on
  // a full terminal buffer.
  w.step = [this](std::chrono::milliseconds t) {
    ReadSome(t);
    child_->Running();
  };
  w.describe = [this] { return Describe(); };
  return test::WaitUntil(done, deadline, what, w);
}

::testing::AssertionResult PtyProcess::WaitForText(int row, int col, std::string_view text,
                                                   std::chrono::milliseconds deadline) {
  // The text's length in cells: count the UTF-8 lead bytes.
  int cells = 0;
  // "é" is C3 A9: C3 counts and A9 does not, which makes one cell.
  for (unsigned char c : text) cells += (c & 0xC0) != 0x80;
  return WaitUntil([&] { return screen_.Text(row, col, cells) == text; }, deadline,
                   "\"" + std::string(text) + "\" at row " + std::to_string(row) + ", column " +
                       std::to_string(col));
}

::testing::AssertionResult PtyProcess::WaitIdle(std::chrono::milliseconds deadline) {
  const auto queued = [](int fd) {
    int n = 0;
    // A failed question gives -1, so it is not taken for an empty queue.
    return ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
  };
  const auto woken = [this] { return ProcStatus(program_pid_, "voluntary_ctxt_switches"); };
  // Idle twice, with a wake-up of the program between (it wakes at least
  // once a timer tick): what was typed before the first look has had that
  // long to reach the terminal's input queue, where the program takes it.
  std::optional<long> first;
  return WaitUntil(
      [&] {
        Drain();
        const long before = woken();
        // The slave's queue holds typed bytes not yet read, the master's holds output not yet
        // drained. The poll check on both sides and the unchanged count show that the program
        // slept through the looks between.
        const bool idle = WaitingInPoll(program_pid_) && queued(slave_) == 0 &&
                          (master_ < 0 || queued(master_) == 0) && WaitingInPoll(program_pid_) &&
                          woken() == before;
        if (!idle) {
          first.reset();
          return false;
        }
        if (!first) {
          first = before;
          return false;
        }
        // With 41 wake-ups at the first idle look, another look at 41 is not enough; 42 is. A busy
        // look in between starts this over.
        return before > *first;
      },
      deadline, "the program to be idle, waiting for input with nothing left to draw");
}

void PtyProcess::Drain() {
  while (ReadSome(std::chrono::milliseconds(0))) {
  }
}

void PtyProcess::WaitQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  while (Clock::now() < end && ReadSome(quiet)) {
  }
}

std::optional<int> PtyProcess::WaitForExit(std::chrono::milliseconds deadline) {
  WaitUntil([&] { return !child_->Running(); }, deadline, "the program to end");
  if (child_->Running()) return std::nullopt;
  // The last output can still be in the terminal when the program has ended.
  Drain();
  return child_->status()->Status();
}

void PtyProcess::Send(std::string_view bytes) {
  if (master_ < 0) return;
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A non-blocking write may take part of the bytes or none; done marks how far it got, and poll
    // waits for room.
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
  // ReadSome, Send and WaitIdle take -1 as hung up.
  master_ = -1;
}

void PtyProcess::Signal(int sig) {
  // Not after the end, when the pid could belong to another process.
  if (child_->Running()) kill(program_pid_, sig);
}

void PtyProcess::Resize(int rows, int cols) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  // The screen changes first, because TIOCSWINSZ sends SIGWINCH and the redraw is meant for the
  // new size.
  screen_.Resize(rows, cols);
  ioctl(master_, TIOCSWINSZ, &ws);
}

termios PtyProcess::Modes() const {
  termios t{};
  tcgetattr(slave_, &t);
  return t;
}

::testing::AssertionResult PtyProcess::TerminalRestored() {
  // Gathers every difference, so one failure shows them all.
  std::string wrong;
  if (screen_.alt_screen()) wrong += "still on the alternate screen\n";
  if (!screen_.cursor_visible()) wrong += "cursor left hidden\n";
  if (screen_.mouse_mode() != VTERM_PROP_MOUSE_NONE) wrong += "mouse reporting left on\n";
  const termios now = Modes(), before = initial_modes_;
  const auto flags = [&](const char* name, tcflag_t a, tcflag_t b) {
    if (a != b)
      wrong += std::string(name) + " " + std::to_string(a) + ", was " + std::to_string(b) + "\n";
  };
  flags("c_iflag", now.c_iflag, before.c_iflag);
  flags("c_oflag", now.c_oflag, before.c_oflag);
  flags("c_cflag", now.c_cflag, before.c_cflag);
  flags("c_lflag", now.c_lflag, before.c_lflag);
  for (int i = 0; i < NCCS; ++i) {
    if (now.c_cc[i] != before.c_cc[i])
      wrong += "c_cc[" + std::to_string(i) + "] " + std::to_string(now.c_cc[i]) + ", was " +
               std::to_string(before.c_cc[i]) + "\n";
  }
  if (wrong.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the terminal was not restored:\n" << wrong << Describe();
}

std::string PtyProcess::Describe() {
  std::string s = "on a pty:";
  for (const std::string& a : args_) s += " " + a;
  s += "\n  ";
  s += child_->Running() ? "still running" : child_->status()->Describe();
  s += "\n  the last screen:\n" + screen_.Dump();
  return s;
}

}  // namespace quillon::test
