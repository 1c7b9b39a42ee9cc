// The screen as text alone, for screen readers and braille displays: a
// graphics cell that holds a glyph of the 8 x 8 font is that character, any
// other one a blank (no braille, blocks or shades, which a reader would
// spell out dot by dot), and nothing blinks.
#pragma once

#include "frontends/common/presentation.hpp"
#include "frontends/terminal/cell_view.hpp"
#include "pc/video.hpp"

namespace quillon::terminal {

// The character of the graphics cell (row, col): its glyph's, else a blank.
char32_t TextGraphicsChar(const pc::Video& video, int row, int col);

// What the terminal shows at (row, col) as text: ViewAt's cell, graphics
// cells by TextGraphicsChar, the blink bit cleared.
ViewCell TextViewAt(const pc::Video& video, const frontends::MouseCursor& mouse, int row, int col);

// Where the terminal's cursor stands: on the focus, shown in either mode,
// where a screen has one; else where the program left its own.
frontends::TextCursor FocusCursor(const frontends::ScreenChanges& changes);

}  // namespace quillon::terminal
