// The error screen shown for every run-time error.
#pragma once

#include "shell/program.hpp"

namespace quillon {

// The message line shown for an error number, or "" when there is none.
const char* ErrorMessage(int error_number);

// Draws the report, waits for one key and closes file number 2. Control then
// goes to a new menu pass (the caller's loop).
void ErrorScreen(Program& p, int error_number);

// For tests: called on entry to ErrorScreen with its frame address, so the
// depth of the stack at each entry can be compared.
using ErrorScreenProbe = void (*)(const void* frame);
extern ErrorScreenProbe error_screen_probe;

}  // namespace quillon
