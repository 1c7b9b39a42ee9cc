// Ending the program: the action of the menu's exit item.
#pragma once

namespace quillon {

struct Program;

// Clears the screen and ends the program.
[[noreturn]] void ExitProgram(Program& p);

}  // namespace quillon
