/*
 * Starts the quillon binary headless with a script, collects how it ended and turns its snapshot
 * into a Screen that tests can question. QuillonRun writes the script and starts the child in its
 * constructor; Finish waits for the child and then loads the snapshot. Both files have fixed names
 * in the work directory, so runs that overlap need separate ones. ScreenFifo stops a run midway
 * instead: a script sends a snapshot to the FIFO, WaitHeld returns once the pipe is full, and
 * Drain empties it to let the program go on.
 */
#include "quillon_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "files.hpp"

namespace quillon::faults {

// --- Screens

namespace {

// Decodes UTF-8; a malformed byte becomes U+FFFD.
std::vector<char32_t> DecodeUtf8(std::string_view s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The leading bits give the length: 110 is two bytes, 1110 three, 11110 four. A continuation
    // byte in this place matches none and gets 0, as does any other invalid lead.
    const int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The mask keeps the lead byte's payload, and each further byte adds six bits. For E2 96 88
    // the value goes 0x2, 0x96, 0x2588. The further bytes are not checked for being continuation
    // bytes.
    char32_t c = len == 1 ? b : b & (0x7F >> len);
    for (int k = 1; k < len; ++k) c = c << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(c);
    i += len;
  }
  return out;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

std::optional<Screen> Screen::Parse(std::string_view text) {
  const std::vector<std::string> lines = test::Lines(text);
  if (lines.size() < 26 || lines[0].rfind("mode ", 0) != 0) return std::nullopt;
  Screen s;
  for (int r = 1; r <= 25; ++r) {
    std::vector<char32_t> row = DecodeUtf8(lines[r]);
    if (row.size() != 80) return std::nullopt;
    s.rows_.push_back(std::move(row));
  }
  // Attributes are optional: without them the screen is still valid and Attr returns -1.
  if (lines.size() >= 52 && lines[26] == "attributes:") {
    for (int r = 27; r < 52; ++r) {
      std::vector<int> a;
      // Two hex digits make one cell, so "700F" gives 0x70 and 0x0F; stoi throws if a pair does
      // not start with a hex digit.
      for (std::size_t c = 0; c + 1 < lines[r].size(); c += 2)
        a.push_back(std::stoi(lines[r].substr(c, 2), nullptr, 16));
      s.attrs_.push_back(std::move(a));
    }
  }
  return s;
}

std::optional<Screen> Screen::Load(const std::filesystem::path& path) {
  // No file gives no screen, as when the program ended before writing one.
  if (!std::filesystem::exists(path)) return std::nullopt;
  return Parse(ReadFile(path));
}

std::string Screen::Text(int row, int col, int n) const {
  std::string s;
  // A stretch that runs past column 80 is cut short. Row and col are not checked, so they must
  // start from 1 and row must not exceed 25.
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
  // The label's 14 characters fill columns 20 to 33, so the number starts at 34. atoi skips
  // leading blanks and gives 0 when no digits follow.
  const std::string n = Text(9, 34, 8);
  return std::atoi(n.c_str());
}

bool Screen::IsMenu() const {
  // The texts alone do not show where the bar is. Attribute 0x70 on row 10 and 0x0F on row 11 do,
  // so a snapshot without attributes never counts as the menu.
  return Text(10, 30, 19) == " 1 - Vellomir Drill" && Text(15, 30, 16) == " 6 - EXIT to DOS" &&
         Text(19, 20, 44) == "Use arrow keys to move bar then press ENTER," &&
         Attr(10, 35) == 0x70 && Attr(11, 35) == 0x0F;
}

std::string Screen::Monitor() const {
  // "?" marks a missing label, which keeps it apart from an empty status text.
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

// --- Scripts

std::string ChangeMonitorScript(const std::filesystem::path& error_path) {
  return "key 4\nkey 2\nsnapshot " + error_path.string() + "\nkey ESC\n";
}

// --- Runs

std::string RunResult::Describe() const {
  std::string s = description;
  s += screen ? screen->Dump() : "(no screen written)\n";
  return s;
}

QuillonRun::QuillonRun(RunOptions options) : options_(std::move(options)) {
  // The parameter has been moved from by now, so everything below reads the member.
  const RunOptions& o = options_;
  const std::filesystem::path script = o.work / "run.script";
  const std::filesystem::path snapshot = o.work / "final.txt";
  WriteFile(script, o.script);
  // A snapshot left by an earlier run would otherwise pass for this run's screen if the program
  // wrote none.
  std::filesystem::remove(snapshot);
  test::ChildOptions c;
  // The wrapping program and its arguments come first, so that it receives the binary as the
  // command to run.
  c.argv = o.under;
  c.argv.insert(c.argv.end(),
                {o.binary.empty() ? test::QuillonBinary() : o.binary.string(), "--display=headless",
                 "--script=" + script.string(), "--snapshot=" + snapshot.string()});
  c.argv.insert(c.argv.end(), o.tail.begin(), o.tail.end());
  c.cwd = o.cwd;
  c.env = o.env;
  c.clean_env = o.clean_env;
  c.in_child = o.in_child;  // standard input, output and error, nothing else open
  child_ = std::make_unique<test::Child>(std::move(c));
}

RunResult QuillonRun::Finish() {
  RunResult r;
  r.pid = child_->pid();
  test::ChildResult c = child_->Collect(options_.deadline);
  r.status = c.Status();
  r.timed_out = c.status.timed_out;
  r.cpu = c.status.cpu;
  r.out = std::move(c.out);
  r.err = std::move(c.err);
  r.description = std::move(c.description);
  // Loaded only after Collect, when the child can no longer be writing it.
  r.screen = Screen::Load(options_.work / "final.txt");
  return r;
}

RunResult RunQuillon(const RunOptions& o) {
  return QuillonRun(o).Finish();
}

// --- Holding the program at a screen

ScreenFifo::ScreenFifo(std::filesystem::path path) : path_(std::move(path)) {
  if (::mkfifo(path_.c_str(), 0666) != 0) throw std::runtime_error("mkfifo " + path_.string());
  // Read and write: opening never blocks, and the FIFO stays one pipe, with
  // one buffer size, for every screen written to it.
  fd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error("opening " + path_.string());
  // The kernel may round the size up to a whole page, so the value it returns is kept for
  // WaitHeld. 25 rows of 81 bytes and 25 attribute lines of 161 come to 6050, more than 4096 can
  // hold.
  capacity_ = ::fcntl(fd_, F_SETPIPE_SZ, 4096);
  if (capacity_ <= 0) throw std::runtime_error("F_SETPIPE_SZ");
}

ScreenFifo::~ScreenFifo() {
  if (fd_ >= 0) ::close(fd_);
}

// pid must be a child of this process, since waitid sees no others.
bool ScreenFifo::WaitHeld(pid_t pid, std::string& why) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (;;) {
    int queued = 0;
    ::ioctl(fd_, FIONREAD, &queued);
    if (queued >= capacity_) return true;  // full: the writer waits for us
    // An empty pipe is waited on for up to 200 ms at a time, so the program's end is still
    // noticed. With some bytes queued poll would return at once, hence the yield instead.
    if (queued == 0) {
      pollfd p{fd_, POLLIN, 0};
      ::poll(&p, 1, 200);
    } else {
      ::sched_yield();  // the writer is filling it
    }
    siginfo_t info{};
    // WNOWAIT leaves the ended child to be reaped by Collect. While it still runs, WNOHANG also
    // returns 0 but leaves si_pid at 0, so the pid is compared too.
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
  // Lines are counted because end of file never comes: this object's own descriptor keeps the
  // write side open. An empty pipe makes the non-blocking read fail, and poll then allows ten
  // seconds for more.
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
