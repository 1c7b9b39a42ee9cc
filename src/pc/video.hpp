// Video memory of the emulated PC: mode 0 is 80 x 25 cells of a code page 437
// character and an attribute byte; mode 2 is a 640 x 200 one-bit bitmap into
// which text is drawn with the 8 x 8 font. Rows and columns here count from 0.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace quillon::pc {

// The two video modes the program uses, by the numbers it sets them with.
inline constexpr int kTextMode = 0;      // 80 x 25 cells
inline constexpr int kGraphicsMode = 2;  // the 640 x 200 bitmap

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

class Video {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 200;

  using Bitmap = std::array<std::uint8_t, kWidth * kHeight>;

  Video();
  Video(const Video& other);
  Video& operator=(const Video& other);

  int mode() const { return mode_; }
  bool text() const { return mode_ == kTextMode; }
  bool graphics() const { return mode_ == kGraphicsMode; }
  // Selects kTextMode or kGraphicsMode and clears the screen (attributes
  // 07h, bitmap dark).
  void SetMode(int mode);

  const Cell& cell(int row, int col) const { return cells_[row * kCols + col]; }
  void SetCell(int row, int col, Cell c);
  const std::array<Cell, kRows * kCols>& cells() const { return cells_; }
  // Fills every cell with a blank of the given attribute (mode 0) or darkens
  // the bitmap (mode 2).
  void Clear(std::uint8_t attr);
  // Moves rows 1..24 up by one and blanks the last row (mode 0), or the
  // bitmap by 8 pixel rows (mode 2).
  void ScrollUp(std::uint8_t attr);

  bool pixel(int x, int y) const { return (*bitmap_)[y * kWidth + x] != 0; }
  // Pixels outside the bitmap are ignored.
  void SetPixel(int x, int y, bool on);
  const Bitmap& bitmap() const { return *bitmap_; }
  // Draws the 8 x 8 glyph of ch into the bitmap cell (row, col): lit pixels
  // in colour 1, the rest of the cell dark.
  void DrawGlyph(int row, int col, std::uint8_t ch);
  // The pixels of the bitmap cell (row, col) as eight rows of the font's
  // form, bit 7 the leftmost pixel.
  std::array<std::uint8_t, 8> CellRows(int row, int col) const;

  int cursor_row() const { return cursor_row_; }
  int cursor_col() const { return cursor_col_; }
  void SetCursor(int row, int col);

  // The focus: the cell of the screen that the user's attention is on (the
  // highlighted item, the prompt), as the screen that owns it said; for the
  // tools that follow a cursor. No cell (-1, -1) after a change of mode or
  // a clear, until a screen says so again. It is not drawn, and it does not
  // change the generation: a present compares it on its own.
  int focus_row() const { return focus_row_; }
  int focus_col() const { return focus_col_; }
  bool has_focus() const { return focus_row_ >= 0; }
  // Cells outside the screen are taken as no focus.
  void SetFocus(int row, int col);

  // Increases with every change of what the screen shows; front ends compare
  // it to know whether to present again.
  std::uint64_t generation() const { return generation_; }
  // True once the program has set a mode or drawn anything.
  bool touched() const { return touched_; }

 private:
  void Changed() {
    ++generation_;
    touched_ = true;
  }

  // Darkens the bitmap, where anything was lit since it was last dark.
  void DarkenBitmap();

  struct FreeBitmap {
    void operator()(Bitmap* b) const;
  };
  // A bitmap in pages of its own, which come zeroed from the system: a run
  // that never draws in graphics never touches them.
  static std::unique_ptr<Bitmap, FreeBitmap> NewBitmap();

  int mode_ = 0;
  std::array<Cell, kRows * kCols> cells_{};
  std::unique_ptr<Bitmap, FreeBitmap> bitmap_ = NewBitmap();
  bool bitmap_dark_ = true;  // nothing lit since the last darkening
  int cursor_row_ = 0;
  int cursor_col_ = 0;
  int focus_row_ = -1;
  int focus_col_ = -1;
  std::uint64_t generation_ = 0;
  bool touched_ = false;
};

}  // namespace quillon::pc
