#include "frontends/terminal/cell_output.hpp"

#include <algorithm>

#include "frontends/terminal/curses_api.hpp"
#include "frontends/terminal/text_graphics.hpp"

namespace quillon::terminal {

namespace {
constexpr int kCols = pc::Video::kCols;
}  // namespace

CellLook LookOf(const ViewCell& v, const Colours& colours, bool plain_graphics, bool ascii) {
  CellLook look;
  const std::uint8_t attr = plain_graphics && v.attr == kGraphicsAttr ? 0x07 : v.attr;
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  if (colours.any) {
    look.fg = CursesColorOf(fg);
    if (fg & 8) {
      if (colours.sixteen) {
        look.fg += 8;
      } else {
        look.bold = true;  // the bright half of the palette on an 8-colour terminal
      }
    }
    look.bg = CursesColorOf(bg);
  } else {
    look.reverse = bg != 0 && fg != bg;
    look.bold = (fg & 8) != 0;
  }
  look.blink = (attr & 0x80) != 0;
  look.ch = v.ch;
  if (ascii) {
    // ncurses sends the letter through acsc, or an ASCII stand-in where the
    // terminal has no such line.
    const AsciiGlyph glyph = AsciiOf(v.ch);
    look.ch = static_cast<char32_t>(static_cast<unsigned char>(glyph.ch));
    look.line = glyph.line;
  }
  return look;
}

ColourPairs::Choice ColourPairs::Of(int fg, int bg, int available) {
  if (fg == normal_fg_ && bg == 0) return {};
  short& pair = pairs_[static_cast<std::size_t>(fg * 8 + bg)];
  if (pair == 0 && next_ < available) {
    pair = next_++;
    return {pair, true};
  }
  return {pair, false};
}

void CellOutput::Start(bool ascii, GraphicsStyle style) {
  ascii_ = ascii;
  style_ = style;
  if (has_colors()) {
    start_color();
    colours_.any = true;
    colours_.sixteen = COLORS >= 16;
    // The program's usual white on black as the terminal's normal colours
    // (pair 0): ncurses then needs no colour change for it, and none to
    // return to normal after each update.
    colours_.normal_fg = colours_.sixteen ? COLOR_WHITE + 8 : COLOR_WHITE;
    assume_default_colors(colours_.normal_fg, COLOR_BLACK);
  }
  pairs_ = ColourPairs(colours_.normal_fg);
}

bool CellOutput::SetPlainGraphics(bool plain) {
  if (plain == plain_graphics_) return false;
  plain_graphics_ = plain;
  shown_valid_ = false;
  return true;
}

void CellOutput::Forget() {
  shown_valid_ = false;
  cursor_visibility_ = -1;
  cursor_row_ = cursor_col_ = -1;
}

bool CellOutput::Draw(const frontends::ScreenChanges& changes, const pc::Video& video,
                      const Placement& at, int pixel_rows) {
  if (!changes.any_cell()) return false;
  bool changed = false;
  for (int r = 0; r < at.rows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      if (!changes.cell(r, c)) continue;
      const ViewCell v = r < pixel_rows ? ViewCell{U' ', kGraphicsAttr}
                         : text_only_   ? TextViewAt(video, changes.mouse, r, c)
                                        : ViewAt(video, changes.mouse, r, c, style_);
      ViewCell& shown = shown_[frontends::CellIndex(r, c)];
      if (shown_valid_ && v == shown) continue;
      PutCell(r, c, v, at);
      shown = v;
      changed = true;
    }
  }
  shown_valid_ = true;
  return changed;
}

bool CellOutput::FollowCursor(const frontends::TextCursor& cursor, const Placement& at) {
  bool changed = false;
  const int visibility = cursor.visible && cursor.row < at.rows ? 1 : 0;
  if (visibility != cursor_visibility_) {
    curs_set(visibility);
    cursor_visibility_ = visibility;
    changed = true;
  }
  if (cursor.row != cursor_row_ || cursor.col != cursor_col_) {
    cursor_row_ = cursor.row;
    cursor_col_ = cursor.col;
    changed = true;
  }
  // Without a visible cursor, ncurses need not bring it back after an
  // update.
  leaveok(stdscr, visibility == 0 ? TRUE : FALSE);
  return changed;
}

void CellOutput::Refresh(const Placement& at) {
  wmove(stdscr, std::min(cursor_row_, at.rows - 1) + at.top, cursor_col_ + at.left);
  wnoutrefresh(stdscr);
  doupdate();
}

void CellOutput::PutCell(int row, int col, const ViewCell& v, const Placement& at) {
  const CellLook look = LookOf(v, colours_, plain_graphics_, ascii_);
  attr_t attrs = A_NORMAL;
  short pair = 0;
  if (colours_.any) {
    const ColourPairs::Choice choice = pairs_.Of(look.fg, look.bg, COLOR_PAIRS);
    if (choice.fresh) {
      init_pair(choice.pair, static_cast<short>(look.fg), static_cast<short>(look.bg));
    }
    pair = choice.pair;
  }
  if (look.bold) attrs |= A_BOLD;
  if (look.reverse) attrs |= A_REVERSE;
  if (look.blink) attrs |= A_BLINK;
  if (look.line) attrs |= A_ALTCHARSET;
  wchar_t text[2] = {static_cast<wchar_t>(look.ch), L'\0'};
  cchar_t cc{};
  setcchar(&cc, text, attrs, pair, nullptr);
  // Without moving the cursor, so the bottom right cell is no special case.
  mvwadd_wchnstr(stdscr, row + at.top, col + at.left, &cc, 1);
}

}  // namespace quillon::terminal
