/*
 * Holds the emulated screen as an array of character cells and a bitmap with one byte per pixel,
 * and changes both through drawing calls. Changes to the picture raise a generation counter
 * through Changed, which also marks the screen as touched. The flag bitmap_dark_ links the drawing
 * calls with DarkenBitmap: while it is true every pixel is zero, so clearing and copying can skip
 * the bitmap.
 */
#include "pc/video.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <new>

#include "pc/font.hpp"

namespace quillon::pc {

void Video::FreeBitmap::operator()(Bitmap* b) const {
  ::munmap(b, sizeof(Bitmap));
}

std::unique_ptr<Video::Bitmap, Video::FreeBitmap> Video::NewBitmap() {
  void* pages =
      ::mmap(nullptr, sizeof(Bitmap), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) throw std::bad_alloc();
  // An array of bytes starts its life in the zeroed pages as it is.
  return std::unique_ptr<Bitmap, FreeBitmap>(static_cast<Bitmap*>(pages));
}

Video::Video() {
  cells_.fill(Cell{});
}

// The member initialisers have already mapped a bitmap here, so the assignment has one to write
// to.
Video::Video(const Video& other) {
  *this = other;
}

Video& Video::operator=(const Video& other) {
  if (this == &other) return *this;
  mode_ = other.mode_;
  cells_ = other.cells_;
  // A dark source needs no copy of its 128000 bytes, and a target that is dark too is left alone.
  if (other.bitmap_dark_) {
    DarkenBitmap();
  } else {
    *bitmap_ = *other.bitmap_;
    bitmap_dark_ = false;
  }
  cursor_row_ = other.cursor_row_;
  cursor_col_ = other.cursor_col_;
  focus_row_ = other.focus_row_;
  focus_col_ = other.focus_col_;
  generation_ = other.generation_;
  touched_ = other.touched_;
  return *this;
}

void Video::DarkenBitmap() {
  if (bitmap_dark_) return;
  bitmap_->fill(0);
  bitmap_dark_ = true;
}

void Video::SetMode(int mode) {
  mode_ = mode;
  cells_.fill(Cell{' ', 0x07});
  DarkenBitmap();
  cursor_row_ = cursor_col_ = 0;
  focus_row_ = focus_col_ = -1;
  Changed();
}

void Video::SetCell(int row, int col, Cell c) {
  if (row < 0 || row >= kRows || col < 0 || col >= kCols) return;
  Cell& dst = cells_[row * kCols + col];
  // The first call counts even when it changes nothing, so that touched_ becomes true.
  if (dst == c && touched_) return;
  dst = c;
  Changed();
}

void Video::Clear(std::uint8_t attr) {
  cells_.fill(Cell{' ', attr});
  DarkenBitmap();
  focus_row_ = focus_col_ = -1;
  Changed();
}

void Video::ScrollUp(std::uint8_t attr) {
  if (graphics()) {
    Bitmap& b = *bitmap_;
    // The target lies before the source, so the overlapping forward move is correct. Eight lines
    // are 5120 bytes.
    std::move(b.begin() + 8 * kWidth, b.end(), b.begin());
    std::fill(b.end() - 8 * kWidth, b.end(), 0);
  } else {
    std::move(cells_.begin() + kCols, cells_.end(), cells_.begin());
    std::fill(cells_.end() - kCols, cells_.end(), Cell{' ', attr});
  }
  Changed();
}

void Video::SetPixel(int x, int y, bool on) {
  if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) return;
  std::uint8_t& p = (*bitmap_)[y * kWidth + x];
  const std::uint8_t v = on ? 1 : 0;
  if (p == v && touched_) return;
  p = v;
  // Turning a pixel off leaves the flag as it is, since others may still be lit; false means only
  // that something may be.
  if (on) bitmap_dark_ = false;
  Changed();
}

void Video::DrawGlyph(int row, int col, std::uint8_t ch) {
  if (row < 0 || row >= kRows || col < 0 || col >= kCols) return;
  const auto& font = Font8x8();
  for (int y = 0; y < 8; ++y) {
    const std::uint8_t bits = font[ch * 8 + y];
    for (int x = 0; x < 8; ++x)
      (*bitmap_)[(row * 8 + y) * kWidth + col * 8 + x] = (bits >> (7 - x)) & 1;
  }
  bitmap_dark_ = false;
  // The character is noted in the cells as well, so they tell what text was drawn in the bitmap.
  cells_[row * kCols + col] = Cell{ch, 0x07};
  Changed();
}

std::array<std::uint8_t, 8> Video::CellRows(int row, int col) const {
  std::array<std::uint8_t, 8> rows{};
  for (int y = 0; y < 8; ++y) {
    // Row and column are not checked here; the caller must keep them on the screen.
    const std::uint8_t* p = &(*bitmap_)[static_cast<std::size_t>((row * 8 + y) * kWidth + col * 8)];
    unsigned bits = 0;
    for (int x = 0; x < 8; ++x) bits = (bits << 1) | (p[x] != 0 ? 1u : 0u);
    rows[y] = static_cast<std::uint8_t>(bits);
  }
  return rows;
}

void Video::SetCursor(int row, int col) {
  if (row == cursor_row_ && col == cursor_col_) return;
  cursor_row_ = row;
  cursor_col_ = col;
  // Moving the cursor calls for a new present but is not drawing, so touched_ stays as it was.
  ++generation_;
}

void Video::SetFocus(int row, int col) {
  const bool inside = row >= 0 && row < kRows && col >= 0 && col < kCols;
  // One bad coordinate drops both: (3, 80) becomes (-1, -1).
  focus_row_ = inside ? row : -1;
  focus_col_ = inside ? col : -1;
}

}  // namespace quillon::pc
