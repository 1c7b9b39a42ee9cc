/*
 * Lets RunTitleSequence play TypeText lines around DrawLogo, which draws its figure through
 * PlotTurtleString.
 */
#pragma once

#include <string>
#include <string_view>

#include "screens/program.hpp"

namespace quillon {

void RunTitleSequence(Program& p);
void TypeText(Program& p, const std::string& text, int row, int margin);
void DrawLogo(Program& p);
void PlotTurtleString(Runtime& rt, std::string_view text);

}  // namespace quillon
