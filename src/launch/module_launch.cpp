// Starting a training module, with the second-disk prompt of the floppy
// edition before module 2.
#include "launch/launch.hpp"
#include "screens/config_files.hpp"
#include "screens/key_wait.hpp"
#include "screens/program.hpp"
#include "screens/screen_frames.hpp"

namespace quillon {

const char* const kModuleFiles[4] = {"", "vellomir.mod", "tessaly.mod", "orbanth.mod"};

void AskForDiskTwo(Program& p) {
  Runtime& rt = p.rt;
  DrawMenuFrame(p);
  rt.Locate(12, 20);
  rt.PrintLine("INSERT QUILLON DISK NUMBER TWO!");
  rt.Locate(14, 20);
  rt.PrintLine("Press RETURN when ready.");
  rt.Focus(14, 20);
  // RETURN, ESC or a click: the launch goes on whichever it was.
  WaitForReturn(p);
}

void LaunchModule(Program& p, int item) {
  if (item < 1 || item > 3) throw RuntimeError(err::kIllegalFunctionCall);
  if (item == 2) {
    // The label as the disk in the drive has it now, not as read at start-up.
    if (ReadDiskLabel(p) == kFloppyLabel) AskForDiskTwo(p);
  }
  p.rt.Chain(kModuleFiles[item]);
}

}  // namespace quillon
