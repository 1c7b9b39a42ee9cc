// Pictures as PNG files: written as 8-bit RGB, no filters, the image data
// compressed by zlib, which is loaded with the first picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontends/common/picture.hpp"

namespace quillon::frontends {

// Throws std::runtime_error when zlib cannot be loaded.
std::vector<std::uint8_t> EncodePng(const Image& image);
// Writes the PNG; false when the file cannot be written (or zlib loaded).
bool WritePng(const Image& image, const std::string& path);

}  // namespace quillon::frontends
