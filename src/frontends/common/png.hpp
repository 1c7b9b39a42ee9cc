// Pictures as PNG files: written as 8-bit RGB, no filters, the image data
// compressed by zlib; read back from 8-bit RGB or RGBA files without
// interlace, with any of the five line filters (what image tools write for
// icons).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "frontends/common/picture.hpp"

namespace quillon::frontends {

std::vector<std::uint8_t> EncodePng(const Image& image);
// Writes the PNG; false when the file cannot be written.
bool WritePng(const Image& image, const std::string& path);

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4
};

// The picture of a PNG file's bytes; false with error set when the file is
// damaged or of a kind not read here.
bool DecodePng(std::span<const std::uint8_t> png, RgbaImage& out, std::string& error);

}  // namespace quillon::frontends
