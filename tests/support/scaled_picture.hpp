// The whole picture scaled as the window scales it, for tests that compare
// the window's pixels with a picture.
#pragma once

#include <cstdint>
#include <vector>

#include "frontends/common/picture.hpp"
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
