// Module launch.
#pragma once

namespace quillon {

struct Program;

// The module program files, by menu item 1..3.
extern const char* const kModuleFiles[4];

[[noreturn]] void LaunchModule(Program& p, int item);
void AskForDiskTwo(Program& p);

}  // namespace quillon
