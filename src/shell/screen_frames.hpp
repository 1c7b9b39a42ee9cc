// The two double-line screen frames.
#pragma once

#include "shell/program.hpp"

namespace quillon {

void DrawMenuFrame(Program& p);
void DrawDialogFrame(Program& p);

}  // namespace quillon
