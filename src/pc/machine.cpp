#include "pc/machine.hpp"

namespace quillon::pc {

Machine::Machine(Clock& clock) : clock_(&clock) {
  InstallDos(interrupts);
  // A signal that ends the run reaches the program through the front end.
  files.SetInterruptCheck([this] { frontend_->Pump(*this); });
}

void NullFrontEnd::Wait(Machine& m, Nanos deadline, bool) {
  m.clock().SleepUntil(deadline);
}

}  // namespace quillon::pc
