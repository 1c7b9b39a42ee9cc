#include "frontends/common/area_scale.hpp"

#include <algorithm>

namespace quillon::frontends {

namespace {

// The source pixels an output pixel covers along one axis, and by how
// much: source pixel j spans [j * out, (j + 1) * out) and output pixel i
// spans [i * in, (i + 1) * in), so the weights of one output pixel add up
// to in.
struct Span {
  int first = 0;
  std::vector<int> weights;
};

std::vector<Span> Spans(int in, int out) {
  std::vector<Span> spans(static_cast<std::size_t>(out));
  for (int i = 0; i < out; ++i) {
    const long lo = static_cast<long>(i) * in, hi = lo + in;
    Span& s = spans[static_cast<std::size_t>(i)];
    s.first = static_cast<int>(lo / out);
    for (long j = s.first; j * out < hi && j < in; ++j) {
      const long from = std::max(lo, j * out), to = std::min(hi, (j + 1) * out);
      s.weights.push_back(static_cast<int>(to - from));
    }
  }
  return spans;
}

}  // namespace

void AreaScale(const std::uint8_t* source, int width, int height, int stride, std::uint8_t* out,
               int out_width, int out_height) {
  if (width <= 0 || height <= 0 || out_width <= 0 || out_height <= 0) return;
  const std::vector<Span> xs = Spans(width, out_width), ys = Spans(height, out_height);
  const long long total = static_cast<long long>(width) * height;
  for (int y = 0; y < out_height; ++y) {
    const Span& sy = ys[static_cast<std::size_t>(y)];
    for (int x = 0; x < out_width; ++x) {
      const Span& sx = xs[static_cast<std::size_t>(x)];
      long long sum = 0;
      for (std::size_t j = 0; j < sy.weights.size(); ++j) {
        const std::uint8_t* row = source + static_cast<std::size_t>(sy.first + j) * stride;
        long long line = 0;
        for (std::size_t i = 0; i < sx.weights.size(); ++i) {
          line += static_cast<long long>(row[sx.first + static_cast<int>(i)]) * sx.weights[i];
        }
        sum += line * sy.weights[j];
      }
      out[static_cast<std::size_t>(y) * out_width + x] =
          static_cast<std::uint8_t>((sum + total / 2) / total);
    }
  }
}

GreyImage AreaScale(const GreyImage& source, int out_width, int out_height) {
  GreyImage out;
  out.width = out_width;
  out.height = out_height;
  out.grey.resize(static_cast<std::size_t>(out_width) * out_height);
  AreaScale(source.grey.data(), source.width, source.height, source.width, out.grey.data(),
            out_width, out_height);
  return out;
}

}  // namespace quillon::frontends
