#include "frontends/terminal/graphics_probe.hpp"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "frontends/terminal/curses_api.hpp"

namespace quillon::terminal {

namespace {

constexpr char kEsc = '\x1b';
constexpr std::size_t kNotYet = std::string_view::npos;
// Longer than any answer or key sequence; past it a sequence is broken.
constexpr std::size_t kLongestSequence = 256;

// The end of the escape sequence at bytes[at] (an ESC), kNotYet when it is
// not complete yet.
std::size_t SequenceEnd(std::string_view bytes, std::size_t at) {
  if (at + 1 >= bytes.size()) return kNotYet;
  const char kind = bytes[at + 1];
  if (kind == '[') {
    for (std::size_t i = at + 2; i < bytes.size(); ++i) {
      const auto c = static_cast<unsigned char>(bytes[i]);
      if (c >= 0x40 && c <= 0x7E) return i + 1;
      if (c < 0x20 || c > 0x3F) return i;  // broken off: the sequence ends before it
    }
    return bytes.size() - at > kLongestSequence ? bytes.size() : kNotYet;
  }
  if (kind == '_') {
    for (std::size_t i = at + 2; i < bytes.size(); ++i) {
      if (bytes[i] == '\a') return i + 1;
      if (bytes[i] == kEsc && i + 1 < bytes.size()) return bytes[i + 1] == '\\' ? i + 2 : i;
    }
    return bytes.size() - at > kLongestSequence ? bytes.size() : kNotYet;
  }
  if (kind == 'O') return at + 2 < bytes.size() ? at + 3 : kNotYet;
  return at + 2;
}

std::vector<int> Numbers(std::string_view params) {
  std::vector<int> out(1, 0);
  for (char c : params) {
    if (c == ';') {
      out.push_back(0);
    } else if (c >= '0' && c <= '9' && out.back() < 100000) {
      out.back() = out.back() * 10 + (c - '0');
    }
  }
  return out;
}

}  // namespace

std::string GraphicsQueries(bool kitty) {
  std::string q;
  // A 1 x 1 image to check, not to keep (a=q), in the direct form.
  if (kitty) q += "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
  return q + "\x1b[16t\x1b[14t\x1b[c";
}

void AnswerReader::Feed(std::string_view bytes) {
  pending_ += bytes;
  std::size_t i = 0;
  while (i < pending_.size()) {
    if (pending_[i] != kEsc) {
      answers_.typed += pending_[i++];
      continue;
    }
    const std::size_t end = SequenceEnd(pending_, i);
    if (end == kNotYet) break;
    Take(std::string_view(pending_).substr(i, end - i));
    i = end;
  }
  pending_.erase(0, i);
}

void AnswerReader::Take(std::string_view seq) {
  if (seq.size() >= 3 && seq[1] == '[') {
    const char final_byte = seq.back();
    const std::string_view params = seq.substr(2, seq.size() - 3);
    if (final_byte == 'c' && !params.empty() && params[0] == '?') {
      const std::vector<int> n = Numbers(params.substr(1));
      answers_.attributes = true;
      // The first number is the terminal's class, the rest its features.
      for (std::size_t k = 1; k < n.size(); ++k) answers_.sixel |= n[k] == 4;
      return;
    }
    if (final_byte == 't') {
      const std::vector<int> n = Numbers(params);
      if (n.size() == 3 && (n[0] == 6 || n[0] == 4)) {
        (n[0] == 6 ? answers_.cell_height : answers_.window_height) = n[1];
        (n[0] == 6 ? answers_.cell_width : answers_.window_width) = n[2];
        return;
      }
    }
  }
  if (seq.size() >= 3 && seq[1] == '_') {
    // The kitty reply: "G" and its keys, then ";OK" or ";" and an error.
    if (seq[2] == 'G') answers_.kitty |= seq.find(";OK") != std::string_view::npos;
    return;
  }
  answers_.typed += seq;
}

TerminalAnswers AnswerReader::Finish() {
  // A half answer is dropped; anything else half read was typed.
  const std::string_view p = pending_;
  const bool answer = p.starts_with("\x1b[?") || p.starts_with("\x1b_") ||
                      p.starts_with("\x1b[4;") || p.starts_with("\x1b[6;");
  if (!answer) answers_.typed += pending_;
  pending_.clear();
  return answers_;
}

TerminalAnswers AskTerminal(int in_fd, int out_fd, bool kitty, int timeout_ms) {
  const std::string q = GraphicsQueries(kitty);
  std::size_t done = 0;
  while (done < q.size()) {
    const ssize_t n = write(out_fd, q.data() + done, q.size() - done);
    if (n <= 0) return {};
    done += static_cast<std::size_t>(n);
  }
  AnswerReader reader;
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!reader.done()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) break;
    pollfd p{in_fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    if (!(p.revents & POLLIN)) break;  // the terminal has gone
    char buffer[512];
    const ssize_t n = read(in_fd, buffer, sizeof buffer);
    if (n <= 0) break;
    reader.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  return reader.Finish();
}

std::vector<RawInput> TypedInput(std::string_view bytes) {
  std::vector<RawInput> out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x1B) {
      const std::size_t end = SequenceEnd(bytes, i);
      if (end != kNotYet && end - i > 2) {
        const std::string seq(bytes.substr(i, end - i));
        const int code = key_defined(seq.c_str());
        if (code > 0) {
          out.push_back(RawInput{RawInput::Kind::kKey, static_cast<std::uint32_t>(code)});
          i = end;
          continue;
        }
      }
      out.push_back(RawInput{RawInput::Kind::kChar, 0x1B});
      ++i;
      continue;
    }
    // UTF-8; a broken sequence gives its bytes one by one.
    const int length = c < 0x80           ? 1
                       : (c >> 5) == 0x6  ? 2
                       : (c >> 4) == 0xE  ? 3
                       : (c >> 3) == 0x1E ? 4
                                          : 1;
    std::uint32_t ch = length == 1 ? c : c & (0x7F >> length);
    bool whole = i + static_cast<std::size_t>(length) <= bytes.size();
    for (int k = 1; whole && k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
      whole = (next & 0xC0) == 0x80;
      ch = (ch << 6) | (next & 0x3F);
    }
    if (!whole) {
      out.push_back(RawInput{RawInput::Kind::kChar, c});
      ++i;
      continue;
    }
    out.push_back(RawInput{RawInput::Kind::kChar, ch});
    i += static_cast<std::size_t>(length);
  }
  return out;
}

void LateAnswerFilter::Release(std::vector<RawInput>& out) {
  out.insert(out.end(), held_.begin(), held_.end());
  held_.clear();
  params_.clear();
  state_ = State::kIdle;
}

bool LateAnswerFilter::MayBeAnswer() const {
  // The device attributes (ESC [ ?), the sizes (ESC [ 4 ; and ESC [ 6 ;),
  // or too little yet to tell.
  return params_.empty() || params_.starts_with('?') || params_ == "4" || params_ == "6" ||
         params_.starts_with("4;") || params_.starts_with("6;");
}

std::vector<RawInput> LateAnswerFilter::Filter(std::vector<RawInput> batch, Clock::time_point now) {
  std::vector<RawInput> out;
  if (batch.empty()) {
    // Nothing more came: what was held is let out once its time is up.
    const auto hold = state_ == State::kEsc ? kLoneEscHold : kAnswerHold;
    if (state_ != State::kIdle && now - held_since_ >= hold) Release(out);
    return out;
  }
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const RawInput& in = batch[i];
    const bool is_char = in.kind == RawInput::Kind::kChar;
    const std::uint32_t c = in.value;
    switch (state_) {
      case State::kIdle:
        if (is_char && c == 0x1B) {
          held_.push_back(in);
          held_since_ = now;
          state_ = State::kEsc;
        } else {
          out.push_back(in);
        }
        break;
      case State::kEsc:
        if (is_char && c == '[') {
          held_.push_back(in);
          params_.clear();
          state_ = State::kCsi;
        } else if (is_char && c == '_') {
          held_.push_back(in);
          state_ = State::kApcStart;
        } else {
          Release(out);
          --i;  // taken again from the idle state
        }
        break;
      case State::kCsi:
        if (is_char && c >= 0x30 && c <= 0x3F && params_.size() < kLongestSequence) {
          held_.push_back(in);
          params_ += static_cast<char>(c);
          if (!MayBeAnswer()) Release(out);  // a key's sequence: it goes on as typed
        } else if (is_char && c >= 0x40 && c <= 0x7E) {
          const bool attributes = c == 'c' && params_.starts_with('?');
          const bool size = c == 't' && (params_.starts_with("4;") || params_.starts_with("6;"));
          if (attributes || size) {
            held_.clear();
            params_.clear();
            state_ = State::kIdle;
            if (attributes) awaiting_ = false;  // the last answer
          } else {
            held_.push_back(in);
            Release(out);
          }
        } else {
          Release(out);
          --i;
        }
        break;
      case State::kApcStart:
        // The kitty reply is ESC _ G ...; ESC _ and anything else is Alt+_.
        if (is_char && c == 'G') {
          held_.clear();
          dropped_ = 0;
          state_ = State::kApc;
        } else {
          Release(out);
          --i;
        }
        break;
      case State::kApc:
      case State::kApcEsc:
        // Dropped up to its end (ESC \ or BEL); one that never ends is
        // given up after the longest reply, so keys are not lost with it.
        if (++dropped_ > kLongestSequence) {
          state_ = State::kIdle;
          --i;  // past the longest reply: typed
        } else if ((is_char && c == 0x07) || (state_ == State::kApcEsc && is_char && c == '\\')) {
          state_ = State::kIdle;
        } else {
          state_ = is_char && c == 0x1B ? State::kApcEsc : State::kApc;
        }
        break;
    }
  }
  // A lone ESC at the end of a read is the Esc key, unless answers are
  // still awaited; then it is held a moment for the rest.
  if (state_ == State::kEsc && !awaiting_) Release(out);
  return out;
}

}  // namespace quillon::terminal
