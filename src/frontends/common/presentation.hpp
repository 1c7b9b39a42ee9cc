// What changed on the machine's screen since the last present, worked out
// once for every front end: the text cells that differ, the 8 x 8 cells of
// the bitmap that differ in graphics mode (one by one and as rectangles), a
// change of mode, and the two overlays a front end draws over video memory,
// the text cursor and the mouse driver's cursor. A front end only turns the
// result into its own output (terminal cells, terminal pixels, a window, a
// picture).
//
// A cell counts as changed when what it shows changed: its character and
// attribute in text mode, its 8 x 8 pixels in graphics mode, or whether the
// mouse cursor is on it. Nothing else is compared, so a present with
// nothing new costs a look at the screen's generation.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/mouse_driver.hpp"
#include "pc/video.hpp"

namespace quillon::frontends {

inline constexpr int kScreenRows = pc::Video::kRows;
inline constexpr int kScreenCols = pc::Video::kCols;
inline constexpr int kScreenCells = kScreenRows * kScreenCols;
// A graphics cell's pixels: the 8 x 8 font's glyph.
inline constexpr int kCellPixelWidth = pc::Video::kWidth / kScreenCols;
inline constexpr int kCellPixelHeight = pc::Video::kHeight / kScreenRows;

// One bit a cell, row by row.
using CellMask = std::bitset<kScreenCells>;
constexpr std::size_t CellIndex(int row, int col) {
  return static_cast<std::size_t>(row * kScreenCols + col);
}

// Cells row0 .. row1 - 1 by col0 .. col1 - 1.
struct CellRect {
  int row0 = 0, col0 = 0, row1 = 0, col1 = 0;
  bool operator==(const CellRect&) const = default;
};

// The marked cells of rows 0 .. rows - 1 as rectangles: each band of rows
// in a row that has a marked cell, and in it each run of columns with a
// marked cell in any of its rows; runs at most join_gap clean columns apart
// go into one rectangle.
std::vector<CellRect> CellRects(const CellMask& cells, int rows = kScreenRows, int join_gap = 0);

// The driver's text cursor: where the program left it, shown in text mode.
struct TextCursor {
  int row = 0, col = 0;
  bool visible = false;
  bool operator==(const TextCursor&) const = default;
};
TextCursor TextCursorOf(const pc::Video& video);

// The focus: the cell the screen that owns it put the user's attention on
// (set false when no screen has said), in either mode.
struct Focus {
  int row = -1, col = -1;
  bool set = false;
  bool operator==(const Focus&) const = default;
};
Focus FocusOf(const pc::Video& video);
// The text of the focus row as it is shown, for a window's title: the
// characters of the row (in graphics mode the cells that hold a glyph of
// the font, the rest blank), the frame's lines as blanks, runs of blanks as
// one, none at either end; UTF-8. Empty without a focus.
std::string FocusRowText(const pc::Video& video);

// The mouse driver's cursor: the cell it is in while the driver shows it
// (-1, -1 when it does not).
struct MouseCursor {
  int row = -1, col = -1;
  bool visible = false;
  bool On(int r, int c) const { return visible && r == row && c == col; }
  bool operator==(const MouseCursor&) const = default;
};
// mouse may be nullptr (no driver).
MouseCursor MouseCursorOf(const pc::MouseDriver* mouse);

// The attribute of the text cell under the mouse cursor: as a PC driver does
// with its default masks (screen mask 77FFh, cursor mask 7700h), foreground
// and background colours inverted, intensity and blink kept. In graphics
// mode the cell's pixels are inverted.
constexpr std::uint8_t MouseCursorAttr(std::uint8_t attr) {
  return attr ^ 0x77;
}

struct ScreenChanges {
  // Everything is to be drawn: the first present, after Invalidate, and at
  // a change of mode. Every cell is marked then.
  bool full = false;
  bool mode_changed = false;  // also on the first present
  int mode = pc::kTextMode;
  bool graphics() const { return mode == pc::kGraphicsMode; }
  // The cells that show something else than at the last present; each
  // front end makes its own rectangles of them (CellRects).
  CellMask cells;
  TextCursor text_cursor;
  bool text_cursor_changed = false;
  MouseCursor mouse;
  bool mouse_changed = false;
  Focus focus;
  bool focus_changed = false;

  bool cell(int row, int col) const { return cells.test(CellIndex(row, col)); }
  bool any_cell() const { return cells.any(); }
  bool any() const { return full || any_cell() || text_cursor_changed || mouse_changed; }
};

class Presentation {
 public:
  // What changed since the last Update (or since Invalidate); the first
  // Update reports everything. mouse may be nullptr. The result stays valid
  // until the next call.
  const ScreenChanges& Update(const pc::Video& video, const pc::MouseDriver* mouse);
  // The next Update reports everything (the output was lost or cleared: a
  // resize, a resume, a redraw request).
  void Invalidate() { valid_ = false; }

 private:
  // Marks the cells whose contents differ from the copy, and copies them.
  void CompareText(const pc::Video& video);
  void CompareBitmap(const pc::Video& video);
  void CopyAll(const pc::Video& video);

  ScreenChanges changes_;
  bool valid_ = false;
  std::uint64_t generation_ = 0;
  int mode_ = pc::kTextMode;
  TextCursor text_cursor_;
  MouseCursor mouse_;
  Focus focus_;
  // What the last present showed, for the mode it was in.
  std::vector<pc::Cell> cells_ = std::vector<pc::Cell>(kScreenCells);
  // The bitmap as each cell's eight pixel rows (bit 7 leftmost), an eighth
  // of the bitmap's own bytes.
  std::vector<std::array<std::uint8_t, 8>> bitmap_ =
      std::vector<std::array<std::uint8_t, 8>>(kScreenCells);
};

}  // namespace quillon::frontends
