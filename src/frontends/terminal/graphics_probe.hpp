// What the terminal can show besides characters, asked of the terminal
// itself: sixel images (primary device attributes with 4), the kitty
// graphics protocol (an answer to its query), and the size of a cell in
// pixels. Also the filter for answers that come after the wait for them.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/common/terminal_options.hpp"
#include "frontends/terminal/input_decoder.hpp"

namespace quillon::terminal {

using frontends::GraphicsChoice;

struct TerminalAnswers {
  bool attributes = false;  // the primary device attributes came
  bool sixel = false;
  bool kitty = false;
  int cell_width = 0, cell_height = 0;      // CSI 16 t, 0 when not told
  int window_width = 0, window_height = 0;  // CSI 14 t, 0 when not told
  // Everything that was no answer, as it came: keys typed ahead.
  std::string typed;
};

// The questions, in the order the answers are read: the kitty query (when
// asked for), the cell and window sizes, and last the device attributes,
// which every terminal answers, so that their answer ends the wait.
std::string GraphicsQueries(bool kitty);

// Reads the answers out of the terminal's input as it comes.
class AnswerReader {
 public:
  void Feed(std::string_view bytes);
  // The device attributes have come: nothing more is waited for.
  bool done() const { return answers_.attributes; }
  // The answers, with what was left half read taken as typed.
  TerminalAnswers Finish();

 private:
  void Take(std::string_view sequence);
  std::string pending_;
  TerminalAnswers answers_;
};

// Sends the questions to out_fd and reads in_fd until the device attributes
// come or timeout_ms have passed.
TerminalAnswers AskTerminal(int in_fd, int out_fd, bool kitty, int timeout_ms);

// Typed bytes as ncurses would hand them over: key sequences it knows as
// their key codes, the rest as characters (UTF-8 decoded).
std::vector<RawInput> TypedInput(std::string_view bytes);

// Drops the terminal's answers to these questions (device attributes, cell
// and window sizes, the kitty reply) from the input whenever they come, so
// that they are never taken as keys: also seconds late, also split over
// several reads. None of them is what a key sends. A sequence that may still
// turn into an answer is held back until the rest comes or its time is up;
// a lone ESC only while answers are still awaited, and only briefly, since
// it is also the Esc key.
class LateAnswerFilter {
 public:
  using Clock = std::chrono::steady_clock;
  // The questions were asked and the device attributes, whose answer comes
  // last, have not come yet.
  void Arm() { awaiting_ = true; }
  bool armed() const { return awaiting_; }
  // One read's input; now is when it was read. An empty batch still lets
  // out what was held past its time.
  std::vector<RawInput> Filter(std::vector<RawInput> batch, Clock::time_point now);

  // How long a lone ESC is held for the rest of an answer, and how long the
  // start of an answer (ESC [ ? ..., ESC [ 6 ; ...) for the rest of it.
  static constexpr std::chrono::milliseconds kLoneEscHold{100};
  static constexpr std::chrono::milliseconds kAnswerHold{1000};

 private:
  enum class State { kIdle, kEsc, kCsi, kApcStart, kApc, kApcEsc };
  // The held input goes on as typed; the filter starts afresh.
  void Release(std::vector<RawInput>& out);
  bool MayBeAnswer() const;

  bool awaiting_ = false;
  State state_ = State::kIdle;
  std::vector<RawInput> held_;
  std::string params_;
  std::size_t dropped_ = 0;  // bytes of a kitty reply dropped so far
  Clock::time_point held_since_{};
};

}  // namespace quillon::terminal
