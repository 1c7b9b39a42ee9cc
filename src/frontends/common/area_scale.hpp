// Area-weighted scaling of a grey picture: each output pixel is the mean of
// the source pixels it covers, weighted by how much of each it covers. No
// source row or column is ever skipped, so a one-pixel stroke shrunk
// becomes a fainter stroke, never a gap; where the output is a whole
// multiple of the source, each source pixel becomes a block of equal ones.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quillon::frontends {

// A grey picture, one byte a pixel (0 dark, 255 full), row by row.
struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> grey;
  std::uint8_t at(int x, int y) const { return grey[static_cast<std::size_t>(y) * width + x]; }
};

// The source (width x height, stride bytes a row) scaled to out_width x
// out_height into out (out_width bytes a row), rounded to the nearest.
void AreaScale(const std::uint8_t* source, int width, int height, int stride, std::uint8_t* out,
               int out_width, int out_height);

GreyImage AreaScale(const GreyImage& source, int out_width, int out_height);

}  // namespace quillon::frontends
