// The whole picture scaled as the window scales it, and as a terminal that
// shows images draws it, for tests that compare their pixels with a
// picture.
#pragma once

#include <cstdint>
#include <vector>

#include "frontends/common/area_scale.hpp"
#include "frontends/common/picture.hpp"
#include "frontends/terminal/pixel_screen.hpp"
#include "frontends/window/picture_scale.hpp"

namespace quillon::window {

// The whole picture scaled to w x h by ScaleRegion, as RGB bytes.
inline frontends::Image ScaleImage(const frontends::Image& picture, int w, int h) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
  ScaleRegion(picture, Rect{0, 0, picture.width, picture.height}, Rect{0, 0, w, h}, pixels.data(),
              w * 4);
  frontends::Image out;
  out.width = w;
  out.height = h;
  out.rgb.resize(pixels.size() * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    out.rgb[i * 3] = static_cast<std::uint8_t>(pixels[i] >> 16);
    out.rgb[i * 3 + 1] = static_cast<std::uint8_t>(pixels[i] >> 8);
    out.rgb[i * 3 + 2] = static_cast<std::uint8_t>(pixels[i]);
  }
  return out;
}

}  // namespace quillon::window

namespace quillon::terminal {

// The picture of a graphics screen (640 x 400, each bitmap row twice) as a
// terminal with cells of cell_width x cell_height pixels shows it: the
// 640 x 200 bitmap (lit: any pixel not black) area-weighted onto the 80 x 25
// cells, in the terminal's grey levels.
inline frontends::Image TerminalPicture(const frontends::Image& picture, int cell_width,
                                        int cell_height) {
  frontends::GreyImage bitmap;
  bitmap.width = picture.width;
  bitmap.height = picture.height / 2;
  bitmap.grey.resize(static_cast<std::size_t>(bitmap.width) * bitmap.height);
  for (int y = 0; y < bitmap.height; ++y) {
    for (int x = 0; x < bitmap.width; ++x) {
      const std::uint8_t* p =
          &picture.rgb[(static_cast<std::size_t>(2 * y) * picture.width + x) * 3];
      bitmap.grey[static_cast<std::size_t>(y) * bitmap.width + x] =
          (p[0] | p[1] | p[2]) != 0 ? 255 : 0;
    }
  }
  const frontends::GreyImage grey =
      frontends::AreaScale(bitmap, bitmap.width / 8 * cell_width, bitmap.height / 8 * cell_height);
  frontends::Image out;
  out.width = grey.width;
  out.height = grey.height;
  out.rgb.resize(grey.grey.size() * 3);
  for (std::size_t i = 0; i < grey.grey.size(); ++i) {
    const std::uint32_t rgb = GreyColour(GreyLevel(grey.grey[i]));
    out.rgb[i * 3] = static_cast<std::uint8_t>(rgb >> 16);
    out.rgb[i * 3 + 1] = static_cast<std::uint8_t>(rgb >> 8);
    out.rgb[i * 3 + 2] = static_cast<std::uint8_t>(rgb);
  }
  return out;
}

}  // namespace quillon::terminal
