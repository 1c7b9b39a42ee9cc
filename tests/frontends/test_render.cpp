// The screen as a picture: fonts, colours, pixel doubling, the cursors, and
// the PNG encoding (checked by decoding it with Python's zlib).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "frontends/common/picture.hpp"
#include "frontends/common/png.hpp"
#include "harness.hpp"
#include "pc/font.hpp"

namespace quillon {
namespace {

// Renders screens to RGB pictures and checks the pixels against values worked out from the font
// and the colours, then checks PNG files made from pictures. PixelAt reads one pixel as 0xRRGGBB,
// and RenderScreen takes the mouse and the text cursor through its options. For writing,
// DecodeWithPython is an independent decoder, so an error shared by the program's own encoder and
// decoder cannot hide. For reading, FilteredPng builds files by hand with line filters, split data
// and a chosen colour type, and DecodePng must give back the pixels or a reason for refusing.
std::uint32_t PixelAt(const frontends::Image& img, int x, int y) {
  const std::uint8_t* p = &img.rgb[(static_cast<std::size_t>(y) * img.width + x) * 3];
  return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
}

pc::Video TextScreen() {
  pc::Video v;
  v.SetMode(0);
  return v;
}

TEST(RenderText, CellsUseThe8x16FontInTheirColours) {
  pc::Video v = TextScreen();
  // A corner of the menu frame, a frame line, and letters in several colours.
  struct Case {
    int row, col;
    std::uint8_t ch, attr;
    std::uint32_t fg, bg;
  };
  const Case cases[] = {
      {0, 0, 0xC9, 0x0F, 0xFFFFFF, 0x000000},   // double corner, white on black
      {0, 1, 0xCD, 0x0F, 0xFFFFFF, 0x000000},   // double horizontal line
      {9, 30, 'V', 0x70, 0x000000, 0xAAAAAA},   // the highlight bar: black on light grey
      {10, 30, 'T', 0x1E, 0xFFFF55, 0x0000AA},  // yellow on blue
      {11, 30, 'X', 0xF0, 0x000000, 0xAAAAAA},  // blink bit ignored: background 7
      {12, 30, 'Y', 0x8C, 0xFF5555, 0x000000},  // background 8 shows as 0
  };
  for (const Case& c : cases) v.SetCell(c.row, c.col, pc::Cell{c.ch, c.attr});
  const frontends::Image img = frontends::RenderScreen(v);
  ASSERT_EQ(img.width, 640);
  ASSERT_EQ(img.height, 400);
  const auto& font = pc::Font8x16();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cell " << c.row << "," << c.col);
    // Counts foreground pixels, so that a blank glyph cannot pass by matching the background
    // alone.
    int lit = 0;
    for (int line = 0; line < 16; ++line) {
      for (int x = 0; x < 8; ++x) {
        // The top bit of a font byte is the leftmost pixel.
        const bool on = (font[c.ch * 16 + line] >> (7 - x)) & 1;
        lit += on;
        ASSERT_EQ(PixelAt(img, c.col * 8 + x, c.row * 16 + line), on ? c.fg : c.bg)
            << "line " << line << " x " << x;
      }
    }
    EXPECT_GT(lit, 0);
  }
  // The frame's line runs through its whole cell and meets the corner's
  // rows, so the frame is unbroken.
  int full_lines = 0;
  // Row 0, column 1 is the horizontal line, at x 8 to 15; x 7 is the last pixel column of the
  // corner beside it.
  for (int line = 0; line < 16; ++line) {
    bool full = true;
    for (int x = 0; x < 8; ++x) full = full && PixelAt(img, 8 + x, line) == 0xFFFFFF;
    if (full) {
      ++full_lines;
      EXPECT_EQ(PixelAt(img, 7, line), 0xFFFFFFu) << "corner misses line " << line;
    }
  }
  EXPECT_GE(full_lines, 1);
}

TEST(RenderText, MouseCursorInvertsItsCellWhileVisible) {
  pc::Video v = TextScreen();
  v.Clear(0x07);
  v.SetCell(5, 21, pc::Cell{'A', 0x0F});
  pc::InterruptTable table;
  pc::MouseDriver mouse;
  mouse.Install(table);
  mouse.MoveTo(170, 40);  // row 5, column 21 (from 0)
  frontends::RenderOptions options;
  options.mouse = &mouse;

  // The picture with the mouse hidden is the baseline, so it has to be taken before function 1
  // shows the cursor.
  const frontends::Image hidden = frontends::RenderScreen(v, options);
  pc::Registers show;
  show.ax = 1;
  mouse.Handle(show);
  const frontends::Image shown = frontends::RenderScreen(v, options);

  // White (15) on black becomes dark grey (8) on light grey (7), as the
  // driver's default text cursor shows it; every other cell is as before.
  const auto& font = pc::Font8x16();
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) {
      const bool in_cell = x / 8 == 21 && y / 16 == 5;
      if (!in_cell) {
        ASSERT_EQ(PixelAt(shown, x, y), PixelAt(hidden, x, y));
        continue;
      }
      const bool on = (font['A' * 16 + y % 16] >> (7 - x % 8)) & 1;
      ASSERT_EQ(PixelAt(hidden, x, y), on ? 0xFFFFFFu : 0x000000u);
      ASSERT_EQ(PixelAt(shown, x, y), on ? 0x555555u : 0xAAAAAAu);
    }
  }
}

TEST(RenderText, TextCursorIsAnUnderlineOfItsCell) {
  pc::Video v = TextScreen();
  v.Clear(0x0E);
  v.SetCursor(3, 4);
  frontends::RenderOptions options;
  options.text_cursor = true;
  const frontends::Image img = frontends::RenderScreen(v, options);
  for (int line = 0; line < 16; ++line) {
    const bool underline = line == 13 || line == 14;
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(PixelAt(img, 4 * 8 + x, 3 * 16 + line), underline ? 0xFFFF55u : 0u) << line;
  }
  EXPECT_EQ(PixelAt(img, 5 * 8, 3 * 16 + 13), 0u);
  EXPECT_EQ(PixelAt(frontends::RenderScreen(v), 4 * 8, 3 * 16 + 13), 0u);
}

TEST(RenderGraphics, EachBitmapRowIsDoubled) {
  pc::Video v;
  v.SetMode(2);
  v.SetPixel(5, 7, true);
  v.SetPixel(639, 199, true);
  v.SetPixel(0, 0, true);
  const frontends::Image img = frontends::RenderScreen(v);
  ASSERT_EQ(img.height, 400);
  int lit = 0;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 640; ++x) lit += PixelAt(img, x, y) != 0;
  // Three pixels on two picture lines each make 6; a higher count would mean light where none was
  // set.
  EXPECT_EQ(lit, 6);
  for (const auto& [x, y] : {std::pair{5, 7}, {639, 199}, {0, 0}}) {
    EXPECT_EQ(PixelAt(img, x, 2 * y), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(img, x, 2 * y + 1), 0xFFFFFFu);
  }
}

TEST(RenderGraphics, MouseCursorInvertsItsEightByEightCell) {
  pc::Video v;
  v.SetMode(2);
  v.SetPixel(16, 8, true);
  pc::InterruptTable table;
  pc::MouseDriver mouse;
  mouse.Install(table);
  pc::Registers show;
  show.ax = 1;
  mouse.Handle(show);
  mouse.MoveTo(20, 12);  // the cell of column 2, row 1 (from 0)
  frontends::RenderOptions options;
  options.mouse = &mouse;
  const frontends::Image img = frontends::RenderScreen(v, options);
  for (int y = 0; y < 32; ++y)
    for (int x = 8; x < 32; ++x) {
      const bool in_cell = x / 8 == 2 && y / 16 == 1;
      const bool pixel = x == 16 && y / 2 == 8;
      // Inverting is an exclusive or: the lit pixel at x 16 goes dark while the rest of the cell
      // goes white.
      EXPECT_EQ(PixelAt(img, x, y), (in_cell != pixel) ? 0xFFFFFFu : 0u) << x << "," << y;
    }
}

// Decodes a PNG with Python's zlib (tests/tools/png_to_rgb.py): checks the
// signature and every chunk's CRC, inflates the image data and writes the
// RGB bytes to out. Returns what the script printed, "ok W H" on success.
std::string DecodeWithPython(const std::string& png, const std::string& out) {
  // The script's error output is joined to its normal output, so a Python failure ends up in the
  // string that the caller compares with the expected one.
  const std::string cmd = std::string("python3 ") + QUILLON_SOURCE_DIR +
                          "/tests/tools/png_to_rgb.py " + png + " " + out + " 2>&1";
  std::FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return "popen failed";
  std::string result;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p) != nullptr) result += buf;
  pclose(p);
  return result;
}

TEST(Png, DecodesToTheSamePixels) {
  test::ScratchDir dir{test::ScratchDir::Enter::kYes};
  // A fixed seed gives the same cells and noise in each run, so a failure can be repeated.
  std::mt19937 rng(7);
  // A rendered screen (long repeats), pure noise (literals of every value),
  // and the smallest picture.
  pc::Video v = TextScreen();
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c)
      v.SetCell(r, c, pc::Cell{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())});
  frontends::Image noise;
  noise.width = 97;
  noise.height = 61;
  noise.rgb.resize(97 * 61 * 3);
  for (auto& b : noise.rgb) b = static_cast<std::uint8_t>(rng());
  frontends::Image dot;
  dot.width = dot.height = 1;
  dot.rgb = {0x12, 0x34, 0x56};
  pc::Video blank = TextScreen();

  const std::pair<const char*, frontends::Image> cases[] = {
      {"screen", frontends::RenderScreen(v)},
      {"blank", frontends::RenderScreen(blank)},
      {"noise", noise},
      {"dot", dot},
  };
  for (const auto& [name, img] : cases) {
    SCOPED_TRACE(name);
    const std::string png = (dir.path() / (std::string(name) + ".png")).string();
    const std::string rgb = (dir.path() / (std::string(name) + ".rgb")).string();
    ASSERT_TRUE(frontends::WritePng(img, png));
    const std::string result = DecodeWithPython(png, rgb);
    ASSERT_EQ(result, "ok " + std::to_string(img.width) + " " + std::to_string(img.height) + "\n");
    std::ifstream in(rgb, std::ios::binary);
    // The extra brackets around the first argument keep this from being parsed as a function
    // declaration.
    const std::vector<std::uint8_t> decoded((std::istreambuf_iterator<char>(in)),
                                            std::istreambuf_iterator<char>());
    EXPECT_TRUE(decoded == img.rgb);
  }
  // Compression pays off on screens: a blank screen is a few kilobytes.
  EXPECT_LT(frontends::EncodePng(frontends::RenderScreen(blank)).size(), 8000u);
}

TEST(Png, ScreensCompressToAThirdOfOneFixedCodeBlock) {
  // One deflate block with the fixed Huffman codes takes 4907 and 5907
  // bytes for these screens; zlib's own codes and match search must do
  // three times better.
  pc::Video blank = TextScreen();
  pc::Video line;
  line.SetMode(2);
  for (int i = 0; i < 200; ++i) line.SetPixel(i * 3, i, true);
  struct Case {
    const char* name;
    const pc::Video* video;
    std::size_t fixed_code_size;
  };
  for (const Case& c :
       {Case{"blank text screen", &blank, 4907}, Case{"a line in graphics mode", &line, 5907}}) {
    EXPECT_LT(frontends::EncodePng(frontends::RenderScreen(*c.video)).size() * 3, c.fixed_code_size)
        << c.name;
  }
}

// A PNG as image tools write icons: each line with its own filter (the
// line number modulo 5), the data in zlib's stored blocks; channels 3 (RGB)
// or 4 (RGBA); colour, when set, the colour type the header gives instead.
std::vector<std::uint8_t> FilteredPng(const std::vector<std::uint8_t>& pixels, int w, int h,
                                      int channels, int colour = -1) {
  // The CRC-32 that PNG uses, one bit at a time. 0u - (c & 1) is all ones when the low bit is set
  // and zero otherwise, so the polynomial is applied without a branch.
  const auto crc = [](const std::uint8_t* p, std::size_t n) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
      c ^= p[i];
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
  };
  const auto be32 = [](std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
  };
  // The length counts the body alone, while the CRC covers the type and the body but not the
  // length.
  const auto chunk = [&](std::vector<std::uint8_t>& out, const char* type,
                         const std::vector<std::uint8_t>& body) {
    be32(out, static_cast<std::uint32_t>(body.size()));
    std::vector<std::uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    be32(out, crc(typed.data(), typed.size()));
  };
  const std::size_t stride = static_cast<std::size_t>(w) * channels;
  std::vector<std::uint8_t> raw;
  for (int y = 0; y < h; ++y) {
    // Filters 0 to 4 are none, left, above, average and Paeth. The filter byte goes ahead of its
    // line, so a raw line is stride + 1 bytes.
    const int filter = y % 5;
    raw.push_back(static_cast<std::uint8_t>(filter));
    const std::uint8_t* cur = &pixels[y * stride];
    for (std::size_t i = 0; i < stride; ++i) {
      // a is the same channel of the pixel to the left, b of the one above and c of the one above
      // left. Outside the picture they count as 0.
      const int a = i >= static_cast<std::size_t>(channels) ? cur[i - channels] : 0;
      const int b = y > 0 ? cur[i - stride] : 0;
      const int c =
          y > 0 && i >= static_cast<std::size_t>(channels) ? cur[i - stride - channels] : 0;
      const int p = a + b - c;
      // Paeth picks the neighbour nearest to a + b - c, and a tie goes to a, then to b. With a =
      // 10, b = 20 and c = 15 the estimate is 15, so c is chosen.
      const int paeth = std::abs(p - a) <= std::abs(p - b) && std::abs(p - a) <= std::abs(p - c) ? a
                        : std::abs(p - b) <= std::abs(p - c)                                     ? b
                                                             : c;
      const int pred[] = {0, a, b, (a + b) / 2, paeth};
      // The difference is kept modulo 256: 3 - 5 is stored as 254, and the decoder's addition, 254
      // + 5 = 259, wraps back to 3.
      raw.push_back(static_cast<std::uint8_t>(cur[i] - pred[filter]));
    }
  }
  std::vector<std::uint8_t> z = {0x78, 0x01};
  // A stored block holds at most 65535 bytes, as its length has 16 bits. Only the last block has
  // its flag byte set to 1.
  for (std::size_t at = 0; at < raw.size(); at += 65535) {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
    z.push_back(at + n == raw.size() ? 1 : 0);
    // The length, low byte first, then its complement. For a 23 by 17 RGB picture raw is 17 * 70 =
    // 1190 bytes, 0x04A6, written as A6 04 59 FB.
    z.insert(z.end(), {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                       static_cast<std::uint8_t>(~n), static_cast<std::uint8_t>(~n >> 8)});
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
             raw.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  // Adler-32 over the uncompressed bytes, filter bytes included; the sum of the running sums goes
  // in the high half.
  std::uint32_t s1 = 1, s2 = 0;
  for (const std::uint8_t b : raw) {
    s1 = (s1 + b) % 65521;
    s2 = (s2 + s1) % 65521;
  }
  be32(z, s2 << 16 | s1);
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> ihdr;
  be32(ihdr, static_cast<std::uint32_t>(w));
  be32(ihdr, static_cast<std::uint32_t>(h));
  if (colour < 0) colour = channels == 4 ? 6 : 2;
  // Bit depth 8, the colour type, then compression, filter method and no interlacing, in the order
  // PNG sets.
  ihdr.insert(ihdr.end(), {8, static_cast<std::uint8_t>(colour), 0, 0, 0});
  chunk(png, "IHDR", ihdr);
  chunk(png, "tEXt", {'a', 0, 'b'});  // an ancillary chunk, skipped
  // The image data split over two chunks, as encoders do.
  const std::size_t half = z.size() / 2;
  // The cut ignores block borders, so a reader has to join the two bodies before it inflates them.
  chunk(png, "IDAT",
        std::vector<std::uint8_t>(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(half)));
  chunk(png, "IDAT",
        std::vector<std::uint8_t>(z.begin() + static_cast<std::ptrdiff_t>(half), z.end()));
  chunk(png, "IEND", {});
  return png;
}

TEST(Png, ReadsRgbAndRgbaWithEveryLineFilter) {
  std::mt19937 rng(11);
  for (const int channels : {3, 4}) {
    SCOPED_TRACE(channels);
    // 17 lines use each of the five filters at least three times.
    const int w = 23, h = 17;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * channels);
    for (auto& b : pixels) b = static_cast<std::uint8_t>(rng());
    frontends::RgbaImage img;
    std::string error;
    ASSERT_TRUE(frontends::DecodePng(FilteredPng(pixels, w, h, channels), img, error)) << error;
    ASSERT_EQ(img.width, w);
    ASSERT_EQ(img.height, h);
    for (int i = 0; i < w * h; ++i) {
      for (int k = 0; k < 3; ++k) ASSERT_EQ(img.rgba[i * 4 + k], pixels[i * channels + k]) << i;
      // RGB has no alpha, so the decoder must fill in 0xFF, fully opaque.
      ASSERT_EQ(img.rgba[i * 4 + 3], channels == 4 ? pixels[i * channels + 3] : 0xFF) << i;
    }
  }
  // What the program writes it reads back.
  pc::Video v = TextScreen();
  v.SetCell(3, 4, pc::Cell{'Q', 0x1E});
  const frontends::Image screen = frontends::RenderScreen(v);
  frontends::RgbaImage back;
  std::string error;
  ASSERT_TRUE(frontends::DecodePng(frontends::EncodePng(screen), back, error)) << error;
  ASSERT_EQ(back.width * back.height, 640 * 400);
  for (int i = 0; i < 640 * 400; ++i)
    ASSERT_EQ(PixelAt(screen, i % 640, i / 640),
              static_cast<std::uint32_t>(back.rgba[i * 4]) << 16 | back.rgba[i * 4 + 1] << 8 |
                  back.rgba[i * 4 + 2]);
}

TEST(Png, DamagedOrUnreadFilesAreRefusedWithAReason) {
  std::vector<std::uint8_t> good = FilteredPng(std::vector<std::uint8_t>(4 * 4 * 4, 7), 4, 4, 4);
  std::vector<std::uint8_t> flipped = good;
  // The file is 163 bytes long, so this is byte 81, in the body of the first IDAT, and that
  // chunk's CRC no longer matches.
  flipped[good.size() / 2] ^= 0x40;  // inside the image data
  // Twenty bytes are the 12 of IEND, the CRC of the last IDAT and 4 bytes of its data, so that
  // chunk stops within its body.
  std::vector<std::uint8_t> cut(good.begin(), good.end() - 20);
  // Only the colour type is false here: the header's CRC is worked out with it in place, so the
  // refusal cannot come from a check sum.
  const std::vector<std::uint8_t> palette =
      FilteredPng(std::vector<std::uint8_t>(4 * 4 * 4, 7), 4, 4, 4, 3);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"flipped bit", flipped, "check sum"},
      {"cut short", cut, "ends early"},
      {"palette", palette, "only 8-bit RGB and RGBA"},
      {"not a PNG", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, "not a PNG"},
  };
  for (const Case& c : cases) {
    frontends::RgbaImage img;
    std::string error;
    EXPECT_FALSE(frontends::DecodePng(c.bytes, img, error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
}

TEST(Png, WriteFailsForAnUnwritablePath) {
  frontends::Image dot;
  dot.width = dot.height = 1;
  dot.rgb = {0, 0, 0};
  // The directory is missing, so the file cannot be created; the answer must be false and not an
  // exception.
  EXPECT_FALSE(frontends::WritePng(dot, "/nonexistent-dir/x.png"));
}

}  // namespace
}  // namespace quillon
