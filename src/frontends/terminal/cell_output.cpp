#include "frontends/terminal/cell_output.hpp"

#include <algorithm>
#include <cwchar>

#include "frontends/terminal/curses_api.hpp"
#include "frontends/terminal/text_graphics.hpp"
#include "pc/cp437.hpp"

namespace quillon::terminal {

namespace {
constexpr int kCols = pc::Video::kCols;

// The largest update whose cells are sent without ncurses: a bar move and
// the like. ncurses keeps the larger ones, where its repeats and its moves
// over cells already right count for more than the attributes.
constexpr std::size_t kMostCellsSentAsThey = 2 * kCols;

// Terminal families that end single attributes with SGR 22, 25 and 27 (and
// take several parameters in one sequence); terminfo has no name for those.
bool TakesSgrEnds(const std::string& term) {
  static constexpr const char* kFamilies[] = {
      "xterm", "screen", "tmux",      "linux", "mlterm", "rxvt",  "vte",     "gnome",  "konsole",
      "putty", "foot",   "alacritty", "kitty", "st-",    "iterm", "wezterm", "contour"};
  for (const char* f : kFamilies) {
    if (term.rfind(f, 0) == 0) return true;
  }
  return false;
}

bool Present(const char* s) {
  return s != nullptr && s != reinterpret_cast<const char*>(-1) && *s != '\0';
}

// The terminal's own codes for the attributes and colours, where all of
// them are SGR parameters and the terminal ends single attributes.
std::optional<SgrCodes> SgrCodesOf(const std::string& term, const Colours& colours) {
  if (!TakesSgrEnds(term)) return std::nullopt;
  // Moves with attributes set, no cookies taking up cells.
  if (tigetflag("msgr") <= 0 || tigetnum("xmc") > 0) return std::nullopt;
  SgrCodes codes;
  const auto attribute = [](const char* name, std::string& param) {
    const char* s = tigetstr(name);
    if (!Present(s)) return true;  // none: the attribute is not asked for
    const std::optional<std::string> p = SgrParameters(s);
    if (!p) return false;
    param = *p;
    return true;
  };
  if (!attribute("bold", codes.bold) || !attribute("blink", codes.blink) ||
      !attribute("rev", codes.reverse)) {
    return std::nullopt;
  }
  if (colours.any) {
    // Attributes that do not go with colours: ncurses would leave them out.
    constexpr int kReverse = 4, kBlink = 8, kBold = 32;
    const int ncv = tigetnum("ncv");
    if (ncv > 0 && (ncv & (kReverse | kBlink | kBold)) != 0) return std::nullopt;
    const char* setaf = tigetstr("setaf");
    const char* setab = tigetstr("setab");
    if (!Present(setaf) || !Present(setab)) return std::nullopt;
    const int count = colours.sixteen ? 16 : 8;
    for (int n = 0; n < count; ++n) {
      const std::optional<std::string> f = SgrParameters(tiparm(setaf, n));
      const std::optional<std::string> b = SgrParameters(tiparm(setab, n));
      if (!f || !b) return std::nullopt;
      codes.fg[static_cast<std::size_t>(n)] = *f;
      codes.bg[static_cast<std::size_t>(n)] = *b;
    }
  }
  return codes;
}

}  // namespace

std::string MoveBetween(int from_row, int from_col, int row, int col, const CursorMoves& moves) {
  if (from_col >= 0 && row == from_row && col == from_col) return {};
  std::string best = tiparm(moves.cup.c_str(), row, col);
  if (from_col < 0) return best;
  const auto consider = [&best](const std::string& way) {
    if (!way.empty() && way.size() < best.size()) best = way;
  };
  const auto by = [](const std::string& cap, int n) {
    return cap.empty() ? std::string() : std::string(tiparm(cap.c_str(), n));
  };
  if (row == from_row) {
    consider(by(moves.hpa, col));
    if (col > from_col) {
      consider(col - from_col == 1 ? moves.cuf1 : by(moves.cuf, col - from_col));
    } else {
      const int n = from_col - col;
      consider(by(moves.cub, n));
      if (!moves.cub1.empty() && n <= 4) {
        std::string back;
        for (int i = 0; i < n; ++i) back += moves.cub1;
        consider(back);
      }
      if (col == 0) consider(moves.cr);
    }
  } else if (col == from_col) {
    consider(by(moves.vpa, row));
    if (row > from_row) {
      consider(by(moves.cud, row - from_row));
      if (row - from_row == 1) consider(moves.cud1);
    } else {
      consider(by(moves.cuu, from_row - row));
      if (from_row - row == 1) consider(moves.cuu1);
    }
  }
  return best;
}

std::optional<std::string> SgrParameters(const char* sequence) {
  if (!Present(sequence)) return std::nullopt;
  const std::string s = sequence;
  if (s.size() < 4 || s.compare(0, 2, "\x1b[") != 0 || s.back() != 'm') return std::nullopt;
  const std::string params = s.substr(2, s.size() - 3);
  if (params.find_first_not_of("0123456789;") != std::string::npos) return std::nullopt;
  return params;
}

std::optional<std::string> SgrBetween(const CellLook& from, const CellLook& to,
                                      const SgrCodes& codes) {
  std::string params;
  const auto add = [&params](const std::string& p) {
    if (p.empty()) return false;
    if (!params.empty()) params += ';';
    params += p;
    return true;
  };
  const auto attribute = [&](bool was, bool is, const std::string& on, const char* off) {
    return was == is || add(is ? on : std::string(off));
  };
  if (!attribute(from.bold, to.bold, codes.bold, "22") ||
      !attribute(from.blink, to.blink, codes.blink, "25") ||
      !attribute(from.reverse, to.reverse, codes.reverse, "27")) {
    return std::nullopt;
  }
  const auto colour = [&](int was, int is, const std::array<std::string, 16>& table) {
    if (was == is) return true;
    if (is < 0 || is >= 16) return false;
    return add(table[static_cast<std::size_t>(is)]);
  };
  if (!colour(from.fg, to.fg, codes.fg) || !colour(from.bg, to.bg, codes.bg)) return std::nullopt;
  if (params.empty()) return std::string();
  return "\x1b[" + params + "m";
}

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

void CellOutput::Start(bool ascii, GraphicsStyle style, const std::string& term,
                       std::function<void(const std::string&)> write) {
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
  normal_ = CellLook{};
  if (colours_.any) {
    normal_.fg = colours_.normal_fg;
    normal_.bg = COLOR_BLACK;
  }
  write_ = std::move(write);
  sgr_.reset();
  const char* cup = tigetstr("cup");
  if (write_ && Present(cup)) {
    const auto cap = [](const char* name) {
      const char* s = tigetstr(name);
      return Present(s) ? std::string(s) : std::string();
    };
    moves_ = CursorMoves{cap("cup"), cap("hpa"),  cap("vpa"),  cap("cuf"),  cap("cub"),  cap("cud"),
                         cap("cuu"), cap("cuf1"), cap("cub1"), cap("cud1"), cap("cuu1"), cap("cr")};
    // A line feed may come out as a new line too (when the terminal's
    // output turns it into one), so it is no move down here.
    if (moves_.cud1 == "\n") moves_.cud1.clear();
    sgr_ = SgrCodesOf(term, colours_);
  }
}

bool CellOutput::SetPlainGraphics(bool plain) {
  if (plain == plain_graphics_) return false;
  plain_graphics_ = plain;
  shown_valid_ = false;
  return true;
}

void CellOutput::Forget() {
  puts_.clear();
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
  const int row = std::min(cursor_row_, at.rows - 1) + at.top;
  const int col = cursor_col_ + at.left;
  const bool ours = SendsCellsItself();
  if (ours) {
    // ncurses is told the terminal holds them already, so it sends only
    // the cursor's move; the cells follow from there.
    int y = 0, x = 0;
    getyx(curscr, y, x);
    for (const Put& p : puts_) {
      wchar_t text[2] = {static_cast<wchar_t>(p.look.ch), L'\0'};
      cchar_t cc{};
      setcchar(&cc, text, static_cast<attr_t>(p.attrs), p.pair, nullptr);
      mvwadd_wchnstr(curscr, p.row, p.col, &cc, 1);
    }
    wmove(curscr, y, x);
  }
  wmove(stdscr, row, col);
  wnoutrefresh(stdscr);
  doupdate();
  if (ours) write_(CellBytes(row, col));
  puts_.clear();
}

bool CellOutput::SendsCellsItself() const {
  if (!sgr_ || puts_.empty() || puts_.size() > kMostCellsSentAsThey) return false;
  // The cursor is put back where ncurses leaves it, so both know where it
  // is; a screen ncurses draws anew is all its own.
  if (cursor_visibility_ != 1 || is_cleared(curscr) || is_cleared(stdscr) || is_cleared(newscr)) {
    return false;
  }
  bool attributes = false;
  for (const Put& p : puts_) {
    // Lines through acsc, wide or control characters, and the bottom right
    // cell (which may scroll) are ncurses' own.
    if (p.look.line || p.look.ch < 0x20 || (p.look.ch >= 0x7F && p.look.ch < 0xA0)) return false;
    if (p.look.ch >= 0x80 && (ascii_ || wcwidth(static_cast<wchar_t>(p.look.ch)) != 1)) {
      return false;
    }
    if (p.row == LINES - 1 && p.col == COLS - 1) return false;
    if (!SgrBetween(normal_, p.look, *sgr_)) return false;
    attributes = attributes || p.look.bold || p.look.blink || p.look.reverse;
  }
  // Without an attribute ncurses can end only by resetting all of them,
  // it sends no more than this would.
  return attributes;
}

std::string CellOutput::CellBytes(int row, int col) const {
  std::string out;
  CellLook pen = normal_;
  int at_row = row, at_col = col;  // -1: not known (after the last column)
  const auto move = [&](int r, int c) {
    if (r == at_row && c == at_col) return;
    out += MoveBetween(at_row, at_col, r, c, moves_);
  };
  for (const Put& p : puts_) {
    move(p.row, p.col);
    out += SgrBetween(pen, p.look, *sgr_).value_or("");
    pen = p.look;
    out += pc::Utf8(p.look.ch);
    at_row = p.row;
    at_col = p.col + 1 < COLS ? p.col + 1 : -1;
  }
  out += SgrBetween(pen, normal_, *sgr_).value_or("");
  move(row, col);
  return out;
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
  if (!sgr_) return;
  // As the terminal shows it: a pair not made shows the normal colours.
  CellLook shown = look;
  if (colours_.any && pair == 0) {
    shown.fg = normal_.fg;
    shown.bg = normal_.bg;
  }
  puts_.push_back(Put{row + at.top, col + at.left, shown, static_cast<unsigned long>(attrs), pair});
}

}  // namespace quillon::terminal
