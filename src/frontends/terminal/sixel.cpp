#include "frontends/terminal/sixel.hpp"

#include <algorithm>

namespace quillon::terminal {

namespace {

constexpr int kBand = 6;

// A run of count sixel characters ch, with the repeat introducer where it
// is shorter.
void PutRun(std::string& out, char ch, int count) {
  if (count >= 4) {
    out += '!';
    out += std::to_string(count);
    out += ch;
  } else {
    out.append(static_cast<std::size_t>(count), ch);
  }
}

int Percent(std::uint32_t rgb, int shift) {
  return (static_cast<int>((rgb >> shift) & 0xFF) * 100 + 127) / 255;
}

}  // namespace

std::string EncodeSixel(int width, int height, std::span<const std::uint8_t> paint,
                        std::span<const std::uint32_t> palette) {
  const int colours = static_cast<int>(palette.size());
  std::vector<bool> used(palette.size(), false);
  for (std::uint8_t p : paint) {
    if (p != kSixelKeep && p <= colours) used[p - 1] = true;
  }
  // 1:1 pixels (aspect 9 and the raster attributes alike, for terminals that
  // heed only one of them), unpainted pixels left as they are (P2 = 1).
  std::string out = "\x1bP9;1;0q\"1;1;" + std::to_string(width) + ";" + std::to_string(height);
  for (int c = 0; c < colours; ++c) {
    if (!used[static_cast<std::size_t>(c)]) continue;
    const std::uint32_t rgb = palette[static_cast<std::size_t>(c)];
    out += "#" + std::to_string(c) + ";2;" + std::to_string(Percent(rgb, 16)) + ";" +
           std::to_string(Percent(rgb, 8)) + ";" + std::to_string(Percent(rgb, 0));
  }
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(width));
  std::vector<int> count(palette.size());
  std::string pending_bands;  // band ends not yet sent: empty bands at the bottom are not
  for (int top = 0; top < height; top += kBand) {
    const int bottom = std::min(height, top + kBand);
    // The band's commonest colour, where it has no pixel to keep.
    std::fill(count.begin(), count.end(), 0);
    bool keeps = false;
    for (int y = top; y < bottom; ++y) {
      const std::uint8_t* row = &paint[static_cast<std::size_t>(y) * width];
      for (int x = 0; x < width; ++x) {
        if (row[x] == kSixelKeep || row[x] > colours) {
          keeps = true;
        } else {
          ++count[row[x] - 1u];
        }
      }
    }
    const int base =
        keeps ? -1 : static_cast<int>(std::max_element(count.begin(), count.end()) - count.begin());
    bool first = true;
    const auto start_colour = [&](int c) {
      out += pending_bands;
      pending_bands.clear();
      if (!first) out += '$';  // back to the band's start for the next colour
      first = false;
      out += '#' + std::to_string(c);
    };
    if (base >= 0) {
      start_colour(base);
      PutRun(out, static_cast<char>('?' + ((1 << (bottom - top)) - 1)), width);
    }
    for (int c = 0; c < colours; ++c) {
      if (!used[static_cast<std::size_t>(c)] || c == base) continue;
      std::fill(bits.begin(), bits.end(), 0);
      int last = -1;
      for (int y = top; y < bottom; ++y) {
        const std::uint8_t* row = &paint[static_cast<std::size_t>(y) * width];
        for (int x = 0; x < width; ++x) {
          if (row[x] == c + 1) {
            bits[static_cast<std::size_t>(x)] |= static_cast<std::uint8_t>(1 << (y - top));
            last = std::max(last, x);
          }
        }
      }
      if (last < 0) continue;
      start_colour(c);
      for (int x = 0; x <= last;) {
        int run = 1;
        while (x + run <= last &&
               bits[static_cast<std::size_t>(x + run)] == bits[static_cast<std::size_t>(x)]) {
          ++run;
        }
        PutRun(out, static_cast<char>('?' + bits[static_cast<std::size_t>(x)]), run);
        x += run;
      }
    }
    pending_bands += '-';
  }
  return out + "\x1b\\";
}

}  // namespace quillon::terminal
