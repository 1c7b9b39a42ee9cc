// A sixel decoder for the tests, written from the format: what a terminal
// paints for one image.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quillon::test {

inline constexpr std::int32_t kUnpainted = -1;

struct SixelImage {
  int p2 = 0;                 // the background parameter: 1 leaves unpainted pixels transparent
  int width = 0, height = 0;  // as painted (at least the raster attributes' size)
  std::vector<std::int32_t> pixels;  // 0xRRGGBB, or kUnpainted; row by row
  std::int32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// body: what stands between "ESC P" and the string terminator. nullopt when
// it is no sixel image or is malformed.
std::optional<SixelImage> DecodeSixel(std::string_view body);

}  // namespace quillon::test
