// The configuration files: DISK.INF (and, on the floppy edition,
// HARDDISK.INF) read into and written from the configuration record. The
// start-up, the selection screens and the module launch all use them.
#pragma once

#include <string>

namespace quillon {

struct Program;

void LoadConfig(Program& p);
void SaveConfig(Program& p);
void WriteConfigFiles(Program& p);
// Line 1 of DISK.INF as the disk has it now.
std::string ReadDiskLabel(Program& p);

}  // namespace quillon
