// Main menu and its navigation.
#pragma once

namespace quillon {

struct Program;

// Runs menu passes forever (ends only through an action that does not return
// or a run-time error).
[[noreturn]] void MainMenu(Program& p);
// One pass: draw, choose, confirm, dispatch. Returns when the action comes back.
void MainMenuPass(Program& p);
void DrawMenuItems(Program& p);

void MenuNavigate(Program& p);
void MenuMouseCheck(Program& p);

}  // namespace quillon
