/*
 * Draws the emulated screen into an RGB image of fixed size, for text and graphics mode alike.
 * RenderScreen allocates the pixels, resolves the mouse cursor once and hands over to one of two
 * drawers, which both store their pixels through Put. Video and mouse driver are only read.
 */
#include "frontends/common/picture.hpp"

#include "frontends/common/presentation.hpp"
#include "pc/font.hpp"

namespace quillon::frontends {

using pc::Cell;
using pc::Video;

// Indexed by the four-bit colour of a text attribute, so the order is part of the meaning; the
// bitmap uses only entries 0 and 15.
const std::array<std::uint32_t, 16> kCgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

namespace {

constexpr int kCellLines = pc::kTallGlyphHeight;
// 25 rows of 16 lines and 200 doubled lines both come to 400; the drawers rely on this to stay
// within the image, as Put checks no bounds.
static_assert(kPictureHeight == Video::kRows * kCellLines);
static_assert(kPictureHeight == Video::kHeight * 2);
// The text cursor: the underline a colour adapter draws, lines 13 and 14 of
// the 16-line cell.
constexpr int kCursorFirstLine = 13;
constexpr int kCursorLastLine = 14;

void Put(Image& img, int x, int y, std::uint32_t rgb) {
  // Three bytes a pixel, row by row: at width 640, x = 2 and y = 1 start at byte (640 + 2) * 3 =
  // 1926.
  std::uint8_t* p = &img.rgb[(static_cast<std::size_t>(y) * img.width + x) * 3];
  p[0] = static_cast<std::uint8_t>(rgb >> 16);
  p[1] = static_cast<std::uint8_t>(rgb >> 8);
  p[2] = static_cast<std::uint8_t>(rgb);
}

void DrawTextScreen(Image& img, const Video& video, const MouseCursor& mouse, bool text_cursor) {
  const auto& font = pc::Font8x16();
  for (int row = 0; row < Video::kRows; ++row) {
    for (int col = 0; col < Video::kCols; ++col) {
      const Cell& c = video.cell(row, col);
      std::uint8_t attr = c.attr;
      // Inverted before the colours are split: 1Fh becomes 68h, so foreground 15 on background 1
      // turns into 8 on 6.
      if (mouse.On(row, col)) attr = MouseCursorAttr(attr);
      const std::uint32_t fg = kCgaPalette[attr & 0x0F];
      const std::uint32_t bg = kCgaPalette[(attr >> 4) & 0x07];  // bit 7 (blink) ignored
      const bool cursor_here =
          text_cursor && row == video.cursor_row() && col == video.cursor_col();
      for (int line = 0; line < kCellLines; ++line) {
        std::uint8_t bits = font[c.ch * kCellLines + line];
        // A full line of foreground replaces the glyph's own bits, so the underline also takes the
        // inverted colour when the mouse is on the cell.
        if (cursor_here && line >= kCursorFirstLine && line <= kCursorLastLine) bits = 0xFF;
        const int y = row * kCellLines + line;
        for (int x = 0; x < pc::kGlyphWidth; ++x) {
          // Bit 7 is the leftmost pixel.
          Put(img, col * pc::kGlyphWidth + x, y, (bits >> (7 - x)) & 1 ? fg : bg);
        }
      }
    }
  }
}

void DrawBitmap(Image& img, const Video& video, const MouseCursor& mouse) {
  for (int y = 0; y < Video::kHeight; ++y) {
    for (int x = 0; x < Video::kWidth; ++x) {
      bool on = video.pixel(x, y);
      // The driver's cursor in graphics mode: the cell under it inverted.
      if (mouse.On(y / kCellPixelHeight, x / kCellPixelWidth)) on = !on;
      const std::uint32_t rgb = on ? kCgaPalette[15] : kCgaPalette[0];
      Put(img, x, 2 * y, rgb);
      Put(img, x, 2 * y + 1, rgb);
    }
  }
}

}  // namespace

Image RenderScreen(const Video& video, const RenderOptions& options) {
  Image img;
  img.width = kPictureWidth;
  img.height = kPictureHeight;
  // Width and height must be set and the buffer sized before drawing, since Put computes its
  // offsets from img.width and writes straight into rgb.
  img.rgb.assign(static_cast<std::size_t>(img.width) * img.height * 3, 0);
  const MouseCursor mouse = MouseCursorOf(options.mouse);
  if (video.graphics()) {
    DrawBitmap(img, video, mouse);
  } else {
    DrawTextScreen(img, video, mouse, options.text_cursor);
  }
  return img;
}

}  // namespace quillon::frontends
