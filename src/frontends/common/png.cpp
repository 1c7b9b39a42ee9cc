#include "frontends/common/png.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace quillon::frontends {
namespace {

// Screens are mostly long runs of a few colours; zlib's default level
// finds them without the slow search of the higher levels.
constexpr int kCompressionLevel = 6;

void Be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void Chunk(std::vector<std::uint8_t>& out, const char* type,
           const std::vector<std::uint8_t>& body) {
  Be32(out, static_cast<std::uint32_t>(body.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  // The CRC covers the type and the body.
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), &out[start], static_cast<uInt>(out.size() - start));
  Be32(out, static_cast<std::uint32_t>(crc));
}

std::vector<std::uint8_t> Compress(const std::vector<std::uint8_t>& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::vector<std::uint8_t> out(size);
  if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()),
                kCompressionLevel) != Z_OK)
    throw std::runtime_error("zlib cannot compress the picture");
  out.resize(size);
  return out;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const Image& image) {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> ihdr;
  Be32(ihdr, static_cast<std::uint32_t>(image.width));
  Be32(ihdr, static_cast<std::uint32_t>(image.height));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
  Chunk(png, "IHDR", ihdr);

  // Each scan line starts with its filter type, 0 (none).
  const std::size_t stride = static_cast<std::size_t>(image.width) * 3;
  std::vector<std::uint8_t> raw;
  raw.reserve((stride + 1) * image.height);
  for (int y = 0; y < image.height; ++y) {
    raw.push_back(0);
    const auto row = image.rgb.begin() + static_cast<std::ptrdiff_t>(y * stride);
    raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(stride));
  }
  Chunk(png, "IDAT", Compress(raw));
  Chunk(png, "IEND", {});
  return png;
}

bool WritePng(const Image& image, const std::string& path) {
  const std::vector<std::uint8_t> png = EncodePng(image);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!f) return false;
  if (std::fwrite(png.data(), 1, png.size(), f.get()) != png.size()) return false;
  return std::fclose(f.release()) == 0;
}

namespace {

std::uint32_t ReadBe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

int Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace

bool DecodePng(std::span<const std::uint8_t> png, RgbaImage& out, std::string& error) {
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
    const std::uint32_t length = ReadBe32(&png[at]);
    if (length > png.size() - at - 12) {
      error = "the PNG file ends early";
      return false;
    }
    const std::uint8_t* type = &png[at + 4];
    const std::uint8_t* body = type + 4;
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), type, length + 4);
    if (crc != ReadBe32(body + length)) {
      error = "the PNG file is damaged (a chunk's check sum is wrong)";
      return false;
    }
    const std::string name(type, type + 4);
    if (name == "IHDR") {
      if (length != 13) {
        error = "the PNG header is damaged";
        return false;
      }
      width = static_cast<int>(ReadBe32(body));
      height = static_cast<int>(ReadBe32(body + 4));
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
          add = Paeth(a, b, c);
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
