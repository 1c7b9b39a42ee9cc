#include "frontends/common/signal_guard.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

namespace quillon::frontends {

namespace {

constexpr int kTerminateSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP};
constexpr int kNoteSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};
// The other signals whose default is to end the process (the real-time
// signals too): they restore the terminal first, then end it as they would
// have.
constexpr int kFatalSignals[] = {SIGUSR1, SIGUSR2,   SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                                 SIGPIPE, SIGSTKFLT, SIGIO,   SIGPWR,    SIGSYS};

// Calls f for every signal of kFatalSignals and the real-time ones.
template <class F>
void ForFatalSignals(F f) {
  for (int sig : kFatalSignals) f(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig);
}

// Lock-free atomics, so a handler and Take() never lose a signal between
// them.
std::atomic<int> g_terminate{0};
std::atomic<int> g_suspend{0};
std::atomic<int> g_resumed{0};
std::atomic<int> g_resized{0};
// The terminating signal that a Take() handed on: the run ends by it.
std::atomic<int> g_ending{0};
static_assert(std::atomic<int>::is_always_lock_free);
int g_pipe[2] = {-1, -1};
bool g_guarded = false;

// The crash restore, read by the handler: set only while no signal can
// use it half-written (the front end is single-threaded and changes it
// between its own calls; a crash in the middle would find the flag off).
volatile sig_atomic_t g_restore_armed = 0;
int g_restore_fd = -1;
termios g_restore_modes{};
char g_restore_bytes[512];
std::size_t g_restore_length = 0;

struct sigaction g_old[NSIG];

// The terminal whose foreground decides whether it may still be written to,
// and the program's own descriptor on it that goes quiet when a signal ends
// the run from the background; -1: none.
volatile sig_atomic_t g_tty_fd = -1;
volatile sig_atomic_t g_quiet_fd = -1;
std::atomic<int> g_silenced{0};
volatile sig_atomic_t g_job_signals_changed = 0;

// Whether another process group has the terminal, of which this process
// is in the background (async-signal-safe). A terminal that is not the
// controlling one (or no longer is: it has gone) has no background: nothing
// there stops the process.
bool InBackground(int fd) {
  const pid_t foreground = fd >= 0 ? tcgetpgrp(fd) : -1;
  return foreground > 0 && foreground != getpgrp();
}

// From the background, a run that is ending writes nothing more to the
// terminal (another job has it, with its own modes and screen) and never
// stops for it again: the output and mode calls on the quiet descriptor go
// to /dev/null, and SIGTTOU and SIGTTIN are ignored (only async-signal-safe
// calls here).
void SilenceFromBackground() {
  if (!InBackground(g_tty_fd) || g_silenced.load() != 0) return;
  g_silenced.store(1);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGTTOU, &ignore, nullptr);
  sigaction(SIGTTIN, &ignore, nullptr);
  g_job_signals_changed = 1;
  const int quiet = g_quiet_fd;
  if (quiet < 0) return;
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) return;
  dup3(null_fd, quiet, O_CLOEXEC);
  close(null_fd);
}

void Wake() {
  if (g_pipe[1] < 0) return;
  const int saved = errno;
  const char b = 1;
  [[maybe_unused]] const ssize_t n = write(g_pipe[1], &b, 1);
  errno = saved;
}

void OnNote(int sig) {
  if (sig == SIGTSTP) g_suspend.store(1);
  if (sig == SIGCONT) g_resumed.store(1);
  if (sig == SIGWINCH) g_resized.store(1);
  Wake();
}

void OnTerminate(int sig) {
  const int saved = errno;
  int none = 0;
  g_terminate.compare_exchange_strong(none, sig);
  SilenceFromBackground();
  errno = saved;
  Wake();
}

void RestoreTerminalNow() {
  if (!g_restore_armed) return;
  g_restore_armed = 0;
  // From the background the terminal is another job's: nothing to put back,
  // and a write or a mode change there would stop the process here.
  if (InBackground(g_restore_fd)) return;
  std::size_t done = 0;
  while (done < g_restore_length) {
    const ssize_t n = write(g_restore_fd, g_restore_bytes + done, g_restore_length - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  tcsetattr(g_restore_fd, TCSADRAIN, &g_restore_modes);
}

void OnCrash(int sig, siginfo_t* info, void*) {
  RestoreTerminalNow();
  // Whoever handled the signal before (the default, a sanitizer) gets it
  // again: a fault recurs when the instruction is run again on return; a
  // signal that was sent is sent once more.
  sigaction(sig, &g_old[sig], nullptr);
  if (info == nullptr || info->si_code <= 0 || sig == SIGABRT || sig == SIGQUIT) raise(sig);
}

void OnFatal(int sig) {
  RestoreTerminalNow();
  sigaction(sig, &g_old[sig], nullptr);
  raise(sig);  // not blocked in its handler (SA_NODEFER): ends the process here
}

void Install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, &g_old[sig]);
}

}  // namespace

SignalGuard::SignalGuard(Signals signals) : signals_(signals) {
  if (g_guarded) throw std::logic_error("one signal guard at a time");
  if (signals_ == Signals::kTerminal && pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
    throw std::runtime_error("pipe2 failed");
  g_guarded = true;
  g_silenced.store(0);
  sigaction(SIGTTOU, nullptr, &g_old[SIGTTOU]);
  sigaction(SIGTTIN, nullptr, &g_old[SIGTTIN]);
  g_terminate.store(0);
  g_suspend.store(0);
  g_resumed.store(0);
  g_resized.store(0);
  if (signals_ == Signals::kTerminate) {
    for (int sig : kTerminateSignals) Install(sig, OnTerminate, 0);
    return;
  }
  // A call that SIGINT, SIGTERM or SIGHUP interrupts is not restarted: a
  // wait that would go on (for a lock, say) comes back, and the run ends.
  for (int sig : kTerminateSignals) Install(sig, OnTerminate, 0);
  for (int sig : kNoteSignals) Install(sig, OnNote, SA_RESTART);
  ForFatalSignals([](int sig) {
    struct sigaction old {};
    // One that is ignored (or taken by someone else) stays so.
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) return;
    Install(sig, OnFatal, SA_NODEFER);
  });
  for (int sig : kCrashSignals) {
    struct sigaction sa {};
    sa.sa_sigaction = OnCrash;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigaction(sig, &sa, &g_old[sig]);
  }
}

SignalGuard::~SignalGuard() {
  ClearCrashRestore();
  g_tty_fd = -1;
  g_quiet_fd = -1;
  if (g_job_signals_changed) {
    sigaction(SIGTTOU, &g_old[SIGTTOU], nullptr);
    sigaction(SIGTTIN, &g_old[SIGTTIN], nullptr);
    g_job_signals_changed = 0;
  }
  for (int sig : kTerminateSignals) sigaction(sig, &g_old[sig], nullptr);
  if (signals_ == Signals::kTerminal) {
    for (int sig : kNoteSignals) sigaction(sig, &g_old[sig], nullptr);
    for (int sig : kCrashSignals) sigaction(sig, &g_old[sig], nullptr);
    ForFatalSignals([](int sig) {
      struct sigaction now {};
      if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler == OnFatal)
        sigaction(sig, &g_old[sig], nullptr);
    });
    close(g_pipe[0]);
    close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
  }
  g_guarded = false;
}

int SignalGuard::wake_fd() const {
  return g_pipe[0];
}

SignalGuard::Pending SignalGuard::Take() {
  char buffer[64];
  while (g_pipe[0] >= 0 && read(g_pipe[0], buffer, sizeof buffer) > 0) {
  }
  Pending p;
  p.terminate = g_terminate.exchange(0);
  // On the terminal the run is a job of its shell, which is told how it
  // ended by the signal itself; a window's run exits with 128 + N.
  if (p.terminate != 0 && signals_ == Signals::kTerminal) g_ending.store(p.terminate);
  p.suspend = g_suspend.exchange(0) != 0;
  p.resumed = g_resumed.exchange(0) != 0;
  p.resized = g_resized.exchange(0) != 0;
  return p;
}

void SignalGuard::ForgetResume() {
  g_resumed.store(0);
}

void SignalGuard::SetCrashRestore(int tty_fd, const termios& saved, const std::string& bytes) {
  g_restore_armed = 0;
  g_restore_fd = tty_fd;
  g_restore_modes = saved;
  g_restore_length = std::min(bytes.size(), sizeof g_restore_bytes);
  std::memcpy(g_restore_bytes, bytes.data(), g_restore_length);
  g_restore_armed = 1;
}

void SignalGuard::ClearCrashRestore() {
  g_restore_armed = 0;
}

void SignalGuard::WatchForeground(int tty_fd, int quiet_fd) {
  g_tty_fd = tty_fd;
  g_quiet_fd = quiet_fd;
}

bool SignalGuard::Silenced() const {
  return g_silenced.load() != 0;
}

int EndingSignal() {
  return g_ending.load();
}

}  // namespace quillon::frontends
