// The monitor and printer selection screens and the number-choice prompt.
#pragma once

namespace quillon {

struct Program;

void SelectMonitor(Program& p);
void SelectPrinter(Program& p);
void ChooseNumber(Program& p);

}  // namespace quillon
