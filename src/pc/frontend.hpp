// What a front end does for the machine: it shows video memory, moves its
// input into the keyboard queue and the mouse driver, and waits without
// spinning. It knows nothing of the program.
#pragma once

#include <string>

#include "pc/clock.hpp"

namespace quillon::pc {

class Machine;

// Thrown by a front end from Pump or Wait to end the program at once, as a
// break would: Ctrl+C, a closed window, SIGINT, SIGTERM, SIGHUP. The
// session restores the display and returns status.
struct BreakRequest {
  int status = 0;
};

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // Moves waiting input into the machine and presents what changed. Never
  // blocks.
  virtual void Pump(Machine& m) = 0;
  // Waits until input arrives or the machine clock reaches deadline, then
  // pumps. for_input is true when the program is polling for input and has
  // found none twice in a row; false inside a fixed pause, which must last to
  // its deadline (input arriving meanwhile is queued, the wait goes on).
  virtual void Wait(Machine& m, Nanos deadline, bool for_input) = 0;
  // Gives the display back (before a module is started, at the end) and
  // takes it again (when starting the module failed).
  virtual void Release() {}
  virtual void Reacquire() {}
  // Whether the user has a pointer here; the mouse driver is installed only
  // then.
  virtual bool HasPointer() const { return false; }
  // The run has ended (not by starting a module): what is left to show goes
  // out now.
  virtual void Finish(Machine&) {}
  // A short message for the user from the host side (where a screenshot
  // went, the speaker muted), shown for a few seconds where the front end
  // has a place for it, such as the window title.
  virtual void ShowNotice(const std::string&) {}
};

// A front end with no display and no input, for runs that draw nothing.
class NullFrontEnd final : public FrontEnd {
 public:
  void Pump(Machine&) override {}
  void Wait(Machine& m, Nanos deadline, bool for_input) override;
};

}  // namespace quillon::pc
