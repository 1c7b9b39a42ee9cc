// Entry, start-up and main flow.
#pragma once

#include <array>
#include <string_view>

namespace quillon {

struct Program;

// The program's data text: title lines 1..5, then menu items 4..6.
extern const std::array<const char*, 8> kDataText;

// Runs the program: start-up, title, configuration, then menu passes, with
// every run-time error going to the error screen and a new menu pass.
// Returns the exit status (ProgramEnd); FatalError escapes for an error
// inside the error screen.
int MainFlow(Program& p);

// Sets the start-up state: the title text, the named constants and flags,
// and title lines 1 to 5 from the data text.
void SetStartupState(Program& p);

// True when the command tail (leading blanks removed) selects "HD" mode: the
// title is skipped and the program ends after reading the configuration.
bool IsHdCommand(std::string_view tail);

// The start-up steps up to the configuration load.
void Startup(Program& p);

}  // namespace quillon
