// The prompt that waits for RETURN, ESC or any mouse button.
#pragma once

namespace quillon {

struct Program;

void WaitForReturn(Program& p);

}  // namespace quillon
