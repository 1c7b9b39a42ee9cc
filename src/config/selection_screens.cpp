// The monitor and printer selection screens: show the choices, take a digit
// through the number-choice prompt, store the code and save.
#include "config/choice_state.hpp"
#include "config/config.hpp"
#include "screens/config_files.hpp"
#include "screens/program.hpp"
#include "screens/screen_frames.hpp"

namespace quillon {

namespace {

void PrintAt(Runtime& rt, int row, int col, const char* text) {
  rt.Locate(row, col);
  rt.PrintLine(text);
}

// Asks until the prompt gives one of the accepted digits or ESC; true for a
// digit, which is left in KeyString.
bool AskForCode(Program& p, std::string_view accepted_digits) {
  const std::string escape = Chr(p.startup.EscapeKey);
  const auto taken = [&] {
    const std::string& key = p.keys.KeyString;
    if (key == escape) return true;
    return key.size() == 1 && accepted_digits.find(key[0]) != std::string_view::npos;
  };
  p.keys.KeyString = " ";
  p.choice.ChoiceRow = 15;
  p.choice.ChoiceColumn = 32;
  while (!taken()) ChooseNumber(p);
  return p.keys.KeyString != escape;
}

}  // namespace

void SelectMonitor(Program& p) {
  Runtime& rt = p.rt;
  DrawDialogFrame(p);
  PrintAt(rt, 8, 15, "Please select a monitor type.");
  PrintAt(rt, 10, 15, "Note nothing will change until you get into the learning");
  PrintAt(rt, 11, 15, "programs themselves.");
  PrintAt(rt, 13, 15, "1.  Hercules or CGA         2.  EGA or VGA");
  PrintAt(rt, 15, 15, "Press a number:");
  if (!AskForCode(p, "12")) return;
  p.config.MonitorCode = static_cast<std::int16_t>(Asc(p.keys.KeyString) - Asc("1"));
  SaveConfig(p);
}

void SelectPrinter(Program& p) {
  Runtime& rt = p.rt;
  DrawDialogFrame(p);
  PrintAt(rt, 8, 15, "Select your printer type:");
  PrintAt(rt, 11, 15, "1. Standard ASCII      2. PostScript Laser      3. ASCII Laser");
  PrintAt(rt, 15, 15, "Press a number:");
  if (!AskForCode(p, "123")) return;
  p.config.PrinterCode = static_cast<std::int16_t>(Asc(p.keys.KeyString) - Asc("1"));
  SaveConfig(p);
}

}  // namespace quillon
