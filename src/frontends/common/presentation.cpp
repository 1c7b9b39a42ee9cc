/*
 * Compares the machine's screen with a private copy of what was last reported, and turns marked
 * cells into rectangles. Update gathers the cursors and the focus, marks the differing cells and
 * refreshes the copy as it goes, so each call measures from the one before. The free functions
 * reduce video and mouse state to small values that compare with ==, which is how Update detects
 * changes in the overlays.
 */
#include "frontends/common/presentation.hpp"

#include <algorithm>

#include "frontends/common/glyphs.hpp"
#include "pc/cp437.hpp"

namespace quillon::frontends {

namespace {

bool RowHasMark(const CellMask& cells, int row) {
  for (int c = 0; c < kScreenCols; ++c) {
    if (cells.test(CellIndex(row, c))) return true;
  }
  return false;
}

}  // namespace

std::vector<CellRect> CellRects(const CellMask& cells, int rows, int join_gap) {
  std::vector<CellRect> rects;
  // Out-of-range row counts are cut to the screen, so zero or less gives no rectangles.
  rows = std::clamp(rows, 0, kScreenRows);
  for (int r = 0; r < rows;) {
    if (!RowHasMark(cells, r)) {
      ++r;
      continue;
    }
    int end = r + 1;
    while (end < rows && RowHasMark(cells, end)) ++end;
    // The band's columns with a mark in any of its rows, in runs.
    bool cols[kScreenCols] = {};
    // Columns are merged over the whole band, so a rectangle may cover cells that are not marked
    // themselves.
    for (int row = r; row < end; ++row) {
      for (int c = 0; c < kScreenCols; ++c) {
        if (cells.test(CellIndex(row, c))) cols[c] = true;
      }
    }
    for (int c = 0; c < kScreenCols;) {
      if (!cols[c]) {
        ++c;
        continue;
      }
      int last = c;
      // The limit moves along with last. With marks in columns 3 and 6, join_gap 2 searches up to
      // column 6 and yields columns 3 to 6 (col1 = 7); join_gap 1 stops at 5 and leaves two
      // rectangles.
      for (int k = c + 1; k < kScreenCols && k <= last + join_gap + 1; ++k) {
        if (cols[k]) last = k;
      }
      rects.push_back(CellRect{r, c, end, last + 1});
      c = last + 1;
    }
    r = end;
  }
  return rects;
}

TextCursor TextCursorOf(const pc::Video& video) {
  return TextCursor{video.cursor_row(), video.cursor_col(), video.text()};
}

Focus FocusOf(const pc::Video& video) {
  if (!video.has_focus()) return {};
  return Focus{video.focus_row(), video.focus_col(), true};
}

std::string FocusRowText(const pc::Video& video) {
  if (!video.has_focus()) return {};
  std::string text;
  bool blank = false;
  for (int col = 0; col < kScreenCols; ++col) {
    char32_t ch = U' ';
    if (video.graphics()) {
      ch = GlyphCharacter(video.CellRows(video.focus_row(), col)).value_or(U' ');
    } else {
      ch = pc::Cp437ToUnicode(video.cell(video.focus_row(), col).ch);
    }
    // The frame's lines and blocks are not words.
    if (ch < 0x20 || (ch >= 0x2500 && ch <= 0x259F)) ch = U' ';
    if (ch == U' ') {
      // A blank is only remembered here and written before the next visible character, so leading
      // and trailing blanks vanish and a run becomes one space.
      blank = !text.empty();
      continue;
    }
    if (blank) text += ' ';
    blank = false;
    text += pc::Utf8(ch);
  }
  return text;
}

MouseCursor MouseCursorOf(const pc::MouseDriver* mouse) {
  if (mouse == nullptr || !mouse->cursor_shown()) return {};
  return MouseCursor{mouse->row(), mouse->col(), true};
}

// Returns a reference to changes_, which the next call overwrites. A moved text cursor or focus
// sets its flag but marks no cell.
const ScreenChanges& Presentation::Update(const pc::Video& video, const pc::MouseDriver* mouse) {
  ScreenChanges& ch = changes_;
  const MouseCursor mouse_now = MouseCursorOf(mouse);
  const TextCursor cursor_now = TextCursorOf(video);
  ch.mode = video.mode();
  ch.mode_changed = !valid_ || video.mode() != mode_;
  ch.full = !valid_ || ch.mode_changed;
  ch.text_cursor = cursor_now;
  ch.text_cursor_changed = !valid_ || !(cursor_now == text_cursor_);
  ch.mouse = mouse_now;
  ch.mouse_changed = !valid_ || !(mouse_now == mouse_);
  const Focus focus_now = FocusOf(video);
  ch.focus = focus_now;
  ch.focus_changed = !valid_ || !(focus_now == focus_);
  ch.cells.reset();
  if (ch.full) {
    ch.cells.set();
    // A full report must renew the copy too, or the next call would compare against old contents.
    CopyAll(video);
  } else {
    // An unchanged generation skips the cell comparison altogether; the overlays are compared
    // regardless.
    if (video.generation() != generation_) {
      if (video.graphics()) {
        CompareBitmap(video);
      } else {
        CompareText(video);
      }
    }
    if (ch.mouse_changed) {
      // The cursor leaves one cell and comes to another.
      if (mouse_.visible) ch.cells.set(CellIndex(mouse_.row, mouse_.col));
      // Both the old and the new cell are marked even if their contents are the same, because the
      // inversion is drawn over them and is not in the copy.
      if (mouse_now.visible) ch.cells.set(CellIndex(mouse_now.row, mouse_now.col));
    }
  }
  // Saved last, since the comparisons above need the previous values.
  valid_ = true;
  generation_ = video.generation();
  mode_ = video.mode();
  text_cursor_ = cursor_now;
  mouse_ = mouse_now;
  focus_ = focus_now;
  return ch;
}

// Fills both the text and the bitmap copy whatever the mode, while the Compare methods update just
// their own; a change of mode comes through here, so the copy used next is fresh.
void Presentation::CopyAll(const pc::Video& video) {
  std::copy(video.cells().begin(), video.cells().end(), cells_.begin());
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col)
      bitmap_[CellIndex(row, col)] = video.CellRows(row, col);
  }
}

void Presentation::CompareText(const pc::Video& video) {
  const auto& now = video.cells();
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (now[i] == cells_[i]) continue;
    cells_[i] = now[i];
    // The position in video.cells() serves directly as the mask bit, so that array must run row by
    // row as CellIndex does.
    changes_.cells.set(i);
  }
}

void Presentation::CompareBitmap(const pc::Video& video) {
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) {
      const std::array<std::uint8_t, 8> now = video.CellRows(row, col);
      // A reference into bitmap_, so the assignment below updates the stored copy.
      std::array<std::uint8_t, 8>& was = bitmap_[CellIndex(row, col)];
      if (now == was) continue;
      was = now;
      changes_.cells.set(CellIndex(row, col));
    }
  }
}

}  // namespace quillon::frontends
