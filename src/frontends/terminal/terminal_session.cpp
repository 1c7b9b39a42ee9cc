#include "frontends/terminal/terminal_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "frontends/common/host_messages.hpp"
#include "frontends/terminal/curses_api.hpp"
#include "frontends/terminal/input_decoder.hpp"
#include "pc/exit_status.hpp"
#include "pc/frontend.hpp"

namespace quillon::terminal {

namespace {

constexpr int kEscDelayMs = 25;

// A stream on a close-on-exec copy of fd, or nullptr (and no copy left open).
std::FILE* StreamOnCopy(int fd, const char* mode) {
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return nullptr;
  std::FILE* f = fdopen(copy, mode);
  if (f == nullptr) close(copy);
  return f;
}

}  // namespace

TerminalSession::~TerminalSession() {
  Release();
  // Also where the terminal was opened but never taken.
  frontends::ReleaseHostMessages();
  if (screen_ != nullptr) delscreen(screen_);
  // Its descriptor is about to close (and its number to be free for reuse).
  if (signals_) signals_->WatchForeground(-1, -1);
  if (out_ != nullptr) std::fclose(out_);
  if (in_ != nullptr) std::fclose(in_);
  signals_.reset();
}

void TerminalSession::Open(const std::string& term) {
  frontends::HoldHostMessages(out_fd_);
  tty_fd_ = isatty(in_fd_) ? in_fd_ : out_fd_;
  tcgetattr(tty_fd_, &saved_modes_);
  // The handlers go in before ncurses starts, so that ncurses leaves these
  // signals to us.
  signals_ = std::make_unique<frontends::SignalGuard>(frontends::SignalGuard::Signals::kTerminal);
  out_ = StreamOnCopy(out_fd_, "w");
  in_ = StreamOnCopy(in_fd_, "r");
  // ncurses writes and sets the modes through out_: that is what goes quiet
  // when a signal ends the run from the background.
  signals_->WatchForeground(tty_fd_, out_ != nullptr ? fileno(out_) : -1);
  if (out_ != nullptr && in_ != nullptr) {
    screen_ = newterm(term.empty() ? nullptr : term.c_str(), out_, in_);
  }
  if (screen_ == nullptr) {
    frontends::ReleaseHostMessages();
    // Ended by a signal while ncurses started (stopped in the background,
    // say): that is the end, not the terminal.
    if (const int sig = signals_->Take().terminate; sig != 0)
      throw pc::BreakRequest{pc::exit_status::Signal(sig)};
    frontends::HostMessage("cannot use the terminal (type '" + term + "')");
    throw pc::BreakRequest{pc::exit_status::kUsage};
  }
  // Ended from the background while ncurses started (stopped there, say):
  // nothing of the terminal is the program's, nothing goes to it.
  if (signals_->Silenced()) {
    if (const int sig = signals_->Take().terminate; sig != 0)
      throw pc::BreakRequest{pc::exit_status::Signal(sig)};
  }
  set_term(screen_);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  // meta() is not called: it would switch the terminal to 8-bit meta keys
  // (Alt is asked to come as ESC and the key). ncurses takes all eight bits
  // of each byte anyway where the line has eight and keeps them.
  nodelay(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  set_escdelay(kEscDelayMs);
  // Bound even where terminfo names some of these sequences: the key is the
  // same, and it comes with its modifiers.
  for (const BoundKeySequence& k : BoundKeySequences()) {
    define_key(k.bytes.c_str(), static_cast<int>(k.code));
  }
  // Finish every update even while input waits; the next read takes it.
  typeahead(-1);
}

void TerminalSession::Take(ModeBytes modes) {
  modes_ = std::move(modes);
  active_ = true;
  signals_->SetCrashRestore(tty_fd_, saved_modes_, modes_.restore);
}

void TerminalSession::Release(const std::string& before_end) {
  if (!active_) return;
  active_ = false;
  if (mouse_on_) {
    WriteRaw(modes_.mouse_off);
    mouse_on_ = false;
  }
  if (meta_on_) {
    WriteRaw(modes_.meta_off);
    meta_on_ = false;
  }
  WriteRaw(before_end);
  endwin();
  if (signals_) signals_->ClearCrashRestore();
  frontends::ReleaseHostMessages();
}

bool TerminalSession::Reacquire() {
  if (active_ || screen_ == nullptr) return false;
  frontends::HoldHostMessages(out_fd_);
  active_ = true;
  signals_->SetCrashRestore(tty_fd_, saved_modes_, modes_.restore);
  return true;
}

void TerminalSession::Resume() {
  // The first refresh after endwin puts the terminal back into the
  // program's modes.
  wnoutrefresh(stdscr);
  doupdate();
  // endwin switched the keypad back to its normal form; ask again now, so
  // that the request reaches the terminal before the repaint does and keys
  // typed at the repainted screen come in the form asked for.
  keypad(stdscr, TRUE);
  EnableModes();
}

void TerminalSession::EnableModes() {
  if (!active_) return;
  if (!meta_on_ && !modes_.meta_on.empty()) {
    WriteRaw(modes_.meta_on);
    meta_on_ = true;
  }
  if (modes_.mouse_on.empty() || mouse_on_) return;
  WriteRaw(modes_.mouse_on);
  mouse_on_ = true;
}

frontends::SignalGuard::Pending TerminalSession::TakeSignals() {
  if (!signals_) return {};
  return signals_->Take();
}

void TerminalSession::ModesLost() {
  reset_prog_mode();
  mouse_on_ = false;
  meta_on_ = false;
}

void TerminalSession::StopHere() {
  Release();
  struct sigaction dfl = {};
  struct sigaction old = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &old);
  sigset_t tstp, before;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, &before);
  raise(SIGTSTP);  // stops here until continued
  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(SIGTSTP, &old, nullptr);
  signals_->ForgetResume();
}

TerminalSession::Wake TerminalSession::Block(int timeout_ms) {
  pollfd fds[2] = {{signals_->wake_fd(), POLLIN, 0}, {in_fd_, POLLIN, 0}};
  const int n = poll(fds, active_ ? 2 : 1, timeout_ms);
  if (n <= 0 || !active_) return Wake::kNone;
  // The terminal has gone (whatever input it left unread means nothing
  // now): the end a hang-up signal brings.
  if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) return Wake::kHangup;
  if (!(fds[1].revents & POLLIN)) return Wake::kNone;
  // Ready, yet nothing to read: the input has ended or fails (a read there
  // returns at once, so this would spin). A few in a row rule out a byte
  // taken between the poll and this look.
  int waiting = 0;
  if (ioctl(in_fd_, FIONREAD, &waiting) != 0 || waiting == 0) {
    if (++empty_polls_ >= 3) return Wake::kHangup;
  } else {
    empty_polls_ = 0;
  }
  return Wake::kInput;
}

void TerminalSession::WriteRaw(const std::string& bytes) {
  if (signals_ && signals_->Silenced()) return;  // the terminal is another job's now
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(out_fd_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace quillon::terminal
