// The screen as a picture: 640 x 400 pixels, mode 0 cells in the 8 x 16 font
// and the 16 CGA colours, mode 2 with each pixel row doubled. Shared by the
// PNG pictures and the window, so both show the same pixels.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pc/mouse_driver.hpp"
#include "pc/video.hpp"

namespace quillon::frontends {

// The picture of every screen: 80 columns of 8 pixels, and 25 rows of 16
// lines (mode 2's 200 lines doubled).
inline constexpr int kPictureWidth = pc::Video::kWidth;
inline constexpr int kPictureHeight = 400;

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // width * height * 3
};

// The 16 CGA colours as 0xRRGGBB.
extern const std::array<std::uint32_t, 16> kCgaPalette;

struct RenderOptions {
  // The mouse driver whose cursor is drawn (an inverted cell) while visible.
  const pc::MouseDriver* mouse = nullptr;
  // Draw the text cursor (mode 0) as an underline at its cell.
  bool text_cursor = false;
};

Image RenderScreen(const pc::Video& video, const RenderOptions& options = {});

}  // namespace quillon::frontends
