#include "frontends/window/picture_scale.hpp"

#include <algorithm>
#include <vector>

namespace quillon::window {
namespace {

constexpr int kAreaWidth = 640;
constexpr int kAreaHeight = 480;

// A colour while it is scaled: three channels in 1/256 steps, one in each
// 16 bits, so that equal colours compare equal.
using Value = std::uint64_t;

Value Pack(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return static_cast<Value>(r) << 32 | static_cast<Value>(g) << 16 | b;
}
std::uint32_t Channel(Value v, int shift) {
  return static_cast<std::uint32_t>(v >> shift) & 0xFFFF;
}

// One axis of the scaling: for each destination pixel, the source pixels
// it is made of and how much of it each covers.
class Axis {
 public:
  Axis(int src, int dst, bool nearest) : src_(src), first_(dst), count_(dst), weight_(dst) {
    kind_ = nearest ? Kind::kNearest : dst >= src ? Kind::kCover : Kind::kArea;
    for (int j = 0; j < dst; ++j) {
      const std::int64_t lo = static_cast<std::int64_t>(j) * src;
      const std::int64_t hi = lo + src;  // [lo, hi) in 1/dst steps of a source pixel
      switch (kind_) {
        case Kind::kNearest:
          first_[j] = SourceOf(j, dst, src);
          count_[j] = 1;
          break;
        case Kind::kCover: {
          // At most two source pixels under a destination pixel; the share
          // of the first is what it covers.
          first_[j] = static_cast<int>(lo / dst);
          const int last = static_cast<int>((hi - 1) / dst);
          count_[j] = last == first_[j] ? 1 : 2;
          const std::int64_t covered = static_cast<std::int64_t>(first_[j] + 1) * dst - lo;
          weight_[j] = count_[j] == 1 ? 256 : static_cast<int>((covered * 256 + src / 2) / src);
          break;
        }
        case Kind::kArea: {
          // Every source pixel under the destination pixel, each by the
          // part of it that it covers (in 1/dst steps; they add up to src):
          // a line one source pixel thick gets fainter, and never drops out.
          first_[j] = static_cast<int>(lo / dst);
          const int last = static_cast<int>((hi - 1) / dst);
          count_[j] = last - first_[j] + 1;
          weight_[j] = static_cast<int>(covers_.size());
          for (int i = first_[j]; i <= last; ++i) {
            const std::int64_t a = std::max<std::int64_t>(lo, static_cast<std::int64_t>(i) * dst);
            const std::int64_t b =
                std::min<std::int64_t>(hi, static_cast<std::int64_t>(i + 1) * dst);
            covers_.push_back(static_cast<std::uint32_t>(b - a));
          }
          break;
        }
      }
    }
  }

  int size() const { return static_cast<int>(first_.size()); }
  // The source pixels destination pixel j depends on, first and last.
  int ReadLo(int j) const { return first_[j]; }
  int ReadHi(int j) const { return first_[j] + count_[j] - 1; }

  // The value of destination pixel j from the source line get(i).
  template <typename Get>
  Value Sample(int j, const Get& get) const {
    const int first = first_[j];
    if (count_[j] == 1) return get(first);
    if (kind_ == Kind::kCover) {
      const Value a = get(first), b = get(first + 1);
      const std::uint32_t wa = static_cast<std::uint32_t>(weight_[j]), wb = 256 - wa;
      const auto mix = [&](int shift) {
        return (Channel(a, shift) * wa + Channel(b, shift) * wb + 128) >> 8;
      };
      return Pack(mix(32), mix(16), mix(0));
    }
    // Shrinking: the mean of the source pixels by the area each covers.
    std::uint64_t r = 0, g = 0, b = 0;
    const std::uint32_t* cover = &covers_[static_cast<std::size_t>(weight_[j])];
    for (int k = 0; k < count_[j]; ++k) {
      const Value v = get(first + k);
      r += static_cast<std::uint64_t>(Channel(v, 32)) * cover[k];
      g += static_cast<std::uint64_t>(Channel(v, 16)) * cover[k];
      b += static_cast<std::uint64_t>(Channel(v, 0)) * cover[k];
    }
    const std::uint64_t half = static_cast<std::uint64_t>(src_) / 2;
    const auto mean = [&](std::uint64_t sum) {
      return static_cast<std::uint32_t>((sum + half) / src_);
    };
    return Pack(mean(r), mean(g), mean(b));
  }

  // The destination pixels [lo, hi) that source pixels [s0, s1) can change.
  std::pair<int, int> Touched(int s0, int s1) const {
    int lo = 0;
    while (lo < size() && ReadHi(lo) < s0) ++lo;
    int hi = lo;
    while (hi < size() && ReadLo(hi) < s1) ++hi;
    return {lo, hi};
  }

 private:
  enum class Kind { kNearest, kCover, kArea };
  Kind kind_;
  int src_;
  // For each destination pixel: its first source pixel, how many, and the
  // first one's share (kCover) or where its shares start in covers_ (kArea).
  std::vector<int> first_, count_, weight_;
  std::vector<std::uint32_t> covers_;
};

bool WholeMultiple(Rect area) {
  return area.w % kAreaWidth == 0 && area.w > 0 && area.h == area.w / kAreaWidth * kAreaHeight;
}

Rect Centred(int out_w, int out_h, int w, int h) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  return Rect{(out_w - w) / 2, (out_h - h) / 2, w, h};
}

}  // namespace

Rect PictureRect(int out_w, int out_h, Scaling scaling) {
  if (scaling == Scaling::kInteger) {
    const int k = std::min(out_w / kAreaWidth, out_h / kAreaHeight);
    if (k >= 1) return Centred(out_w, out_h, kAreaWidth * k, kAreaHeight * k);
  }
  // As high as the window where it is wide enough, else as wide; the other
  // side to the nearest pixel.
  if (static_cast<std::int64_t>(out_w) * 3 >= static_cast<std::int64_t>(out_h) * 4)
    return Centred(out_w, out_h, std::min(out_w, (out_h * 8 + 3) / 6), out_h);
  return Centred(out_w, out_h, out_w, (out_w * 6 + 4) / 8);
}

Rect ScaleRegion(const frontends::Image& picture, Rect src, Rect area, std::uint32_t* pixels,
                 int pitch) {
  if (area.w <= 0 || area.h <= 0 || src.w <= 0 || src.h <= 0) return Rect{};
  const bool nearest = WholeMultiple(area);
  const Axis ax(picture.width, area.w, nearest);
  const Axis ay(picture.height, area.h, nearest);
  const auto [x0, x1] = ax.Touched(src.x, src.x + src.w);
  const auto [y0, y1] = ay.Touched(src.y, src.y + src.h);
  if (x0 >= x1 || y0 >= y1) return Rect{};

  // Across first: each source row that destination rows read, scaled to
  // the destination columns that change, kept while the rows that follow
  // still read it (a few rows: the memory does not grow with the window).
  const int cols = x1 - x0;
  int keep = 1;
  for (int dy = y0; dy < y1; ++dy) keep = std::max(keep, ay.ReadHi(dy) - ay.ReadLo(dy) + 1);
  std::vector<Value> across(static_cast<std::size_t>(keep) * cols);
  std::vector<int> held(static_cast<std::size_t>(keep), -1);  // the source row in each slot
  const auto row = [&](int sy) -> const Value* {
    const std::size_t slot = static_cast<std::size_t>(sy % keep);
    Value* out = &across[slot * cols];
    if (held[slot] == sy) return out;
    held[slot] = sy;
    const std::uint8_t* p = &picture.rgb[static_cast<std::size_t>(sy) * picture.width * 3];
    const auto get = [&](int i) {
      const std::uint8_t* q = p + static_cast<std::size_t>(i) * 3;
      return Pack(q[0] * 256u, q[1] * 256u, q[2] * 256u);
    };
    for (int dx = x0; dx < x1; ++dx) out[dx - x0] = ax.Sample(dx, get);
    return out;
  };
  // Then down each destination column.
  std::vector<const Value*> rows(static_cast<std::size_t>(keep));
  for (int dy = y0; dy < y1; ++dy) {
    auto* dst = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(pixels) +
                                                 static_cast<std::ptrdiff_t>(area.y + dy) * pitch) +
                area.x;
    const int lo = ay.ReadLo(dy);
    for (int sy = lo; sy <= ay.ReadHi(dy); ++sy) rows[static_cast<std::size_t>(sy - lo)] = row(sy);
    for (int dx = x0; dx < x1; ++dx) {
      const auto get = [&](int i) { return rows[static_cast<std::size_t>(i - lo)][dx - x0]; };
      const Value v = ay.Sample(dy, get);
      const auto c = [&](int shift) { return (Channel(v, shift) + 128) >> 8; };
      dst[dx] = 0xFF000000u | c(32) << 16 | c(16) << 8 | c(0);
    }
  }
  return Rect{area.x + x0, area.y + y0, x1 - x0, y1 - y0};
}

}  // namespace quillon::window
