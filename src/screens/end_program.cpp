/*
 * Clears the screen first, since EndProgram leaves by throwing ProgramEnd.
 */
#include "screens/end_program.hpp"

#include "screens/program.hpp"

namespace quillon {

void ExitProgram(Program& p) {
  p.rt.Cls();
  p.rt.EndProgram(0);
}

}  // namespace quillon
