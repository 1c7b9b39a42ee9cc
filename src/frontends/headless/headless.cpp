/*
 * Feeds a queue of scripted events to the machine's keyboard and mouse on the virtual clock, and
 * writes the screen out as text or PNG. Pump applies timed events that are due; Wait moves the
 * clock and decides when an untimed (kIdle) event may go in. Both end in ApplyDue, which looks at
 * the head of the queue only, so an event that is not yet due holds back those behind it. Finish
 * writes the last screen.
 */
#include "frontends/headless/headless.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "frontends/common/glyphs.hpp"
#include "frontends/common/output_file.hpp"
#include "frontends/common/picture.hpp"
#include "frontends/common/png.hpp"
#include "pc/cp437.hpp"

namespace quillon::headless {

HeadlessFrontEnd::HeadlessFrontEnd(pc::VirtualClock& clock, std::vector<Event> events,
                                   std::vector<std::string> snapshots)
    : clock_(clock), events_(events.begin(), events.end()), snapshots_(std::move(snapshots)) {}

void HeadlessFrontEnd::Finish(pc::Machine& m) {
  // ran_out_ is set only where ScriptEnd is thrown, so a run that ends otherwise prints no screen
  // here.
  if (ran_out_ && snapshots_.empty()) {
    // Past stdio, so that a pipe whose reader left is a message too.
    const std::string text = ScreenText(m.video);
    // The write below bypasses stdio, so text still buffered there must go out first to keep its
    // place.
    std::fflush(stdout);
    if (!frontends::WriteAll(STDOUT_FILENO, text.data(), text.size())) {
      std::fprintf(stderr, "quillon: cannot write the screen to standard output: %s\n",
                   std::strerror(errno));
      throw pc::BreakRequest{pc::exit_status::kOutput};
    }
  }
  for (const std::string& path : snapshots_) WriteScreen(m.video, path);
}

void HeadlessFrontEnd::Append(std::vector<Event> events) {
  events_.insert(events_.end(), events.begin(), events.end());
}

// Needs a non-empty queue and a timed head: callers rule out kIdle first.
pc::Nanos HeadlessFrontEnd::HeadTime() const {
  // Relative times add up: the sum stops at the latest time there is, so
  // any number of them never overflows the clock.
  const Event& e = events_.front();
  if (e.when == Event::When::kAt) return e.time;
  return e.time > kLatest - last_event_time_ ? kLatest : last_event_time_ + e.time;
}

bool HeadlessFrontEnd::ApplyDue(pc::Machine& m, bool idle) {
  if (events_.empty()) return false;
  const Event& e = events_.front();
  // An untimed event looks only at idle, a timed one only at the clock.
  if (e.when == Event::When::kIdle ? !idle : HeadTime() > clock_.Now()) return false;
  // Copied because e refers to the element that pop_front destroys.
  Event ev = e;
  events_.pop_front();
  ++applied_;
  // The time of application, not the scheduled one: if an event for 1 s goes in at 1.2 s, a
  // following +0.5 is due at 1.7 s.
  last_event_time_ = clock_.Now();
  std::visit(
      [&m](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, KeyAction>) {
          m.keyboard.Push(a.key);
        } else if constexpr (std::is_same_v<A, MoveAction>) {
          m.mouse.MoveTo(a.x, a.y);
        } else if constexpr (std::is_same_v<A, PressAction>) {
          m.mouse.Press(a.mask);
        } else if constexpr (std::is_same_v<A, ReleaseAction>) {
          m.mouse.Release(a.mask);
        } else if constexpr (std::is_same_v<A, SnapshotAction>) {
          WriteScreen(m.video, a.path);
        }
      },
      ev.action);
  return true;
}

void HeadlessFrontEnd::Pump(pc::Machine& m) {
  while (ApplyDue(m, false)) {
  }
}

// Must run at each pause that is not for input, as it also records the read count. Since applied_
// is compared too, an event handed over makes the next such pause differ, and the program gets
// another pass before the next untimed event.
bool HeadlessFrontEnd::PollingWithAButtonHeld(const pc::Machine& m) {
  const bool read = m.mouse.reads() != reads_seen_;
  reads_seen_ = m.mouse.reads();
  if (!read || m.mouse.last_read_buttons() == 0) return false;
  const PassState now{
      m.video.generation(),   m.mouse.x(),       m.mouse.y(), m.mouse.buttons_down(),
      m.mouse.cursor_shown(), m.keyboard.size(), applied_};
  const bool same = held_pause_seen_ && now == held_pause_;
  held_pause_ = now;
  held_pause_seen_ = true;
  return same;
}

void HeadlessFrontEnd::TakeInput(pc::Machine& m) {
  if (events_.empty()) {
    ran_out_ = true;
    throw ScriptEnd{};
  }
  if (events_.front().when == Event::When::kIdle) {
    ApplyDue(m, true);
    // Lets a click's press and release, due 0 after its move, follow in the same call.
    Pump(m);
  }
}

void HeadlessFrontEnd::Wait(pc::Machine& m, pc::Nanos deadline, bool for_input) {
  // The pause after a button is part of the program's poll for input when
  // it goes round without change: the script's untimed events come there,
  // and its end ends the run. The pause keeps its length either way.
  if (!for_input && PollingWithAButtonHeld(m) &&
      (events_.empty() || events_.front().when == Event::When::kIdle))
    TakeInput(m);
  // Looked at afresh, since TakeInput above may have changed the head or emptied the queue.
  if (events_.empty()) {
    // Throws here, so only a pause reaches the sleep.
    if (for_input) TakeInput(m);
    clock_.SleepUntil(deadline);
    return;
  }
  if (events_.front().when == Event::When::kIdle) {
    if (for_input) {
      TakeInput(m);
    } else {
      clock_.SleepUntil(deadline);
    }
    return;
  }
  // The program waiting for input changes nothing until the next event, so
  // time jumps there; a pause lasts to its deadline.
  const pc::Nanos t = HeadTime();
  // With the head due at 5 s and a deadline of 3 s, a pause sleeps to 3 s and a wait for input to
  // 5 s.
  clock_.SleepUntil(for_input ? t : std::min(t, deadline));
  Pump(m);
}

std::string ScreenText(const pc::Video& v) {
  std::string s = "mode " + std::to_string(v.mode()) + " cursor " +
                  std::to_string(v.cursor_row() + 1) + "," + std::to_string(v.cursor_col() + 1) +
                  "\n";
  for (int r = 0; r < pc::Video::kRows; ++r) {
    for (int c = 0; c < pc::Video::kCols; ++c) {
      if (v.graphics()) {
        const auto ch = frontends::GlyphCharacter(v.CellRows(r, c));
        s += ch ? pc::Utf8(*ch) : std::string("?");
      } else {
        s += pc::Utf8(pc::Cp437ToUnicode(v.cell(r, c).ch));
      }
    }
    s += '\n';
  }
  if (v.text()) {
    s += "attributes:\n";
    char hex[3];
    for (int r = 0; r < pc::Video::kRows; ++r) {
      for (int c = 0; c < pc::Video::kCols; ++c) {
        std::snprintf(hex, sizeof hex, "%02X", v.cell(r, c).attr);
        s += hex;
      }
      s += '\n';
    }
  }
  return s;
}

void WriteScreen(const pc::Video& video, const std::string& path) {
  // The name needs something before the ending, and case counts: "a.png" gives a picture, ".png"
  // and "a.PNG" give text.
  const bool png = path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0;
  const std::string text = png ? std::string() : ScreenText(video);
  const std::vector<std::uint8_t> picture =
      png ? frontends::EncodePng(frontends::RenderScreen(video)) : std::vector<std::uint8_t>();
  const int fd = frontends::OpenOutput(path);
  bool ok = fd >= 0;
  if (ok) {
    ok = png ? frontends::WriteAll(fd, picture.data(), picture.size())
             : frontends::WriteAll(fd, text.data(), text.size());
    // close may change errno, so the write's error is kept and put back, unless close is the first
    // to fail.
    const int e = errno;
    if (::close(fd) != 0 && ok) {
      ok = false;
    } else {
      errno = e;
    }
  }
  if (ok) return;
  const int error = errno;
  std::fprintf(stderr, "quillon: cannot write snapshot '%s': %s\n", path.c_str(),
               frontends::OutputReason(path, error).c_str());
  throw pc::BreakRequest{pc::exit_status::kOutput};
}

}  // namespace quillon::headless
