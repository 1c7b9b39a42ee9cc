// The two double-line screen frames.
#pragma once

namespace quillon {

struct Program;

void DrawMenuFrame(Program& p);
void DrawDialogFrame(Program& p);

}  // namespace quillon
