// Configuration files, selection screens and the number-choice prompt.
#pragma once

#include <string>

#include "shell/program.hpp"

namespace quillon {

void LoadConfig(Program& p);
void SaveConfig(Program& p);
void WriteConfigFiles(Program& p);
std::string ReadDiskLabel(Program& p);

void SelectMonitor(Program& p);
void SelectPrinter(Program& p);
void ChooseNumber(Program& p);

}  // namespace quillon
