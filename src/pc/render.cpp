/*
 * Turns the emulated screen into a 640 x 400 RGB picture and writes pictures as PNG files.
 * RenderScreen picks the text or bitmap painter by video mode, and both set their pixels through
 * Put. EncodePng puts a filter byte before each scan line, compresses the result with Zlib and
 * wraps it in checksummed chunks; WritePng stores those bytes. Inside Zlib, a match finder feeds
 * literals and matches to a BitWriter, which appends to the same vector as the header and the
 * checksum.
 */
#include "pc/render.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "pc/font.hpp"

namespace quillon::pc {

const std::array<std::uint32_t, 16> kCgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

namespace {

constexpr int kPictureWidth = Video::kWidth;  // 640
constexpr int kPictureHeight = 400;           // 25 rows of 16 lines, 200 lines doubled
constexpr int kCellLines = 16;
// The text cursor: the underline a colour adapter draws, lines 13 and 14 of
// the 16-line cell.
constexpr int kCursorFirstLine = 13;
constexpr int kCursorLastLine = 14;

// Three bytes per pixel, row by row: in a 640-wide picture (1, 1) starts at byte (640 + 1) * 3 =
// 1923. There is no range check, so callers must stay inside the picture.
void Put(Image& img, int x, int y, std::uint32_t rgb) {
  std::uint8_t* p = &img.rgb[(static_cast<std::size_t>(y) * img.width + x) * 3];
  p[0] = static_cast<std::uint8_t>(rgb >> 16);
  p[1] = static_cast<std::uint8_t>(rgb >> 8);
  p[2] = static_cast<std::uint8_t>(rgb);
}

void DrawTextScreen(Image& img, const Video& video, int mouse_row, int mouse_col,
                    bool text_cursor) {
  const auto& font = Font8x16();
  for (int row = 0; row < Video::kRows; ++row) {
    for (int col = 0; col < Video::kCols; ++col) {
      const Cell& c = video.cell(row, col);
      std::uint8_t attr = c.attr;
      // The driver's text cursor toggles the colour bits of both halves of
      // the attribute (screen mask 77FFh, cursor mask 7700h), as on a PC.
      if (row == mouse_row && col == mouse_col) attr ^= 0x77;
      // Attribute 07h gives colour 7 on 0. Under the mouse it becomes 70h, which gives 0 on 7.
      const std::uint32_t fg = kCgaPalette[attr & 0x0F];
      const std::uint32_t bg = kCgaPalette[(attr >> 4) & 0x07];  // bit 7 (blink) ignored
      const bool cursor_here =
          text_cursor && row == video.cursor_row() && col == video.cursor_col();
      for (int line = 0; line < kCellLines; ++line) {
        // The font holds 16 bytes per character, so character 65 starts at byte 1040.
        std::uint8_t bits = font[c.ch * kCellLines + line];
        if (cursor_here && line >= kCursorFirstLine && line <= kCursorLastLine) bits = 0xFF;
        const int y = row * kCellLines + line;
        for (int x = 0; x < 8; ++x) Put(img, col * 8 + x, y, (bits >> (7 - x)) & 1 ? fg : bg);
      }
    }
  }
}

void DrawBitmap(Image& img, const Video& video, int mouse_row, int mouse_col) {
  for (int y = 0; y < Video::kHeight; ++y) {
    // A mouse_row of -1 equals no cell row, so a hidden mouse inverts nothing.
    const bool mouse_line = y / 8 == mouse_row;
    for (int x = 0; x < Video::kWidth; ++x) {
      bool on = video.pixel(x, y);
      // The driver's cursor in graphics mode: the cell under it inverted.
      if (mouse_line && x / 8 == mouse_col) on = !on;
      const std::uint32_t rgb = on ? kCgaPalette[15] : kCgaPalette[0];
      Put(img, x, 2 * y, rgb);
      Put(img, x, 2 * y + 1, rgb);
    }
  }
}

// --- PNG

class Crc32 {
 public:
  Crc32() {
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      // Runs one byte value through eight shift steps of the reflected CRC polynomial, so that Of
      // needs one lookup per byte.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table_[n] = c;
    }
  }
  std::uint32_t Of(const std::uint8_t* p, std::size_t n) const {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) c = table_[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
  }

 private:
  std::array<std::uint32_t, 256> table_{};
};

// Keeps two running sums, a of the bytes and b of the values of a. The single byte 97 gives a = 98
// and b = 98, so 00620062h; empty data gives 1.
std::uint32_t Adler32(const std::vector<std::uint8_t>& data) {
  std::uint32_t a = 1, b = 0;
  std::size_t i = 0;
  while (i < data.size()) {
    // 5552 bytes is the longest run before the sums can overflow 32 bits.
    const std::size_t end = std::min(data.size(), i + 5552);
    for (; i < end; ++i) {
      a += data[i];
      b += a;
    }
    a %= 65521;
    b %= 65521;
  }
  return (b << 16) | a;
}

// Writes bits least significant first, as deflate packs them.
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  void Bits(std::uint32_t value, int count) {
    // Fewer than 8 bits wait in acc_ between calls, so 32 more fit easily. The value must have no
    // bits above count, or they would spoil the bits that follow. Starting empty, Bits(1, 1) and
    // then Bits(1, 2) leave acc_ at 3 and fill_ at 3.
    acc_ |= static_cast<std::uint64_t>(value) << fill_;
    fill_ += count;
    while (fill_ >= 8) {
      out_.push_back(static_cast<std::uint8_t>(acc_));
      acc_ >>= 8;
      fill_ -= 8;
    }
  }
  // A Huffman code goes out most significant bit first.
  void Code(std::uint32_t code, int length) {
    // Bits sends the lowest bit first, so the code is mirrored: code 1 of length 7 becomes 64.
    std::uint32_t reversed = 0;
    for (int i = 0; i < length; ++i) reversed |= ((code >> i) & 1) << (length - 1 - i);
    Bits(reversed, length);
  }
  void Flush() {
    // Fills the last byte with zero bits. This has to come before anything is appended to the
    // vector directly.
    if (fill_ > 0) Bits(0, 8 - fill_);
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint64_t acc_ = 0;
  int fill_ = 0;
};

// The fixed Huffman code of a literal/length symbol.
void LitLen(BitWriter& w, int symbol) {
  // Four ranges with code lengths 8, 9, 7 and 8. Symbol 65 becomes 71h in 8 bits, and symbol 256,
  // the end of the block, becomes 0 in 7 bits.
  if (symbol < 144) {
    w.Code(0x30 + symbol, 8);
  } else if (symbol < 256) {
    w.Code(0x190 + symbol - 144, 9);
  } else if (symbol < 280) {
    w.Code(symbol - 256, 7);
  } else {
    w.Code(0xC0 + symbol - 280, 8);
  }
}

// Each base is the smallest length or distance of its symbol; the extra bits that follow the
// symbol add the offset from it.
constexpr int kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                               33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr int kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Searching down from the top finds the largest base that fits. Length 20 gives base 19, so symbol
// 269 and the value 1 in 2 extra bits; distance 100 gives base 97, so code 13 and the value 3 in 5
// extra bits. The length must be at least 3 and the distance at least 1, or a search would run
// below its table.
void Match(BitWriter& w, int length, int distance) {
  int l = 28;
  while (kLengthBase[l] > length) --l;
  LitLen(w, 257 + l);
  w.Bits(length - kLengthBase[l], kLengthExtra[l]);
  int d = 29;
  while (kDistBase[d] > distance) --d;
  w.Code(d, 5);
  w.Bits(distance - kDistBase[d], kDistExtra[d]);
}

void Be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A zlib stream of one deflate block with the fixed Huffman codes and
// matches found through hash chains. Screens repeat a lot, so this comes
// within a small factor of a full encoder.
std::vector<std::uint8_t> Zlib(const std::vector<std::uint8_t>& data) {
  constexpr int kWindow = 32768;
  constexpr int kHashBits = 15;
  constexpr int kMaxChain = 64;
  constexpr int kMaxLength = 258;
  // The zlib header: deflate with a 32K window. The second byte makes the pair, read as 7801h, a
  // multiple of 31.
  std::vector<std::uint8_t> out = {0x78, 0x01};
  BitWriter w(out);
  w.Bits(1, 1);  // last block
  w.Bits(1, 2);  // fixed codes

  const std::size_t n = data.size();
  // head holds the newest position for each hash, and prev links a position to the one before it
  // with the same hash. prev is a ring of kWindow slots, and -1 means none.
  std::vector<int> head(1 << kHashBits, -1);
  std::vector<int> prev(kWindow, -1);
  const auto hash = [&](std::size_t i) {
    const std::uint32_t v = data[i] | data[i + 1] << 8 | data[i + 2] << 16;
    return static_cast<int>((v * 2654435761u) >> (32 - kHashBits));
  };
  const auto insert = [&](std::size_t i) {
    // The hash reads three bytes, so the last two positions are not entered.
    if (i + 2 >= n) return;
    const int h = hash(i);
    prev[i % kWindow] = head[h];
    head[h] = static_cast<int>(i);
  };

  std::size_t i = 0;
  while (i < n) {
    int best_len = 0, best_dist = 0;
    if (i + 2 < n) {
      const std::size_t limit = std::min<std::size_t>(kMaxLength, n - i);
      int candidate = head[hash(i)];
      for (int chain = 0; candidate >= 0 && chain < kMaxChain; ++chain) {
        const std::size_t c = static_cast<std::size_t>(candidate);
        if (i - c > static_cast<std::size_t>(kWindow - 1)) break;
        // The match may run on into the bytes being encoded, which deflate allows. A hundred equal
        // bytes become one literal and a match of length 99 at distance 1.
        std::size_t len = 0;
        while (len < limit && data[c + len] == data[i + len]) ++len;
        if (static_cast<int>(len) > best_len) {
          best_len = static_cast<int>(len);
          best_dist = static_cast<int>(i - c);
          if (len == limit) break;
        }
        const int next = prev[c % kWindow];
        if (next >= candidate) break;  // the slot was reused by a newer position
        candidate = next;
      }
    }
    if (best_len >= 3) {
      Match(w, best_len, best_dist);
      // Positions inside the match are entered as well, so that later matches can start there.
      for (int k = 0; k < best_len; ++k) insert(i + k);
      i += best_len;
    } else {
      LitLen(w, data[i]);
      insert(i);
      ++i;
    }
  }
  LitLen(w, 256);
  w.Flush();
  // The checksum is taken over the uncompressed data, and zlib wants it high byte first.
  Be32(out, Adler32(data));
  return out;
}

void Chunk(std::vector<std::uint8_t>& out, const char* type,
           const std::vector<std::uint8_t>& body) {
  static const Crc32 crc;
  Be32(out, static_cast<std::uint32_t>(body.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  // The CRC covers the type and the body but not the length, so start is taken after the length is
  // written.
  Be32(out, crc.Of(&out[start], out.size() - start));
}

}  // namespace

Image RenderScreen(const Video& video, const RenderOptions& options) {
  Image img;
  img.width = kPictureWidth;
  img.height = kPictureHeight;
  img.rgb.assign(static_cast<std::size_t>(img.width) * img.height * 3, 0);
  int mouse_row = -1, mouse_col = -1;
  // Without a shown mouse both stay -1. The position is divided by 8 in both directions and both
  // modes, so text rows too count as 8 mouse units high.
  if (options.mouse != nullptr && options.mouse->cursor_shown()) {
    mouse_row = options.mouse->y() / 8;
    mouse_col = options.mouse->x() / 8;
  }
  if (video.mode() == 2) {
    DrawBitmap(img, video, mouse_row, mouse_col);
  } else {
    DrawTextScreen(img, video, mouse_row, mouse_col, options.text_cursor);
  }
  return img;
}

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
  Chunk(png, "IDAT", Zlib(raw));
  Chunk(png, "IEND", {});
  return png;
}

bool WritePng(const Image& image, const std::string& path) {
  const std::vector<std::uint8_t> png = EncodePng(image);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!f) return false;
  if (std::fwrite(png.data(), 1, png.size(), f.get()) != png.size()) return false;
  // Buffered bytes may fail to reach the disk only at the close, so its result counts. release
  // keeps the deleter from closing the file a second time.
  return std::fclose(f.release()) == 0;
}

}  // namespace quillon::pc
