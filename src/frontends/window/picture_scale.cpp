#include "frontends/window/picture_scale.hpp"

#include <algorithm>

namespace quillon::window {
namespace {
constexpr int kAreaWidth = 640;
constexpr int kAreaHeight = 480;

// The first destination offset whose source pixel is at least s.
int FirstShowing(int s, int dst, int src) {
  return static_cast<int>((static_cast<std::int64_t>(s) * dst + src - 1) / src);
}
}  // namespace

Rect PictureRect(int out_w, int out_h) {
  Rect r;
  const int k = std::min(out_w / kAreaWidth, out_h / kAreaHeight);
  if (k >= 1) {
    r.w = kAreaWidth * k;
    r.h = kAreaHeight * k;
  } else {
    r.w = std::min(out_w, out_h * 4 / 3);
    r.h = r.w * 3 / 4;
  }
  r.w = std::max(r.w, 0);
  r.h = std::max(r.h, 0);
  r.x = (out_w - r.w) / 2;
  r.y = (out_h - r.h) / 2;
  return r;
}

Rect ScaleRegion(const frontends::Image& picture, Rect src, Rect area, std::uint32_t* pixels,
                 int pitch) {
  Rect out;
  if (area.w <= 0 || area.h <= 0 || src.w <= 0 || src.h <= 0) return out;
  const int x0 = FirstShowing(src.x, area.w, picture.width);
  const int x1 = FirstShowing(src.x + src.w, area.w, picture.width);
  const int y0 = FirstShowing(src.y, area.h, picture.height);
  const int y1 = FirstShowing(src.y + src.h, area.h, picture.height);
  for (int dy = y0; dy < y1; ++dy) {
    const int sy = SourceOf(dy, area.h, picture.height);
    const std::uint8_t* line = &picture.rgb[static_cast<std::size_t>(sy) * picture.width * 3];
    auto* dst = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(pixels) +
                                                 static_cast<std::ptrdiff_t>(area.y + dy) * pitch) +
                area.x;
    for (int dx = x0; dx < x1; ++dx) {
      const std::uint8_t* p = &line[SourceOf(dx, area.w, picture.width) * 3];
      dst[dx] = 0xFF000000u | static_cast<std::uint32_t>(p[0]) << 16 |
                static_cast<std::uint32_t>(p[1]) << 8 | p[2];
    }
  }
  out = Rect{area.x + x0, area.y + y0, x1 - x0, y1 - y0};
  return out;
}

frontends::Image ScaleImage(const frontends::Image& picture, int w, int h) {
  frontends::Image out;
  out.width = w;
  out.height = h;
  out.rgb.resize(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    const int sy = SourceOf(y, h, picture.height);
    for (int x = 0; x < w; ++x) {
      const int sx = SourceOf(x, w, picture.width);
      const std::uint8_t* p = &picture.rgb[(static_cast<std::size_t>(sy) * picture.width + sx) * 3];
      std::copy(p, p + 3, &out.rgb[(static_cast<std::size_t>(y) * w + x) * 3]);
    }
  }
  return out;
}

}  // namespace quillon::window
