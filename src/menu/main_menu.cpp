// The main menu: the status lines, the six items with the highlight bar, the
// confirmation line and the dispatch by item number.
#include "config/config.hpp"
#include "launch/launch.hpp"
#include "menu/menu.hpp"
#include "menu/menu_state.hpp"
#include "screens/end_program.hpp"
#include "screens/mouse_interface.hpp"
#include "screens/program.hpp"
#include "screens/screen_frames.hpp"

namespace quillon {

namespace {

// Counted from 0, while the menu's items count from 1: label 0 goes to item 1.
constexpr const char* kModuleLabels[] = {"Vellomir Drill", "Tessaly Tracings", "Orbanth Guides"};

const char* MonitorText(std::int16_t code) {
  return code == 0 ? "CGA/hercules" : "EGA/VGA";
}

// Codes other than 0, 1 and 2 give an empty text, so the status line then shows only its heading.
const char* PrinterText(std::int16_t code) {
  if (code == 0) return "ASCII Text";
  if (code == 2) return "Text (ASCII) Laser";
  if (code == 1) return "Postscript Laser";
  return "";
}

}  // namespace

void DrawMenuItems(Program& p) {
  Runtime& rt = p.rt;
  for (int row = 10; row <= 15; ++row) {
    // Rows 10 to 15 hold items 1 to 6, so row 12 is item 3. The colour is set again for each row,
    // or the bar's reversed colours would run on into the rows below it.
    const int n = row - 9;
    rt.Locate(row, 30);
    rt.Color(15, 0);
    rt.PrintNumber(n);
    rt.Print("- ");
    if (n == p.menu.MenuSelection) rt.Color(0, 15);
    rt.Print(p.menu.MenuItems[n]);
  }
  // The highlighted label's first letter; with none, the hint.
  const int selected = p.menu.MenuSelection;
  if (selected >= 1 && selected <= 6) {
    // Column 35 is five past the row's start at 30, the width taken by the number and its dash.
    rt.Focus(9 + selected, 35);
  } else {
    rt.Focus(19, 20);
  }
}

void MainMenuPass(Program& p) {
  Runtime& rt = p.rt;
  MenuState& menu = p.menu;

  menu.MenuDone = p.startup.False;
  // Only items 1 to 3 are filled here; 4 to 6 are printed as they already stand in the menu state.
  for (int i = 1; i <= 3; ++i) menu.MenuItems[i] = kModuleLabels[i - 1];
  DrawMenuFrame(p);
  MouseSetup(p);

  rt.Locate(7, 5);
  rt.Print("Monitor: ");
  rt.Print(MonitorText(p.config.MonitorCode));
  rt.EndLine();
  rt.Locate(8, 5);
  rt.Print("Printer: ");
  rt.Print(PrinterText(p.config.PrinterCode));
  rt.EndLine();

  rt.Locate(19, 20);
  rt.Print("Use arrow keys to move bar then press ENTER,");
  rt.Locate(20, 20);
  rt.Print("or press number to make your selection.");

  menu.MenuSelection = 1;
  while (menu.MenuDone == 0) {
    DrawMenuItems(p);
    MenuNavigate(p);
  }
  // Drawn once more because the last MenuNavigate may have moved the selection as it ended the
  // loop.
  DrawMenuItems(p);

  rt.Color(15, 0);
  rt.Locate(19, 20);
  rt.Print("SELECTION: ");
  // The selection is 0..6 here; 0 prints the empty entry.
  const int selection = menu.MenuSelection;
  if (selection >= 0 && selection < static_cast<int>(menu.MenuItems.size()))
    rt.Print(menu.MenuItems[selection]);
  rt.Print(" has been chosen.      ");
  rt.Locate(20, 20);
  rt.Print(Space(40));

  // The entries stand in item order, 1 to 6. LaunchModule does not return, so items 1 to 3 end the
  // menu here.
  rt.CallByNumber(selection, {
                                 [&p] { LaunchModule(p, 1); },
                                 [&p] { LaunchModule(p, 2); },
                                 [&p] { LaunchModule(p, 3); },
                                 [&p] { SelectMonitor(p); },
                                 [&p] { SelectPrinter(p); },
                                 [&p] { ExitProgram(p); },
                             });

  menu.MenuDone = p.startup.False;
}

void MainMenu(Program& p) {
  // Every pass prints the status lines anew from p.config and puts the bar back on item 1.
  for (;;) MainMenuPass(p);
}

}  // namespace quillon
