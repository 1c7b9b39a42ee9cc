/*
 * Decodes the text of one sixel image into a grid of RGB values. A single index walks the text:
 * the number readers move it past what they consume, and the main loop picks the next step by
 * character. Painting only collects dots, each with the colour then in force, because the final
 * size is known only at the end. The dots are then written out in order, so a later one covers an
 * earlier one.
 */
#include "sixel_decoder.hpp"

#include <algorithm>
#include <map>

namespace quillon::test {

namespace {

// Without a digit at i this gives 0 and leaves i alone, so an omitted parameter reads as 0: "1;;3"
// becomes 1, 0, 3 in ReadNumbers.
int ReadNumber(std::string_view s, std::size_t& i) {
  int n = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') n = n * 10 + (s[i++] - '0');
  return n;
}

std::vector<int> ReadNumbers(std::string_view s, std::size_t& i) {
  std::vector<int> out{ReadNumber(s, i)};
  while (i < s.size() && s[i] == ';') {
    ++i;
    out.push_back(ReadNumber(s, i));
  }
  return out;
}

}  // namespace

std::optional<SixelImage> DecodeSixel(std::string_view body) {
  std::size_t i = 0;
  const std::vector<int> params = ReadNumbers(body, i);
  if (i >= body.size() || body[i] != 'q') return std::nullopt;
  ++i;
  SixelImage img;
  img.p2 = params.size() > 1 ? params[1] : 0;
  std::map<int, std::int32_t> colours;
  int colour = 0;
  int x = 0, band = 0;
  struct Dot {
    int x, y;
    std::int32_t rgb;
  };
  std::vector<Dot> dots;
  int raster_w = 0, raster_h = 0;
  // x advances even when no bit is set, so '?' skips a column. 'A' gives bits 2, a dot at y = band
  // * 6 + 1.
  const auto paint = [&](int bits, int count) {
    const auto it = colours.find(colour);
    const std::int32_t rgb = it == colours.end() ? 0 : it->second;
    for (int k = 0; k < count; ++k, ++x) {
      for (int b = 0; b < 6; ++b) {
        if (bits & (1 << b)) dots.push_back(Dot{x, band * 6 + b, rgb});
      }
    }
  };
  while (i < body.size()) {
    const char c = body[i];
    if (c >= '?' && c <= '~') {
      paint(c - '?', 1);
      ++i;
    } else if (c == '!') {
      ++i;
      const int count = ReadNumber(body, i);
      if (i >= body.size() || body[i] < '?' || body[i] > '~') return std::nullopt;
      paint(body[i++] - '?', count);
    } else if (c == '#') {
      ++i;
      const std::vector<int> n = ReadNumbers(body, i);
      colour = n[0];
      if (n.size() == 5) {
        if (n[1] != 2) return std::nullopt;  // only RGB in percent
        // Rounds to the nearest: 50 gives 12800 / 100 = 128, 100 gives 255.
        const auto channel = [](int pct) { return (pct * 255 + 50) / 100; };
        colours[colour] = channel(n[2]) << 16 | channel(n[3]) << 8 | channel(n[4]);
      } else if (n.size() != 1) {
        return std::nullopt;
      }
    } else if (c == '"') {
      ++i;
      const std::vector<int> n = ReadNumbers(body, i);
      if (n.size() != 4 || n[0] != n[1]) return std::nullopt;  // square pixels only
      raster_w = n[2];
      raster_h = n[3];
    } else if (c == '$') {
      x = 0;
      ++i;
    } else if (c == '-') {
      x = 0;
      ++band;
      ++i;
    } else {
      return std::nullopt;
    }
  }
  img.width = raster_w;
  img.height = raster_h;
  // Dots beyond the raster size enlarge the image, which keeps the indexes below in range.
  for (const Dot& d : dots) {
    img.width = std::max(img.width, d.x + 1);
    img.height = std::max(img.height, d.y + 1);
  }
  img.pixels.assign(static_cast<std::size_t>(img.width) * img.height, kUnpainted);
  for (const Dot& d : dots) img.pixels[static_cast<std::size_t>(d.y) * img.width + d.x] = d.rgb;
  return img;
}

}  // namespace quillon::test
