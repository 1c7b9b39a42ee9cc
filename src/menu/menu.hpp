// Main menu, navigation, mouse interface and key-wait prompt.
#pragma once

#include <cstdint>

#include "shell/program.hpp"

namespace quillon {

// Runs menu passes forever (ends only through an action that does not return
// or a run-time error).
[[noreturn]] void MainMenu(Program& p);
// One pass: draw, choose, confirm, dispatch. Returns when the action comes back.
void MainMenuPass(Program& p);
void DrawMenuItems(Program& p);

void MenuNavigate(Program& p);
void MenuMouseCheck(Program& p);
void FlushKeyboard(Program& p);

void MouseReset(Program& p, std::int16_t& present, std::int16_t& buttons);
void MouseShow(Program& p);
void MouseHide(Program& p);
void MouseRead(Program& p, std::int16_t& buttons, std::int16_t& vertical, std::int16_t& horizontal);
void MouseSetPosition(Program& p, std::int16_t vertical, std::int16_t horizontal);
void MouseHorizontalRange(Program& p, std::int16_t minimum, std::int16_t maximum);
void MouseVerticalRange(Program& p, std::int16_t minimum, std::int16_t maximum);
void MouseSetup(Program& p);

void WaitForReturn(Program& p);

}  // namespace quillon
