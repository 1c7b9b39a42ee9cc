// Graphics mode in true pixels for the terminal: the answers read from the
// terminal, late answers kept out of the keys, and the sixel and kitty
// images decoded and laid over a canvas as a terminal would, against the
// picture the window and the PNG files show.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "frontends/common/area_scale.hpp"
#include "frontends/common/picture.hpp"
#include "frontends/common/presentation.hpp"
#include "frontends/terminal/graphics_probe.hpp"
#include "frontends/terminal/pixel_screen.hpp"
#include "harness.hpp"
#include "scaled_picture.hpp"
#include "sixel_decoder.hpp"
#include "title/title_sequence.hpp"

namespace quillon::terminal {
namespace {

// --- The area-weighted scale

struct AreaCase {
  const char* what;
  int w, h;
  std::vector<std::uint8_t> in;
  int out_w, out_h;
  std::vector<std::uint8_t> out;
};

TEST(AreaScale, EachOutputPixelIsTheMeanOfWhatItCovers) {
  const AreaCase cases[] = {
      {"two into one", 2, 1, {255, 0}, 1, 1, {128}},
      {"three into two: a third of the middle each", 3, 1, {255, 0, 0}, 2, 1, {170, 0}},
      {"a one-pixel stroke shrunk is fainter, not gone",
       8,
       1,
       {0, 0, 0, 255, 0, 0, 0, 0},
       6,
       1,
       {0, 0, 191, 0, 0, 0}},
      {"grown by whole multiples: blocks",
       2,
       2,
       {255, 0, 0, 255},
       4,
       2,
       {255, 255, 0, 0, 0, 0, 255, 255}},
      {"rows as columns", 1, 3, {255, 0, 0}, 1, 2, {170, 0}},
  };
  for (const AreaCase& c : cases) {
    frontends::GreyImage in{c.w, c.h, c.in};
    EXPECT_EQ(frontends::AreaScale(in, c.out_w, c.out_h).grey, c.out) << c.what;
  }
}

// --- The answers

struct AnswerCase {
  const char* what;
  std::vector<std::string> chunks;  // as they come from the terminal
  bool done, sixel, kitty;
  int cell_w, cell_h, window_w, window_h;
  std::string typed;
};

class Answers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(Answers, AreReadAndTheRestIsTyped) {
  const AnswerCase& c = GetParam();
  AnswerReader r;
  for (const std::string& chunk : c.chunks) r.Feed(chunk);
  EXPECT_EQ(r.done(), c.done);
  const TerminalAnswers a = r.Finish();
  EXPECT_EQ(a.sixel, c.sixel);
  EXPECT_EQ(a.kitty, c.kitty);
  EXPECT_EQ(a.cell_width, c.cell_w);
  EXPECT_EQ(a.cell_height, c.cell_h);
  EXPECT_EQ(a.window_width, c.window_w);
  EXPECT_EQ(a.window_height, c.window_h);
  EXPECT_EQ(a.typed, c.typed);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, Answers,
    ::testing::Values(
        AnswerCase{"xterm -ti vt340",
                   {"\x1b[6;16;8t\x1b[4;400;640t\x1b[?63;1;2;3;4;6;9;15;22c"},
                   true,
                   true,
                   false,
                   8,
                   16,
                   640,
                   400,
                   ""},
        AnswerCase{"a terminal without images", {"\x1b[?1;2c"}, true, false, false, 0, 0, 0, 0, ""},
        // 4 as the class of terminal is no sixel.
        AnswerCase{"class 4", {"\x1b[?4;6c"}, true, false, false, 0, 0, 0, 0, ""},
        AnswerCase{"kitty",
                   {"\x1b_Gi=31;OK\x1b\\\x1b[6;20;10t\x1b[?62;22c"},
                   true,
                   false,
                   true,
                   10,
                   20,
                   0,
                   0,
                   ""},
        AnswerCase{"a refused kitty query",
                   {"\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62c"},
                   true,
                   false,
                   false,
                   0,
                   0,
                   0,
                   0,
                   ""},
        // Keys typed before and between the answers, an answer split
        // anywhere.
        AnswerCase{"type-ahead",
                   {"ab\x1b[A", "\x1b[4;40", "0;640tq\x1bn", "\xc3\xa9\x1b[?62;", "4c"},
                   true,
                   true,
                   false,
                   0,
                   0,
                   640,
                   400,
                   "ab\x1b[Aq\x1bn\xc3\xa9"},
        // No attributes yet: a half answer is dropped, a half key kept.
        AnswerCase{"half an answer", {"x\x1b[?62;"}, false, false, false, 0, 0, 0, 0, "x"},
        AnswerCase{"half a key", {"x\x1b["}, false, false, false, 0, 0, 0, 0, "x\x1b["}),
    [](const auto& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      }
      return name;
    });

std::vector<RawInput> Chars(const std::string& s) {
  std::vector<RawInput> out;
  for (unsigned char c : s) out.push_back(RawInput{RawInput::Kind::kChar, c});
  return out;
}

// The filter on reads at the given times (milliseconds from 0).
struct Read {
  int at_ms;
  std::string in;
  std::string out;  // what goes on as typed
};

struct LateCase {
  const char* what;
  bool armed;  // the attributes are still awaited
  std::vector<Read> reads;
};

class LateAnswers : public ::testing::TestWithParam<LateCase> {};

TEST_P(LateAnswers, AreNeverKeysAndKeysStayInOrder) {
  LateAnswerFilter f;
  if (GetParam().armed) f.Arm();
  const auto t0 = LateAnswerFilter::Clock::time_point{};
  for (const Read& r : GetParam().reads) {
    EXPECT_EQ(f.Filter(Chars(r.in), t0 + std::chrono::milliseconds(r.at_ms)), Chars(r.out))
        << "read at " << r.at_ms << " ms";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LateAnswers,
    ::testing::Values(
        // Answers dropped whenever they come, keys around them kept; ESC
        // alone, Alt+x, Alt+_ and a key's sequence stay keys.
        LateCase{"answers among keys",
                 false,
                 {{0, "a\x1b[4;400;640tb\x1b[?62;4cc\x1b_Gi=31;OK\x1b\\d", "abcd"},
                  {1, "\x1b", "\x1b"},
                  {2, "\x1bx\x1b_x\x1b[1;5A", "\x1bx\x1b_x\x1b[1;5A"}}},
        // A size answer cut between reads, long after the questions.
        LateCase{"size answer split", false, {{0, "\x1b[6;1", ""}, {5, "3;6tq", "q"}}},
        // Byte by byte, 10 ms apart: nothing of it is typed.
        LateCase{"attributes byte by byte",
                 true,
                 {{0, "\x1b", ""},
                  {10, "[", ""},
                  {20, "?", ""},
                  {30, "6", ""},
                  {40, "2", ""},
                  {50, ";", ""},
                  {60, "4", ""},
                  {70, "c", ""},
                  {80, "\x1b", "\x1b"}}},  // the attributes came: ESC is the key again
        // While answers are awaited a lone ESC waits a moment for the rest;
        // an empty read lets it out when that has passed, and a key after
        // it keeps its place.
        LateCase{"lone ESC awaited",
                 true,
                 {{0, "\x1b", ""},
                  {50, "", ""},
                  {100, "", "\x1b"},
                  {110, "\x1b", ""},
                  {120, "x", "\x1bx"}}},
        // The start of an answer that never ends is typed in the end.
        LateCase{"half an answer given up",
                 false,
                 {{0, "\x1b[?6", ""}, {999, "", ""}, {1000, "", "\x1b[?6"}}},
        // A kitty reply that never ends swallows no more than the longest
        // reply; keys after it come through.
        LateCase{"endless kitty reply", false, {{0, "\x1b_G" + std::string(256, 'A') + "k", "k"}}}),
    [](const auto& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      }
      return name;
    });

// --- The pictures

// The finished title as the program draws it: the logo and the lines.
void DrawTitle(test::Harness& h) {
  test::InitStartupState(h.p);
  h.rt.Screen(2);
  h.rt.Window(0, 0, 639, 199);
  DrawLogo(h.p);
  const auto text = [&](int row, int col, const std::string& s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
      h.machine.video.DrawGlyph(row, col + static_cast<int>(i), static_cast<std::uint8_t>(s[i]));
    }
  };
  text(0, 5, "Tinkerwell Software");
  text(6, 36, "Quillon!");
  text(19, 27, "Written by Dr. Ilsa Mareck");
}

// What a sixel terminal shows: the cursor moved by CUP, each image at the
// cursor cell, erasing the display; everything else is ignored.
class Canvas {
 public:
  Canvas(int cols, int rows, CellSize cell)
      : cell_(cell), width_(cols * cell.width), height_(rows * cell.height) {
    pixels_.assign(static_cast<std::size_t>(width_) * height_, 0);
  }

  void Feed(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      if (bytes.compare(i, 2, "\x1b[") == 0) {
        std::size_t end = i + 2;
        while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
        const std::string params = bytes.substr(i + 2, end - i - 2);
        if (bytes[end] == 'H') {
          row_ = std::atoi(params.c_str()) - 1;
          col_ = std::atoi(params.c_str() + params.find(';') + 1) - 1;
        } else if (bytes[end] == 'J' && params == "2") {
          std::fill(pixels_.begin(), pixels_.end(), 0);
        }
        i = end + 1;
      } else if (bytes.compare(i, 2, "\x1bP") == 0) {
        const std::size_t end = bytes.find("\x1b\\", i);
        ASSERT_NE(end, std::string::npos);
        const auto img = test::DecodeSixel(std::string_view(bytes).substr(i + 2, end - i - 2));
        ASSERT_TRUE(img) << "not a sixel image";
        EXPECT_EQ(img->p2, 1) << "unpainted pixels must stay transparent";
        // mlterm replaces the cells an image touches, transparent pixels
        // and all: an image is whole cells, each pixel painted.
        EXPECT_EQ(img->width % cell_.width, 0) << "an image of part of a cell";
        EXPECT_EQ(img->height % cell_.height, 0) << "an image of part of a cell";
        ++images_;
        for (int y = 0; y < img->height; ++y) {
          for (int x = 0; x < img->width; ++x) {
            const int px = col_ * cell_.width + x, py = row_ * cell_.height + y;
            if (img->at(x, y) == test::kUnpainted) {
              ADD_FAILURE() << "a pixel left unpainted at " << x << "," << y;
              return;
            }
            ASSERT_TRUE(px < width_ && py < height_) << "painted off the screen";
            pixels_[static_cast<std::size_t>(py) * width_ + px] = img->at(x, y);
          }
        }
        i = end + 2;
      } else {
        ++i;
      }
    }
  }

  std::int32_t at(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
  int images() const { return images_; }

 private:
  CellSize cell_;
  int width_, height_;
  std::vector<std::int32_t> pixels_;
  int row_ = 0, col_ = 0;
  int images_ = 0;
};

std::int32_t PictureAt(const frontends::Image& img, int x, int y) {
  const std::uint8_t* p = &img.rgb[(static_cast<std::size_t>(y) * img.width + x) * 3];
  return p[0] << 16 | p[1] << 8 | p[2];
}

struct ScaleCase {
  CellSize cell;
  int sx, sy;                // the whole-number scale, 0 where the cell is no multiple of 8 x 8
  std::size_t letter_bytes;  // the most one typed letter may cost
};

class SixelPicture : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(SixelPicture, IsTheHeadlessPicturePixelForPixelAndFollowsEachChange) {
  const ScaleCase& c = GetParam();
  test::Harness h;
  DrawTitle(h);
  PixelScreen pixels(PixelProtocol::kSixel, c.cell);
  frontends::Presentation core;  // what changed between updates
  // The picture covers the screen's cells, each 8 x 8 cell one terminal cell.
  EXPECT_EQ(pixels.width(), 80 * c.cell.width);
  EXPECT_EQ(pixels.height(), 25 * c.cell.height);
  if (c.sx > 0) {
    EXPECT_EQ(pixels.width(), 640 * c.sx);
    EXPECT_EQ(pixels.height(), 200 * c.sy);
  }
  // A terminal of 90 x 30 with the screen at row 2, column 5.
  const Placement at{2, 5, 25, 30};
  ASSERT_EQ(pixels.PixelRows(at), 25);
  Canvas canvas(90, 30, c.cell);
  canvas.Feed(pixels.Update(h.machine.video, core.Update(h.machine.video, nullptr), at));
  // The canvas from the screen's origin against the picture, scaled: at a
  // whole-number scale each bitmap pixel a block of the picture's own
  // colour, else the area-weighted picture.
  const auto check = [&](const pc::MouseDriver* mouse) {
    frontends::RenderOptions o;
    o.mouse = mouse;
    const frontends::Image picture = frontends::RenderScreen(h.machine.video, o);
    const frontends::Image scaled = TerminalPicture(picture, c.cell.width, c.cell.height);
    int wrong = 0;
    const int ox = 5 * c.cell.width, oy = 2 * c.cell.height;
    for (int y = 0; y < 25 * c.cell.height && wrong < 10; ++y) {
      for (int x = 0; x < 80 * c.cell.width && wrong < 10; ++x) {
        const std::int32_t want =
            c.sx > 0 ? PictureAt(picture, x / c.sx, y * 2 / c.sy) : PictureAt(scaled, x, y);
        if (canvas.at(ox + x, oy + y) != want) {
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex
                        << canvas.at(ox + x, oy + y) << " instead of " << want;
          ++wrong;
        }
      }
    }
  };
  check(nullptr);
  EXPECT_EQ(pixels.Update(h.machine.video, core.Update(h.machine.video, nullptr), at), "")
      << "nothing changed";

  // One typed letter: one small image.
  h.machine.video.DrawGlyph(19, 53, 'Q');
  const std::string letter =
      pixels.Update(h.machine.video, core.Update(h.machine.video, nullptr), at);
  const int before = canvas.images();
  canvas.Feed(letter);
  EXPECT_EQ(canvas.images(), before + 1);
  EXPECT_LT(letter.size(), c.letter_bytes);
  check(nullptr);

  // Random changes in a few cells, and the driver's cursor moving over
  // them: each update leaves the canvas equal to the picture.
  h.machine.mouse.Install(h.machine.interrupts);
  pc::Registers r;
  r.ax = 1;  // show the cursor
  h.machine.mouse.Handle(r);
  std::mt19937 rng(7);
  for (int round = 0; round < 12; ++round) {
    for (int k = 0; k < 40; ++k) {
      const int x = static_cast<int>(rng() % 640), y = static_cast<int>(rng() % 200);
      h.machine.video.SetPixel(x, y, !h.machine.video.pixel(x, y));
    }
    h.machine.mouse.MoveTo(static_cast<int>(rng() % 640), static_cast<int>(rng() % 200));
    canvas.Feed(pixels.Update(h.machine.video, core.Update(h.machine.video, &h.machine.mouse), at));
    check(&h.machine.mouse);
  }
  // The screen cleared: the terminal is erased rather than painted.
  h.machine.video.Clear(0);
  r.ax = 2;  // hide the cursor
  h.machine.mouse.Handle(r);
  const std::string cleared =
      pixels.Update(h.machine.video, core.Update(h.machine.video, &h.machine.mouse), at);
  EXPECT_EQ(cleared.find("\x1bP"), std::string::npos);
  canvas.Feed(cleared);
  check(nullptr);
  EXPECT_FALSE(pixels.shown());
}

INSTANTIATE_TEST_SUITE_P(
    CellSizes, SixelPicture,
    ::testing::Values(ScaleCase{{8, 16}, 1, 2, 200}, ScaleCase{{16, 32}, 2, 4, 800},
                      // Cells that are no multiple of 8: each 8 x 8 cell still
                      // one terminal cell, area-weighted in greys.
                      ScaleCase{{10, 20}, 0, 0, 600}, ScaleCase{{9, 8}, 0, 0, 400},
                      ScaleCase{{6, 13}, 0, 0, 400}),
    [](const auto& info) {
      return std::to_string(info.param.cell.width) + "x" + std::to_string(info.param.cell.height);
    });

// Shrunk or grown by a fraction, every lit pixel of the bitmap still
// lights some terminal pixel it covers (no column or row of a letter is
// lost), and the cells around the letters stay dark.
TEST(SixelPicture, EveryLitPixelOfALetterShowsAtAnyReadableCellSize) {
  for (const CellSize cell : {CellSize{6, 8}, CellSize{6, 13}, CellSize{7, 15}, CellSize{9, 18},
                              CellSize{10, 20}, CellSize{12, 24}}) {
    SCOPED_TRACE(std::to_string(cell.width) + "x" + std::to_string(cell.height));
    test::Harness h;
    test::InitStartupState(h.p);
    h.rt.Screen(2);
    const std::string text = "Tinkerwell Written medical system mW";
    for (std::size_t i = 0; i < text.size(); ++i) {
      h.machine.video.DrawGlyph(3, 2 + static_cast<int>(i), static_cast<std::uint8_t>(text[i]));
    }
    const frontends::Image t =
        TerminalPicture(frontends::RenderScreen(h.machine.video), cell.width, cell.height);
    const auto lit = [&](int x, int y) {
      return t.rgb[(static_cast<std::size_t>(y) * t.width + x) * 3] != 0;
    };
    int lost = 0;
    for (int y = 0; y < 200 && lost < 5; ++y) {
      for (int x = 0; x < 640 && lost < 5; ++x) {
        // The terminal pixels the bitmap pixel overlaps.
        const int x0 = x * cell.width / 8, x1 = ((x + 1) * cell.width + 7) / 8;
        const int y0 = y * cell.height / 8, y1 = ((y + 1) * cell.height + 7) / 8;
        bool any = false;
        for (int ty = y0; ty < y1; ++ty) {
          for (int tx = x0; tx < x1; ++tx) any = any || lit(tx, ty);
        }
        const bool letters = y / 8 == 3 && x / 8 >= 2 && x / 8 < 2 + static_cast<int>(text.size());
        if (h.machine.video.pixel(x, y) ? !any : (any && !letters)) {
          ADD_FAILURE() << "bitmap pixel " << x << "," << y << (any ? " dark but shown" : " lost");
          ++lost;
        }
      }
    }
  }
}

// What a kitty terminal shows: each transmitted PNG at the cursor cell,
// every image gone on a delete.
class KittyCanvas {
 public:
  explicit KittyCanvas(CellSize cell) : cell_(cell) {
    pixels_.assign(static_cast<std::size_t>(640 * 2) * 400 * 2, 0);
  }

  void Feed(const std::string& bytes) {
    std::string data;
    for (std::size_t i = 0; i < bytes.size();) {
      if (bytes.compare(i, 2, "\x1b[") == 0) {
        const std::size_t end = bytes.find('H', i);
        const std::string params = bytes.substr(i + 2, end - i - 2);
        row_ = std::atoi(params.c_str()) - 1;
        col_ = std::atoi(params.c_str() + params.find(';') + 1) - 1;
        i = end + 1;
      } else if (bytes.compare(i, 3, "\x1b_G") == 0) {
        const std::size_t end = bytes.find("\x1b\\", i);
        const std::string body = bytes.substr(i + 3, end - i - 3);
        const std::size_t semi = body.find(';');
        const std::string keys = body.substr(0, semi);
        ASSERT_NE(keys.find("q=2"), std::string::npos) << "the terminal is not to answer: " << keys;
        if (keys.find("a=d") != std::string::npos) {
          std::fill(pixels_.begin(), pixels_.end(), 0);
          live_ = 0;
        } else {
          ASSERT_LE(body.size() - semi - 1, 4096u) << "a chunk too long";
          data += body.substr(semi + 1);
          if (keys.find("m=0") != std::string::npos) {
            Paint(Base64(data));
            data.clear();
          }
        }
        i = end + 2;
      } else {
        ++i;
      }
    }
  }

  std::int32_t at(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * 1280 + x]; }
  int live() const { return live_; }

 private:
  static std::vector<std::uint8_t> Base64(const std::string& s) {
    std::vector<std::uint8_t> out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : s) {
      if (c == '=') break;
      const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
      acc = acc << 6 | static_cast<std::uint32_t>(std::strchr(digits, c) - digits);
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        out.push_back(static_cast<std::uint8_t>(acc >> bits));
      }
    }
    return out;
  }

  static std::uint32_t Be32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
  }

  // An 8-bit RGB PNG without filters, as the front end writes them.
  void Paint(const std::vector<std::uint8_t>& png) {
    ASSERT_GT(png.size(), 8u);
    int w = 0, h = 0;
    std::vector<std::uint8_t> z;
    for (std::size_t at = 8; at + 8 <= png.size();) {
      const std::uint32_t len = Be32(&png[at]);
      const std::string type(png.begin() + static_cast<long>(at) + 4,
                             png.begin() + static_cast<long>(at) + 8);
      if (type == "IHDR") {
        w = static_cast<int>(Be32(&png[at + 8]));
        h = static_cast<int>(Be32(&png[at + 12]));
      } else if (type == "IDAT") {
        z.insert(z.end(), png.begin() + static_cast<long>(at) + 8,
                 png.begin() + static_cast<long>(at + 8 + len));
      }
      at += 12 + len;
    }
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(w * 3 + 1) * h);
    uLongf size = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &size, z.data(), z.size()), Z_OK);
    ASSERT_EQ(size, raw.size());
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* row = &raw[static_cast<std::size_t>(y) * (w * 3 + 1) + 1];
      for (int x = 0; x < w; ++x) {
        const std::int32_t rgb = row[x * 3] << 16 | row[x * 3 + 1] << 8 | row[x * 3 + 2];
        pixels_[static_cast<std::size_t>(row_ * cell_.height + y) * 1280 +
                static_cast<std::size_t>(col_ * cell_.width + x)] = rgb;
      }
    }
    ++live_;
  }

  CellSize cell_;
  std::vector<std::int32_t> pixels_;
  int row_ = 0, col_ = 0;
  int live_ = 0;
};

TEST(KittyPicture, IsTheHeadlessPictureAndKeepsFewImages) {
  test::Harness h;
  DrawTitle(h);
  PixelScreen pixels(PixelProtocol::kKitty, {8, 16});
  frontends::Presentation core;  // what changed between updates
  const Placement at{0, 0, 25, 25};
  EXPECT_EQ(pixels.PixelRows(at), 25) << "no scrolling: the last row too";
  KittyCanvas canvas({8, 16});
  const auto check = [&] {
    const frontends::Image picture = frontends::RenderScreen(h.machine.video);
    int wrong = 0;
    for (int y = 0; y < 400 && wrong < 10; ++y) {
      for (int x = 0; x < 640 && wrong < 10; ++x) {
        if (canvas.at(x, y) != PictureAt(picture, x, y)) {
          ADD_FAILURE() << "pixel " << x << "," << y;
          ++wrong;
        }
      }
    }
  };
  canvas.Feed(pixels.Update(h.machine.video, core.Update(h.machine.video, nullptr), at));
  check();
  // Letter by letter, as the title types: one small image each, and never
  // more than a bounded number of them kept by the terminal.
  const std::string line = "(c) 1991 Tinkerwell. All rights kept. And some more letters to type.";
  int most = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    h.machine.video.DrawGlyph(20, 5 + static_cast<int>(i % 70), static_cast<std::uint8_t>(line[i]));
    const std::string bytes =
        pixels.Update(h.machine.video, core.Update(h.machine.video, nullptr), at);
    if (i == 0) {
      EXPECT_LT(bytes.size(), 400u);
    }
    canvas.Feed(bytes);
    most = std::max(most, canvas.live());
  }
  EXPECT_LE(most, 65);
  check();
  // A text screen takes the images off.
  EXPECT_TRUE(pixels.shown());
  canvas.Feed(pixels.Remove());
  EXPECT_EQ(canvas.live(), 0);
  EXPECT_FALSE(pixels.shown());
}

TEST(SixelPicture, LeavesTheTerminalsLastRowToCharacters) {
  PixelScreen pixels(PixelProtocol::kSixel, {8, 16});
  EXPECT_EQ(pixels.PixelRows({0, 0, 25, 25}), 24);
  EXPECT_EQ(pixels.PixelRows({0, 0, 24, 24}), 23);
  EXPECT_EQ(pixels.PixelRows({3, 0, 25, 40}), 25);
  PixelScreen kitty(PixelProtocol::kKitty, {8, 16});
  EXPECT_EQ(kitty.PixelRows({0, 0, 25, 25}), 25);
  // Small cells: the bitmap shrunk to the screen's cells.
  PixelScreen small(PixelProtocol::kSixel, {6, 12});
  EXPECT_EQ(small.width(), 480);
  EXPECT_EQ(small.height(), 300);
  EXPECT_EQ(small.PixelRows({0, 0, 25, 30}), 25);
  // Cells too small for readable letters: all in characters.
  for (const CellSize cell : {CellSize{5, 12}, CellSize{8, 7}}) {
    EXPECT_FALSE(Readable(cell));
    EXPECT_EQ(PixelScreen(PixelProtocol::kSixel, cell).PixelRows({0, 0, 25, 30}), 0);
    EXPECT_EQ(PixelScreen(PixelProtocol::kKitty, cell).PixelRows({0, 0, 25, 30}), 0);
  }
  EXPECT_TRUE(Readable({6, 8}));
}

}  // namespace
}  // namespace quillon::terminal
