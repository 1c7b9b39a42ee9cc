/*
 * Stands between a program's output and a VtScreen, keeping a pixel layer beside the text. Feed
 * splits the byte stream: text and most escape sequences go on to the screen, images are painted
 * into pixels_, and size and attribute queries are answered through a callback. Images are placed
 * at the screen's cursor, so everything before them must have been passed on first, and erasing
 * sequences clear the pixels as well as the text.
 */
#include "pixel_terminal.hpp"

#include <algorithm>
#include <cstdlib>

#include "sixel_decoder.hpp"

namespace quillon::test {

namespace {

constexpr std::size_t kNotFound = std::string_view::npos;

int FirstNumber(std::string_view params, int fallback) {
  if (params.empty() || params[0] < '0' || params[0] > '9') return fallback;
  return std::atoi(std::string(params).c_str());
}

}  // namespace

PixelTerminal::PixelTerminal(VtScreen& vt, Options options)
    : vt_(vt),
      o_(std::move(options)),
      width_(vt.cols() * o_.cell_width),
      height_(vt.rows() * o_.cell_height),
      pixels_(static_cast<std::size_t>(width_) * height_, 0) {}

bool PixelTerminal::Dark() const {
  // Zero is the value the layer starts with and Erase restores, so an image painted wholly in
  // colour 0 also counts as dark.
  return std::all_of(pixels_.begin(), pixels_.end(), [](std::int32_t p) { return p == 0; });
}

std::size_t PixelTerminal::image_bytes() const {
  std::size_t n = 0;
  for (const Placed& p : images_) n += p.bytes;
  return n;
}

void PixelTerminal::Feed(std::string_view bytes) {
  // Sequences may be split between calls, so an unfinished one stays in pending_: "ab\x1b[" passes
  // on "ab", and the rest waits until "2J" completes it. The view p stays valid because pending_
  // is not changed before the erase at the end.
  pending_ += bytes;
  const std::string_view p = pending_;
  std::size_t i = 0;
  while (i < p.size()) {
    const std::size_t esc = p.find('\x1b', i);
    if (esc != i) {
      const std::size_t end = esc == kNotFound ? p.size() : esc;
      vt_.Feed(p.substr(i, end - i));
      i = end;
      continue;
    }
    // A lone ESC at the end does not yet tell which kind of sequence follows.
    if (i + 1 >= p.size()) break;
    const char kind = p[i + 1];
    if (kind == '[') {
      std::size_t end = i + 2;
      while (end < p.size() && (p[end] < 0x40 || p[end] > 0x7E)) ++end;
      if (end >= p.size()) break;
      Csi(p.substr(i, end + 1 - i));
      i = end + 1;
    } else if (kind == 'P' || kind == '_') {
      // These strings run to ESC backslash; until that has arrived nothing of them is handled.
      const std::size_t st = p.find("\x1b\\", i + 2);
      if (st == kNotFound) break;
      if (kind == 'P') Sixel(p.substr(i, st + 2 - i));
      if (kind == '_') ++questions_;
      i = st + 2;  // an APC (the kitty query): not understood, no answer
    } else {
      vt_.Feed(p.substr(i, 2));
      i += 2;
    }
  }
  pending_.erase(0, i);
}

void PixelTerminal::Csi(std::string_view seq) {
  const char final_byte = seq.back();
  // Drops the ESC, the bracket and the final byte: "\x1b[16t" leaves "16".
  const std::string_view params = seq.substr(2, seq.size() - 3);
  if (final_byte == 'c' && (params.empty() || params == "0")) {
    ++questions_;
    if (o_.answer) o_.answer(o_.attributes);
    return;  // answered here, not by libvterm
  }
  // 16 asks for the size of a cell, 14 for that of the window in pixels. The reply gives height
  // before width: cells 8 wide and 16 high answer "\x1b[6;16;8t". A question is counted even when
  // the options leave it unanswered.
  if (final_byte == 't' && (params == "14" || params == "16")) {
    ++questions_;
    const bool cell = params == "16";
    if (o_.answer && (cell ? o_.tell_cell_size : o_.tell_window_size)) {
      const int h = cell ? o_.cell_height : height_, w = cell ? o_.cell_width : width_;
      o_.answer("\x1b[" + std::string(cell ? "6;" : "4;") + std::to_string(h) + ";" +
                std::to_string(w) + "t");
    }
    return;
  }
  const int row = vt_.cursor_row(), col = vt_.cursor_col(), cols = vt_.cols();
  if (final_byte == 'J') {
    const int mode = FirstNumber(params, 0);
    for (int r = 0; r < vt_.rows(); ++r) {
      if (mode >= 2 || (mode == 0 && r > row) || (mode == 1 && r < row)) Erase(r, 0, cols);
    }
    // The cursor's own row is cleared in part, up to and including its cell in mode 1, so the loop
    // above skips it in both modes.
    if (mode == 0) Erase(row, col, cols);
    if (mode == 1) Erase(row, 0, col + 1);
  } else if (final_byte == 'K') {
    const int mode = FirstNumber(params, 0);
    // With 80 columns and the cursor at 10, mode 0 clears 10 to 79, mode 1 clears 0 to 10 and mode
    // 2 the whole row.
    Erase(row, mode == 0 ? col : 0, mode == 1 ? col + 1 : cols);
  } else if (final_byte == 'X') {
    // A missing count or 0 means one cell, and the end of the row is the limit.
    Erase(row, col, std::min(cols, col + std::max(1, FirstNumber(params, 1))));
  }
  vt_.Feed(seq);
}

// Clears the cells from col0 up to, but not including, col1, over the full pixel height of the
// row.
void PixelTerminal::Erase(int row, int col0, int col1) {
  for (int y = row * o_.cell_height; y < (row + 1) * o_.cell_height; ++y) {
    std::fill(pixels_.begin() + y * width_ + col0 * o_.cell_width,
              pixels_.begin() + y * width_ + col1 * o_.cell_width, 0);
  }
}

void PixelTerminal::Sixel(std::string_view seq) {
  const int row = vt_.cursor_row(), col = vt_.cursor_col();
  // Takes off the two bytes that open the sequence and the two that close it.
  const auto img = DecodeSixel(seq.substr(2, seq.size() - 4));
  if (!img) {
    faults_.push_back("not a sixel image at " + std::to_string(row) + "," + std::to_string(col));
    return;
  }
  images_.push_back(Placed{row, col, img->width, img->height, seq.size()});
  for (int y = 0; y < img->height; ++y) {
    for (int x = 0; x < img->width; ++x) {
      // What was there before shows through pixels the image leaves unpainted.
      if (img->at(x, y) == kUnpainted) continue;
      const int px = col * o_.cell_width + x, py = row * o_.cell_height + y;
      // One fault is enough for an image: painting stops at the first pixel outside, and those
      // already painted stay.
      if (px >= width_ || py >= height_) {
        faults_.push_back("painted off the screen at " + std::to_string(row) + "," +
                          std::to_string(col));
        return;
      }
      pixels_[static_cast<std::size_t>(py) * width_ + px] = img->at(x, y);
    }
  }
}

}  // namespace quillon::test
