// The headless front end: no display; input from a script on the virtual
// clock; the screen written out as text or PNG.
#pragma once

#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "frontends/headless/script.hpp"
#include "pc/exit_status.hpp"
#include "pc/frontend.hpp"
#include "pc/machine.hpp"

namespace quillon::headless {

inline constexpr int kScriptEndStatus = pc::exit_status::kScriptUsedUp;

// Thrown when the program waits for input and the script has no event left:
// the run ends with kScriptEndStatus.
struct ScriptEnd : pc::BreakRequest {
  ScriptEnd() : pc::BreakRequest{kScriptEndStatus} {}
};

class HeadlessFrontEnd final : public pc::FrontEnd {
 public:
  // The latest time a script can reach: some 146 years, with room to spare
  // for the program's own deadlines after it.
  static constexpr pc::Nanos kLatest = std::numeric_limits<pc::Nanos>::max() / 2;

  // snapshots: the files the last screen goes to when the run ends; with
  // none, a run whose script ran out shows it as text on standard output.
  HeadlessFrontEnd(pc::VirtualClock& clock, std::vector<Event> events,
                   std::vector<std::string> snapshots = {});

  void Pump(pc::Machine& m) override;
  void Wait(pc::Machine& m, pc::Nanos deadline, bool for_input) override;
  // A script moves the pointer.
  bool HasPointer() const override { return true; }
  void Finish(pc::Machine& m) override;

  // Adds events at the end of the script.
  void Append(std::vector<Event> events);

 private:
  // Applies the head event if its time has come; false when it has not.
  bool ApplyDue(pc::Machine& m, bool idle);
  pc::Nanos HeadTime() const;
  // True when a pause is the program polling with a button held: it read
  // the mouse, found a button and pauses, and everything the program shows
  // and the script gave is as it was at the pause of the same kind before.
  // Round such a pass the program goes until input comes, as it does when
  // it polls an empty keyboard.
  bool PollingWithAButtonHeld(const pc::Machine& m);
  // Ends the run when the script is used up; else applies the head event
  // if it waits for the program to wait for input, with those that follow
  // it at once.
  void TakeInput(pc::Machine& m);

  // What a button's pause is compared by.
  struct PassState {
    std::uint64_t screen = 0;  // the video memory's generation
    int x = 0, y = 0, buttons = 0;
    bool cursor = false;
    std::size_t keys = 0;
    std::uint64_t applied = 0;
    bool operator==(const PassState&) const = default;
  };

  pc::VirtualClock& clock_;
  std::deque<Event> events_;
  pc::Nanos last_event_time_ = 0;
  std::uint64_t applied_ = 0;  // events applied so far
  std::vector<std::string> snapshots_;
  bool ran_out_ = false;
  std::uint64_t reads_seen_ = 0;  // the mouse driver's reads at the last pause
  bool held_pause_seen_ = false;
  PassState held_pause_;  // at the last pause after a button was read
};

// The screen as UTF-8 text: a header line ("mode 0 cursor ROW,COL"), the 25
// rows, then "attributes:" and 25 rows of two hex digits a cell. In mode 2
// each cell shows the character whose glyph it equals (the plainest one
// where several share it, as the terminal shows it), a blank for a dark
// cell, or "?".
std::string ScreenText(const pc::Video& video);
// Writes ScreenText, or the picture as PNG when path ends in ".png". A file
// that cannot be written is reported and ends the run (status 4).
void WriteScreen(const pc::Video& video, const std::string& path);

}  // namespace quillon::headless
