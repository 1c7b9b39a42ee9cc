// The error screen shown for every run-time error.
#pragma once

namespace quillon {

struct Program;

// The message line shown for an error number, or "" when there is none.
const char* ErrorMessage(int error_number);

// Draws the report, waits for one key and closes file number 2. Control then
// goes to a new menu pass (the caller's loop).
void ErrorScreen(Program& p, int error_number);

}  // namespace quillon
