#include "pc/machine.hpp"

namespace quillon::pc {

Machine::Machine(Clock& clock) : clock_(&clock) {
  InstallDos(interrupts);
}

void NullFrontEnd::Wait(Machine& m, Nanos deadline, bool) {
  m.clock().SleepUntil(deadline);
}

}  // namespace quillon::pc
