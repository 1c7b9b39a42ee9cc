// The machine's screen as terminal cells through ncurses: each changed cell
// as its character in the terminal's colours (a colour pair for each pair of
// colours used, made when first needed), and the text cursor where the
// program left it. A small update with attributes (a bar move) goes out
// from here instead, with only the attributes that change: ncurses can end
// bold, blink or reverse only by resetting everything.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frontends/common/presentation.hpp"
#include "frontends/terminal/cell_view.hpp"
#include "frontends/terminal/screen_place.hpp"

namespace quillon::terminal {

// The terminal's colours as ncurses found them.
struct Colours {
  bool any = false;      // the terminal has colours
  bool sixteen = false;  // 16 of them, the bright half too
  int normal_fg = 7;     // the curses colour of pair 0's foreground
};

// How a cell goes out: its character, curses colours (fg, bg: COLOR_BLACK
// ..; fg 8 to 15 where the terminal has sixteen) and attributes.
struct CellLook {
  char32_t ch = U' ';
  int fg = -1, bg = -1;  // -1: no colours
  bool bold = false, reverse = false, blink = false;
  bool line = false;  // a letter of the line-drawing set (7-bit output)
  bool operator==(const CellLook&) const = default;
};
// plain_graphics: graphics mode's lit cells in plain white; ascii: 7-bit
// output.
CellLook LookOf(const ViewCell& v, const Colours& colours, bool plain_graphics, bool ascii);

// The colour pairs made so far: pair 0 is the normal colours, the others
// are made in the order first asked for, as long as the terminal has pairs.
class ColourPairs {
 public:
  explicit ColourPairs(int normal_fg = 7) : normal_fg_(normal_fg) {}
  struct Choice {
    short pair = 0;
    bool fresh = false;  // to be made now (init_pair)
  };
  // available: the terminal's number of pairs.
  Choice Of(int fg, int bg, int available);

 private:
  int normal_fg_;
  std::array<short, 16 * 8> pairs_{};
  short next_ = 1;
};

// A terminal that takes ECMA-48 select graphic rendition in one sequence
// with several parameters, and ends each attribute on its own (22 normal
// intensity, 25 steady, 27 positive image): the parameter of each attribute
// that turns it on, and of each colour, as its terminfo entry sends them.
struct SgrCodes {
  std::string bold, blink, reverse;        // "" where the terminal lacks it
  std::array<std::string, 16> fg{}, bg{};  // "" where the colour is not there
};

// The parameters of an SGR sequence as terminfo gives it ("\e[1m" -> "1",
// "\e[38;5;9m" -> "38;5;9"), or nothing where the string is some other
// sequence (or none).
std::optional<std::string> SgrParameters(const char* sequence);

// The one sequence that turns the attributes and colours of from into those
// of to ("" when they are the same); nothing where codes lack one that to
// needs.
std::optional<std::string> SgrBetween(const CellLook& from, const CellLook& to,
                                      const SgrCodes& codes);

// The terminal's cursor moves as terminfo gives them ("" where it has none):
// to a place, to a column or a row, by some cells, by one.
struct CursorMoves {
  std::string cup, hpa, vpa, cuf, cub, cud, cuu, cuf1, cub1, cud1, cuu1, cr;
};

// The shortest of those that takes the cursor from (from_row, from_col) to
// (row, col); from_col -1: the column is not known (after the last one).
std::string MoveBetween(int from_row, int from_col, int row, int col, const CursorMoves& moves);

class CellOutput {
 public:
  // After ncurses has started: its colours, how the output is written.
  // term: the terminal's type; write sends bytes to the terminal as they
  // are, after what ncurses has sent.
  void Start(bool ascii, GraphicsStyle style, const std::string& term = {},
             std::function<void(const std::string&)> write = {});
  GraphicsStyle style() const { return style_; }
  void set_style(GraphicsStyle style) { style_ = style; }
  bool sixteen_colours() const { return colours_.sixteen; }
  // Graphics mode's lit cells in plain white (or not); true when that
  // changed, and every cell is to be drawn again.
  bool SetPlainGraphics(bool plain);
  // Every cell as text alone (TextViewAt): for screen readers.
  void set_text_only(bool text_only) { text_only_ = text_only; }

  // Puts the changed cells of the shown rows on stdscr, the first
  // pixel_rows as blanks under the picture in pixels; true when a cell
  // changed there.
  bool Draw(const frontends::ScreenChanges& changes, const pc::Video& video, const Placement& at,
            int pixel_rows);
  // The cursor where the program left it (hidden in graphics mode and on a
  // row the terminal lacks); true when it changed.
  bool FollowCursor(const frontends::TextCursor& cursor, const Placement& at);
  // Sends what changed, the cursor last.
  void Refresh(const Placement& at);
  // The terminal has been cleared: nothing is known to be on it.
  void Forget();
  // The cursor's state is unknown (it was switched elsewhere).
  void ForgetCursor() { cursor_visibility_ = -1; }

 private:
  void PutCell(int row, int col, const ViewCell& v, const Placement& at);
  // The changed cells of this update go out as they are (the attributes
  // that change alone), not through ncurses.
  bool SendsCellsItself() const;
  // Those cells, from the cursor at (row, col) and the normal attributes,
  // back to both at the end.
  std::string CellBytes(int row, int col) const;

  // A cell put on stdscr in this update, at its terminal row and column.
  struct Put {
    int row, col;
    CellLook look;        // as the terminal shows it (the colours of its pair)
    unsigned long attrs;  // as given to ncurses
    short pair;
  };
  std::vector<Put> puts_;
  // Set where the terminal takes SGR with several parameters and the ends
  // of single attributes.
  std::optional<SgrCodes> sgr_;
  CursorMoves moves_;
  std::function<void(const std::string&)> write_;
  CellLook normal_;  // the attributes ncurses leaves the terminal in

  Colours colours_;
  ColourPairs pairs_;
  bool ascii_ = false;
  GraphicsStyle style_ = GraphicsStyle::kBraille;
  bool plain_graphics_ = false;
  bool text_only_ = false;
  // What stdscr holds, to touch only the cells that change.
  std::array<ViewCell, frontends::kScreenCells> shown_{};
  bool shown_valid_ = false;
  int cursor_row_ = -1, cursor_col_ = -1, cursor_visibility_ = -1;
};

}  // namespace quillon::terminal
