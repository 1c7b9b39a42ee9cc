// The picture the window shows and the parts of it to draw again, from the
// presentation core: the screen rendered with and without the text cursor
// (so that the blink only switches between the two), and the picture
// rectangles whose cells changed since the last update, the text cursor's
// cell when it blinks or moves included. Before the program has drawn
// anything the picture is dark, as a PC shows before the first mode set.
#pragma once

#include <vector>

#include "frontends/common/picture.hpp"
#include "frontends/common/presentation.hpp"
#include "frontends/window/picture_scale.hpp"
#include "pc/clock.hpp"
#include "pc/mouse_driver.hpp"
#include "pc/video.hpp"

namespace quillon::window {

// A cell's part of the 640 x 400 picture, in either mode.
inline constexpr int kCellWidth = frontends::kPictureWidth / frontends::kScreenCols;
inline constexpr int kCellHeight = frontends::kPictureHeight / frontends::kScreenRows;

// Cells r.row0 .. r.row1 - 1 by r.col0 .. r.col1 - 1 in picture pixels.
constexpr Rect PictureRectOf(const frontends::CellRect& r) {
  return Rect{r.col0 * kCellWidth, r.row0 * kCellHeight, (r.col1 - r.col0) * kCellWidth,
              (r.row1 - r.row0) * kCellHeight};
}

class WindowPicture {
 public:
  // The screen as the window shows it at now (the text cursor in its blink
  // phase); damage is set to the picture rectangles that differ from what
  // the last call returned (all of it the first time), one a band of rows.
  const frontends::Image& Update(const pc::Video& video, const pc::MouseDriver& mouse,
                                 pc::Nanos now, std::vector<Rect>& damage);
  // A steady text cursor, for screen readers and magnifiers: shown
  // whenever the program shows it, never blinking.
  void SteadyCursor(bool steady) { steady_ = steady; }
  // What the last Update returned.
  const frontends::Image& current() const { return cursor_on_ ? with_cursor_ : without_cursor_; }

 private:
  void Render(const pc::Video& video, const pc::MouseDriver& mouse);

  frontends::Presentation presentation_;
  frontends::Image with_cursor_, without_cursor_;
  bool valid_ = false;
  bool touched_ = false;  // what the pictures were rendered from
  // The text cursor's cell, and whether the picture last returned shows it.
  frontends::TextCursor cursor_;
  bool cursor_on_ = false;
  bool steady_ = false;
};

}  // namespace quillon::window
