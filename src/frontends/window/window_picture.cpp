/*
 * Keeps two renderings of the screen, one with the text cursor and one without, and tells the
 * caller which rectangles to draw again. Update takes the changed cells from the presentation,
 * renders both pictures only when something changed, then adds the cursor's old and new cells when
 * it moves or blinks. The cursor state stored on each call is what the next one compares with, and
 * it also decides which picture current() returns.
 */
#include "frontends/window/window_picture.hpp"

#include "frontends/window/window_timing.hpp"

namespace quillon::window {
namespace {

bool OnScreen(const frontends::TextCursor& c) {
  return c.row >= 0 && c.row < frontends::kScreenRows && c.col >= 0 &&
         c.col < frontends::kScreenCols;
}

}  // namespace

void WindowPicture::Render(const pc::Video& video, const pc::MouseDriver& mouse) {
  if (video.touched()) {
    frontends::RenderOptions options;
    options.mouse = &mouse;
    without_cursor_ = frontends::RenderScreen(video, options);
    options.text_cursor = true;
    // Outside text mode both pictures are the same, so the blink switches between equal images.
    with_cursor_ = video.text() ? frontends::RenderScreen(video, options) : without_cursor_;
  } else {
    without_cursor_.width = frontends::kPictureWidth;
    without_cursor_.height = frontends::kPictureHeight;
    without_cursor_.rgb.assign(
        static_cast<std::size_t>(frontends::kPictureWidth) * frontends::kPictureHeight * 3, 0);
    with_cursor_ = without_cursor_;
  }
}

const frontends::Image& WindowPicture::Update(const pc::Video& video, const pc::MouseDriver& mouse,
                                              pc::Nanos now, std::vector<Rect>& damage) {
  damage.clear();
  const frontends::ScreenChanges& changes = presentation_.Update(video, &mouse);
  // The first picture, and the first drawing on the dark screen, are new
  // all over.
  const bool whole = !valid_ || video.touched() != touched_;
  if (whole || changes.any()) Render(video, mouse);
  valid_ = true;
  touched_ = video.touched();

  frontends::CellMask cells = changes.cells;
  if (whole) cells.set();
  const frontends::TextCursor cursor = changes.text_cursor;
  const bool cursor_on =
      cursor.visible && OnScreen(cursor) && video.touched() && (steady_ || CursorPhaseOn(now));
  // A cursor moving from column 3 to column 4 marks both cells: the old one to lose it, the new
  // one to gain it. A move while it is dark marks neither.
  if (cursor_on != cursor_on_ || (cursor_on && !(cursor == cursor_))) {
    if (cursor_on_) cells.set(frontends::CellIndex(cursor_.row, cursor_.col));
    if (cursor_on) cells.set(frontends::CellIndex(cursor.row, cursor.col));
  }
  cursor_ = cursor;
  cursor_on_ = cursor_on;
  if (cells.any()) {
    // One rectangle a band of changed rows, from its first changed column
    // to its last.
    for (const frontends::CellRect& r :
         frontends::CellRects(cells, frontends::kScreenRows, frontends::kScreenCols))
      damage.push_back(PictureRectOf(r));
  }
  return current();
}

}  // namespace quillon::window
