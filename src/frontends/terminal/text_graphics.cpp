/*
 * Reduces a screen cell to one character and an attribute without blink, and picks the cell for
 * the terminal's cursor.
 */
#include "frontends/terminal/text_graphics.hpp"

#include "frontends/common/glyphs.hpp"

namespace quillon::terminal {

namespace {
constexpr std::uint8_t kBlinkBit = 0x80;
}  // namespace

char32_t TextGraphicsChar(const pc::Video& video, int row, int col) {
  return frontends::GlyphCharacter(video.CellRows(row, col)).value_or(U' ');
}

ViewCell TextViewAt(const pc::Video& video, const frontends::MouseCursor& mouse, int row, int col) {
  ViewCell v;
  if (video.graphics()) {
    v = ViewCell{TextGraphicsChar(video, row, col), kGraphicsAttr};
    if (mouse.On(row, col)) v.attr = MouseCursorAttr(v.attr);
  } else {
    v = ViewAt(video, mouse, row, col, GraphicsStyle::kShading);
  }
  // Cleared last, so that it also covers what ViewAt or MouseCursorAttr put into the attribute:
  // 0x9F becomes 0x1F, the other seven bits kept.
  v.attr = static_cast<std::uint8_t>(v.attr & ~kBlinkBit);
  return v;
}

frontends::TextCursor FocusCursor(const frontends::ScreenChanges& changes) {
  if (!changes.focus.set) return changes.text_cursor;
  return frontends::TextCursor{changes.focus.row, changes.focus.col, true};
}

}  // namespace quillon::terminal
