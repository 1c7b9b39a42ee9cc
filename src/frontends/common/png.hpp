// Pictures as PNG files: written as 8-bit RGB, no filters, the image data
// compressed by zlib.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontends/common/picture.hpp"

namespace quillon::frontends {

std::vector<std::uint8_t> EncodePng(const Image& image);
// Writes the PNG; false when the file cannot be written.
bool WritePng(const Image& image, const std::string& path);

}  // namespace quillon::frontends
