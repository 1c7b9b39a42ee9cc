#include "frontends/common/png.hpp"

#include <dlfcn.h>
#include <zlib.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace quillon::frontends {
namespace {

// Screens are mostly long runs of a few colours; zlib's default level
// finds them without the slow search of the higher levels.
constexpr int kCompressionLevel = 6;

// zlib is loaded when the first picture is written, not at the start of
// every run: most runs write none, and an "HD" run should map little more
// than the C library.
struct Zlib {
  decltype(&::crc32) crc32 = nullptr;
  decltype(&::compressBound) compress_bound = nullptr;
  decltype(&::compress2) compress2 = nullptr;
  std::string error;  // why they are missing
};

template <typename Fn>
void Bind(void* handle, const char* name, Fn& fn) {
  fn = reinterpret_cast<Fn>(::dlsym(handle, name));
}

const Zlib& Z() {
  static const Zlib loaded = [] {
    Zlib z;
    void* handle = ::dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = ::dlerror();
      z.error = why != nullptr ? why : "cannot load libz.so.1";
      return z;
    }
    Bind(handle, "crc32", z.crc32);
    Bind(handle, "compressBound", z.compress_bound);
    Bind(handle, "compress2", z.compress2);
    if (z.crc32 == nullptr || z.compress_bound == nullptr || z.compress2 == nullptr) {
      z = Zlib{.error = "libz.so.1 lacks crc32, compressBound or compress2"};
    }
    return z;
  }();
  if (!loaded.error.empty())
    throw std::runtime_error("cannot write PNG without zlib: " + loaded.error);
  return loaded;
}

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
  const Zlib& z = Z();
  const uLong crc =
      z.crc32(z.crc32(0L, Z_NULL, 0), &out[start], static_cast<uInt>(out.size() - start));
  Be32(out, static_cast<std::uint32_t>(crc));
}

std::vector<std::uint8_t> Compress(const std::vector<std::uint8_t>& data) {
  const Zlib& z = Z();
  uLongf size = z.compress_bound(static_cast<uLong>(data.size()));
  std::vector<std::uint8_t> out(size);
  if (z.compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()),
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
  std::vector<std::uint8_t> png;
  try {
    png = EncodePng(image);
  } catch (const std::runtime_error&) {
    return false;  // no zlib
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!f) return false;
  if (std::fwrite(png.data(), 1, png.size(), f.get()) != png.size()) return false;
  return std::fclose(f.release()) == 0;
}

}  // namespace quillon::frontends
