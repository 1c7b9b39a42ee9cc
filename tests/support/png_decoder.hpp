// A PNG reader for the tests: the pictures they compare against (the
// project's icon, files the PNG writer made) read back as RGBA. Reads 8-bit
// RGB and RGBA files without interlace, with any of the five line filters
// (what image tools write for icons).
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

namespace quillon::frontends {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4
};

namespace png_detail {

inline std::uint32_t ReadBe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

inline int Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace png_detail

// The picture of a PNG file's bytes; false with error set when the file is
// damaged or of a kind not read here.
inline bool DecodePng(std::span<const std::uint8_t> png, RgbaImage& out, std::string& error) {
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (png.size() < 8 || !std::equal(kSignature, kSignature + 8, png.begin())) {
    error = "not a PNG file";
    return false;
  }
  int width = 0, height = 0, channels = 0;
  std::vector<std::uint8_t> compressed;
  bool ended = false;
  for (std::size_t at = 8; !ended;) {
    if (png.size() - at < 12) {
      error = "the PNG file ends early";
      return false;
    }
    const std::uint32_t length = png_detail::ReadBe32(&png[at]);
    if (length > png.size() - at - 12) {
      error = "the PNG file ends early";
      return false;
    }
    const std::uint8_t* type = &png[at + 4];
    const std::uint8_t* body = type + 4;
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), type, length + 4);
    if (crc != png_detail::ReadBe32(body + length)) {
      error = "the PNG file is damaged (a chunk's check sum is wrong)";
      return false;
    }
    const std::string name(type, type + 4);
    if (name == "IHDR") {
      if (length != 13) {
        error = "the PNG header is damaged";
        return false;
      }
      width = static_cast<int>(png_detail::ReadBe32(body));
      height = static_cast<int>(png_detail::ReadBe32(body + 4));
      const int depth = body[8], colour = body[9], interlace = body[12];
      channels = colour == 2 ? 3 : colour == 6 ? 4 : 0;
      if (depth != 8 || channels == 0 || body[10] != 0 || body[11] != 0 || interlace != 0 ||
          width <= 0 || height <= 0 || width > 4096 || height > 4096) {
        error = "only 8-bit RGB and RGBA PNG files without interlace are read";
        return false;
      }
    } else if (name == "IDAT") {
      compressed.insert(compressed.end(), body, body + length);
    } else if (name == "IEND") {
      ended = true;
    } else if ((type[0] & 0x20) == 0) {
      error = "the PNG file has a critical chunk " + name + " that is not read here";
      return false;
    }
    at += 12 + length;
  }
  if (channels == 0) {
    error = "the PNG file has no header";
    return false;
  }
  const std::size_t stride = static_cast<std::size_t>(width) * channels;
  std::vector<std::uint8_t> raw((stride + 1) * height);
  uLongf size = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &size, compressed.data(), static_cast<uLong>(compressed.size())) !=
          Z_OK ||
      size != raw.size()) {
    error = "the PNG image data is damaged";
    return false;
  }
  // Undo each line's filter in place; a filter looks at the byte of the
  // pixel to the left (a), the byte above (b) and the one above the left (c).
  for (int y = 0; y < height; ++y) {
    std::uint8_t* line = &raw[y * (stride + 1)];
    const int filter = line[0];
    std::uint8_t* cur = line + 1;
    const std::uint8_t* up = y > 0 ? cur - (stride + 1) : nullptr;
    if (filter > 4) {
      error = "the PNG image data is damaged (unknown line filter)";
      return false;
    }
    for (std::size_t i = 0; i < stride; ++i) {
      const int a = i >= static_cast<std::size_t>(channels) ? cur[i - channels] : 0;
      const int b = up != nullptr ? up[i] : 0;
      const int c = up != nullptr && i >= static_cast<std::size_t>(channels) ? up[i - channels] : 0;
      int add = 0;
      switch (filter) {
        case 1:
          add = a;
          break;
        case 2:
          add = b;
          break;
        case 3:
          add = (a + b) / 2;
          break;
        case 4:
          add = png_detail::Paeth(a, b, c);
          break;
        default:
          break;
      }
      cur[i] = static_cast<std::uint8_t>(cur[i] + add);
    }
  }
  out.width = width;
  out.height = height;
  out.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = &raw[y * (stride + 1) + 1];
    std::uint8_t* o = &out.rgba[static_cast<std::size_t>(y) * width * 4];
    for (int x = 0; x < width; ++x, in += channels, o += 4) {
      std::copy(in, in + 3, o);
      o[3] = channels == 4 ? in[3] : 0xFF;
    }
  }
  return true;
}

}  // namespace quillon::frontends
