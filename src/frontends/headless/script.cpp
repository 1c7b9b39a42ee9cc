#include "frontends/headless/script.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "frontends/common/keys.hpp"
#include "pc/mouse_driver.hpp"

namespace quillon::headless {
namespace {

// The text screen's rows and columns, and the largest driver unit a move
// may name (the driver keeps the pointer on the screen).
constexpr int kRows = 25;
constexpr int kCols = 80;
constexpr int kMaxUnit = 32767;

// Script files are read whole: this much at most.
constexpr std::uintmax_t kMaxScriptBytes = 16 * 1024 * 1024;

int ButtonMask(const std::string& name) {
  if (name == "left") return 1;
  if (name == "right") return 2;
  if (name == "middle") return 4;
  return 0;
}

// The longest time WHEN may name, in seconds.
constexpr pc::Nanos kMaxSeconds = 1'000'000;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// SECONDS as nanoseconds (a fraction rounded to the nearest), or -1 when it
// is not decimal digits with an optional point and digits, or is past
// kMaxSeconds.
pc::Nanos ParseSeconds(std::string_view s) {
  std::size_t i = 0;
  pc::Nanos whole = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i)
    whole = std::min(whole * 10 + (s[i] - '0'), kMaxSeconds + 1);
  if (i == 0) return -1;
  pc::Nanos fraction = 0;
  if (i < s.size()) {
    if (s[i++] != '.') return -1;
    const std::size_t first = i;
    pc::Nanos scale = pc::kNanosPerSecond;
    bool round_up = false;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
      if (scale > 1) {
        scale /= 10;
        fraction += (s[i] - '0') * scale;
      } else if (i == first + 9) {
        round_up = s[i] >= '5';
      }
    }
    if (i == first || i != s.size()) return -1;
    if (round_up) ++fraction;
  }
  if (whole > kMaxSeconds) return -1;
  const pc::Nanos t = whole * pc::kNanosPerSecond + fraction;
  return t > kMaxSeconds * pc::kNanosPerSecond ? -1 : t;
}

std::string Quoted(const std::string& word) {
  return "'" + word + "'";
}

// The blanks between the words of a line: the C locale's white space.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The words of one line, one after the other.
class Words {
 public:
  explicit Words(std::string_view line) : line_(line) {}
  // The next word, or false at the end of the line.
  bool Next(std::string& word) {
    while (at_ < line_.size() && IsBlank(line_[at_])) ++at_;
    if (at_ == line_.size()) return false;
    const std::size_t first = at_;
    while (at_ < line_.size() && !IsBlank(line_[at_])) ++at_;
    word.assign(line_.substr(first, at_ - first));
    return true;
  }
  // Where the last word ended.
  std::size_t at() const { return at_; }

 private:
  std::string_view line_;
  std::size_t at_ = 0;
};

}  // namespace

std::vector<Event> ParseScript(std::string_view text) {
  std::vector<Event> events;
  int number = 0;
  while (!text.empty()) {
    // Lines end with a newline, the last one may end without.
    const std::size_t newline = text.find('\n');
    std::string line(text.substr(0, newline));
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Words words(line);
    std::string word;
    if (!words.Next(word) || word[0] == '#') continue;
    Event ev;
    if (word[0] == '@' || word[0] == '+') {
      const pc::Nanos t = ParseSeconds(std::string_view(word).substr(1));
      if (t < 0) throw ScriptError(number, "bad time " + Quoted(word));
      ev.when = word[0] == '@' ? Event::When::kAt : Event::When::kAfter;
      ev.time = t;
      if (!words.Next(word)) throw ScriptError(number, "time without an event");
    }
    const std::string command = word;
    // Where the command ends (type takes the rest after one blank as it is).
    const std::size_t rest_at = words.at();
    std::vector<std::string> args;
    for (std::string a; words.Next(a);) args.push_back(a);
    // Exactly from lo to hi words after the command.
    const auto takes = [&](std::size_t lo, std::size_t hi, const char* what) {
      if (args.size() < lo || args.size() > hi)
        throw ScriptError(number, command + " takes " + what);
    };
    // A whole number from lo to hi.
    const auto integer = [&](std::size_t i, int lo, int hi) {
      int v = 0;
      if (!frontends::ParseDecimal(args[i], v))
        throw ScriptError(number, "bad number " + Quoted(args[i]));
      if (v < lo || v > hi)
        throw ScriptError(number, "number " + args[i] + " out of range " + std::to_string(lo) +
                                      ".." + std::to_string(hi));
      return v;
    };
    const auto button = [&](std::size_t i) {
      const int mask = args.size() > i ? ButtonMask(args[i]) : 1;
      if (mask == 0) throw ScriptError(number, "bad button " + Quoted(args[i]));
      return mask;
    };
    if (command == "key") {
      takes(1, 1, "one key");
      auto key = frontends::PcKeyByName(args[0]);
      if (!key) throw ScriptError(number, "unknown key " + Quoted(args[0]));
      ev.action = KeyAction{*key};
      events.push_back(ev);
    } else if (command == "type") {
      const std::string rest = rest_at < line.size() ? line.substr(rest_at + 1) : std::string();
      for (char c : rest) {
        ev.action = KeyAction{std::string(1, c)};
        events.push_back(ev);
        ev.when = Event::When::kIdle;  // the rest follow one by one
        ev.time = 0;
      }
    } else if (command == "move" || command == "cell") {
      const bool move = command == "move";
      takes(2, 2, move ? "X and Y" : "a row and a column");
      const int a = move ? integer(0, 0, kMaxUnit) : integer(0, 1, kRows);
      const int b = move ? integer(1, 0, kMaxUnit) : integer(1, 1, kCols);
      ev.action =
          move ? MoveAction{a, b} : MoveAction{pc::MouseUnitsOf(b - 1), pc::MouseUnitsOf(a - 1)};
      events.push_back(ev);
    } else if (command == "press" || command == "release") {
      takes(1, 1, "one button");
      const int mask = button(0);
      if (command == "press") {
        ev.action = PressAction{mask};
      } else {
        ev.action = ReleaseAction{mask};
      }
      events.push_back(ev);
    } else if (command == "click") {
      takes(2, 3, "a row, a column and a button or none");
      const int row = integer(0, 1, kRows), col = integer(1, 1, kCols);
      const int mask = button(2);
      ev.action = MoveAction{pc::MouseUnitsOf(col - 1), pc::MouseUnitsOf(row - 1)};
      events.push_back(ev);
      Event same{Event::When::kAfter, 0, PressAction{mask}};
      events.push_back(same);
      same.action = ReleaseAction{mask};
      events.push_back(same);
    } else if (command == "snapshot") {
      takes(1, 1, "one file name");
      ev.action = SnapshotAction{args[0]};
      events.push_back(ev);
    } else {
      throw ScriptError(number, "unknown event " + Quoted(command));
    }
  }
  return events;
}

std::vector<Event> LoadScript(const std::string& path) {
  const auto fail = [&path](int error) {
    return ScriptError("cannot read script " + Quoted(path) + ": " +
                       (error != 0 ? std::strerror(error) : "larger than 16 MB"));
  };
  const bool standard_input = path == "-";
  // A FIFO waits for its writer here, as any reader of one does.
  const int fd = standard_input ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw fail(errno);
  struct Closer {
    int fd;
    bool own;
    ~Closer() {
      if (own) ::close(fd);
    }
  } closer{fd, !standard_input};
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) throw fail(EISDIR);
  // Read in pieces up to the limit and one byte more, so that a file that
  // grows or has no size (a pipe) is held to the limit too.
  std::string text;
  char piece[65536];
  while (text.size() <= kMaxScriptBytes) {
    const ssize_t n = ::read(fd, piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw fail(errno);
    if (n == 0) break;
    text.append(piece, static_cast<std::size_t>(n));
  }
  if (text.size() > kMaxScriptBytes) throw fail(0);
  try {
    return ParseScript(text);
  } catch (const ScriptError& e) {
    throw ScriptError(path + ":" + std::to_string(e.line()) + ": " + e.message(), e.line(),
                      e.message());
  }
}

}  // namespace quillon::headless
