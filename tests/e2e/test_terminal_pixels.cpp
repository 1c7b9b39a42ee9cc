// Graphics mode in true pixels on a terminal that answers as a sixel
// terminal: the front end in-process on a pseudo-terminal, and the real
// program's title, decoded image by image where the cursor stood.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "frontends/common/picture.hpp"
#include "frontends/terminal/terminal_frontend.hpp"
#include "pc/machine.hpp"
#include "pixel_terminal.hpp"
#include "program_on_pixel_terminal.hpp"
#include "pty.hpp"

namespace quillon::e2e {
namespace {

using namespace quillon::test;

std::int32_t PictureAt(const frontends::Image& img, int x, int y) {
  const std::uint8_t* p = &img.rgb[(static_cast<std::size_t>(y) * img.width + x) * 3];
  return p[0] << 16 | p[1] << 8 | p[2];
}

// The canvas's rows of cells [row0, row1) against the picture at 8 x 16.
int Mismatches(const PixelTerminal& t, const frontends::Image& picture, int row0, int row1) {
  int wrong = 0;
  for (int y = row0 * 16; y < row1 * 16; ++y) {
    for (int x = 0; x < 640; ++x) wrong += t.at(x, y) != PictureAt(picture, x, y);
  }
  return wrong;
}

class PixelsOnPty : public ::testing::Test {
 protected:
  void TearDown() override {
    fe_.reset();
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }

  // A terminal of 80 x 25 cells of 8 x 16 pixels; typed holds what is in
  // its input before the front end starts (keys, answers).
  void Open(const std::string& typed,
            terminal::GraphicsChoice graphics = terminal::GraphicsChoice::kAuto) {
    OpenUtf8Pty(25, 80, master_, slave_);
    winsize ws{25, 80, 640, 400};
    ioctl(master_, TIOCSWINSZ, &ws);
    vt_ = std::make_unique<VtScreen>(25, 80, [](std::string_view) {});
    PixelTerminal::Options o;  // answers nothing: the input holds them already
    pixels_ = std::make_unique<PixelTerminal>(*vt_, o);
    ASSERT_EQ(write(master_, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    fe_ = std::make_unique<terminal::TerminalFrontEnd>(terminal::TerminalConfig{
        slave_, slave_, "xterm-256color", terminal::Charset::kLocale, graphics});
    m_.SetFrontEnd(fe_.get());
  }

  std::size_t Pump() {
    fe_->Wait(m_, clock_.Now(), true);
    return ReadWhileComing(master_, [this](std::string_view piece) { pixels_->Feed(piece); });
  }

  std::vector<std::string> Keys() {
    std::vector<std::string> keys;
    for (std::string k = m_.keyboard.Pop(); !k.empty(); k = m_.keyboard.Pop()) keys.push_back(k);
    return keys;
  }

  void Text(int row, int col, const std::string& s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
      m_.video.DrawGlyph(row, col + static_cast<int>(i), static_cast<std::uint8_t>(s[i]));
    }
  }

  pc::VirtualClock clock_;
  pc::Machine m_{clock_};
  int master_ = -1, slave_ = -1;
  std::unique_ptr<VtScreen> vt_;
  std::unique_ptr<PixelTerminal> pixels_;
  std::unique_ptr<terminal::TerminalFrontEnd> fe_;
};

TEST_F(PixelsOnPty, DrawsTheBitmapInPixelsKeepsTypeAheadAndLeavesNoPictureForText) {
  // A key typed before the program drew, then the terminal's answer.
  Open("x\x1b[?62;4c");
  m_.video.SetMode(2);
  Text(0, 5, "Tinkerwell Software");
  for (int x = 243; x <= 403; ++x) m_.video.SetPixel(x, 68, true);
  for (int y = 68; y <= 122; ++y) m_.video.SetPixel(243, y, true);
  Pump();
  EXPECT_EQ(Keys(), std::vector<std::string>{"x"});
  EXPECT_TRUE(pixels_->faults().empty()) << pixels_->faults().front();
  ASSERT_FALSE(pixels_->images().empty()) << vt_->Dump();
  EXPECT_EQ(Mismatches(*pixels_, frontends::RenderScreen(m_.video), 0, 24), 0);
  // The cells under the picture hold no characters.
  EXPECT_EQ(vt_->Row(0), std::string(80, ' '));

  // A letter typed: one image of that cell, where the cell is.
  const std::size_t images = pixels_->images().size();
  Text(1, 5, "M");
  EXPECT_LT(Pump(), 150u);
  ASSERT_EQ(pixels_->images().size(), images + 1);
  EXPECT_EQ(pixels_->images().back().row, 1);
  EXPECT_EQ(pixels_->images().back().col, 5);
  EXPECT_EQ(Mismatches(*pixels_, frontends::RenderScreen(m_.video), 0, 24), 0);

  // A text screen: the text, and no pixel of the picture left.
  m_.video.SetMode(0);
  m_.video.SetCell(3, 4, pc::Cell{'A', 0x07});
  Pump();
  EXPECT_TRUE(pixels_->Dark());
  EXPECT_EQ(vt_->Text(3, 4, 1), "A");
}

TEST_F(PixelsOnPty, ALargerFontRedrawsThePictureAtItsScale) {
  Open("\x1b[?62;4c");
  m_.video.SetMode(2);
  Text(3, 10, "Zoom");
  Pump();
  ASSERT_FALSE(pixels_->images().empty());
  // The font doubled: the same 80 x 25 cells in a window twice as large.
  winsize ws{25, 80, 1280, 800};
  ioctl(master_, TIOCSWINSZ, &ws);
  PixelTerminal::Options o;
  o.cell_width = 16;
  o.cell_height = 32;
  pixels_ = std::make_unique<PixelTerminal>(*vt_, o);
  raise(SIGWINCH);
  Pump();
  const frontends::Image picture = frontends::RenderScreen(m_.video);
  int wrong = 0;
  for (int y = 0; y < 24 * 32; ++y) {
    for (int x = 0; x < 1280; ++x) wrong += pixels_->at(x, y) != PictureAt(picture, x / 2, y / 2);
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(PixelsOnPty, AChosenCharacterStyleAsksNothingAndDrawsCharacters) {
  Open("", terminal::GraphicsChoice::kBlocks);
  m_.video.SetMode(2);
  for (int x = 0; x < 4; ++x) {
    for (int y = 0; y < 8; ++y) m_.video.SetPixel(x, y, true);  // the cell's left half
  }
  Pump();
  EXPECT_EQ(pixels_->questions(), 0);
  EXPECT_TRUE(pixels_->images().empty());
  EXPECT_EQ(vt_->Text(0, 0, 1), "\u258C");
}

TEST_F(PixelsOnPty, AnswersThatComeLateAreNoKeys) {
  Open("");
  m_.video.SetMode(2);
  Text(0, 0, "\xdb");  // a full block cell: drawn as a character
  Pump();
  EXPECT_TRUE(pixels_->images().empty());
  EXPECT_EQ(vt_->Text(0, 0, 1), "\u2588");
  const std::string late = "\x1b[?62;4cy";
  ASSERT_EQ(write(master_, late.data(), late.size()), static_cast<ssize_t>(late.size()));
  pollfd p{slave_, POLLIN, 0};
  ASSERT_GT(poll(&p, 1, 2000), 0);
  Pump();
  EXPECT_EQ(Keys(), std::vector<std::string>{"y"});
}

// The real program's title on a terminal that answers as a VT340 with a
// window of 640 x 400 pixels.
TEST(ProgramPixels, TheTitleComesAsSixelImagesHoldingItsFeaturesWithin64K) {
  ProgramOnPixelTerminal run;
  PtyProcess* p = &run.p();
  PixelTerminal* terminal = &run.terminal();

  const auto lit = [&](int x, int y) { return run.Lit(x, y); };
  const auto text_is = [&](int row, int col, const std::string& s) {
    return run.TextInPixels(row, col, s);
  };
  const std::string line5 = "(c) 1991 Tinkerwell. All rights kept.";
  ASSERT_TRUE(p->WaitUntil([&] { return text_is(20, 22, line5); }, 45s))
      << "no complete title in pixels; " << terminal->images().size() << " images\n"
      << p->screen().Dump();
  EXPECT_TRUE(terminal->faults().empty()) << terminal->faults().front();
  EXPECT_TRUE(text_is(0, 5, "Tinkerwell Software"));
  EXPECT_TRUE(text_is(2, 5, "presents a training system for advanced cardiac life support..."));
  EXPECT_TRUE(text_is(6, 36, "Quillon!"));
  EXPECT_TRUE(text_is(9, 33, " Tinkerwell"));
  EXPECT_TRUE(text_is(10, 33, "S o f t w a r e"));
  EXPECT_TRUE(text_is(19, 27, "Written by Dr. Ilsa Mareck"));
  // The logo: its edges and divider whole, the corners rounded, the
  // figure's points.
  for (int x = 253; x <= 393; ++x) {
    EXPECT_TRUE(lit(x, 68) && lit(x, 122) && lit(x, 89)) << x;
  }
  for (int y = 73; y <= 117; ++y) EXPECT_TRUE(lit(243, y) && lit(403, y)) << y;
  for (const auto& [x, y] : {std::pair{243, 68}, {403, 68}, {243, 122}, {403, 122}}) {
    EXPECT_FALSE(lit(x, y)) << "corner " << x << "," << y;
  }
  const std::pair<int, int> figure[] = {{350, 90},  {332, 98},  {348, 90},  {345, 90},  {331, 98},
                                        {345, 102}, {335, 106}, {343, 109}, {325, 116}, {345, 92},
                                        {349, 97},  {347, 92},  {357, 98},  {359, 101}, {337, 93},
                                        {327, 94},  {335, 100}, {325, 102}, {329, 104}, {323, 106},
                                        {338, 112}, {342, 115}};
  for (const auto& [x, y] : figure) EXPECT_TRUE(lit(x, y)) << "figure " << x << "," << y;
  // The images stood on the screen's rows, none on the terminal's last.
  for (const PixelTerminal::Placed& i : terminal->images()) {
    EXPECT_LT(i.row * 16 + i.height, 24 * 16 + 6) << "an image at row " << i.row;
  }

  // Cleared at the end of the title; the whole title within 64 KB.
  ASSERT_TRUE(p->WaitUntil([&] { return terminal->Dark(); }, 10s));
  const std::size_t title_bytes = p->bytes_received();
  RecordProperty("title_bytes", static_cast<int>(title_bytes));
  EXPECT_LE(title_bytes, 64u * 1024);
  // The menu in characters, with no picture behind it.
  ASSERT_TRUE(p->WaitForText(14, 29, " 6 - EXIT to DOS")) << p->screen().Dump();
  EXPECT_TRUE(terminal->Dark());
  p->Send("6");
  EXPECT_EQ(p->WaitForExit(), 0);
}

// A key typed before the program has asked its questions is kept: the
// title shows its first letter, takes the key and ends.
TEST(ProgramPixels, AKeyTypedBeforeTheQuestionsCutsTheTitleShort) {
  ProgramOnPixelTerminal run;
  PtyProcess* p = &run.p();
  PixelTerminal* terminal = &run.terminal();
  p->Send("x");
  ASSERT_TRUE(p->WaitForText(14, 29, " 6 - EXIT to DOS", 15s)) << p->screen().Dump();
  EXPECT_GE(terminal->questions(), 1);
  // One letter drawn, in one image.
  ASSERT_EQ(terminal->images().size(), 1u);
  EXPECT_EQ(terminal->images()[0].row, 0);
  EXPECT_EQ(terminal->images()[0].col, 5);
  EXPECT_TRUE(terminal->Dark());
  p->Send("6");
  EXPECT_EQ(p->WaitForExit(), 0);
}

// Cells too small to keep the letters readable in pixels (5 x 10, as the
// terminal tells): the title in braille, no image, and once the terminal is
// given back the run says why.
TEST(ProgramPixels, CellsTooSmallForLettersGetBrailleAndTheRunSaysSo) {
  PixelTerminal::Options t;
  t.cell_width = 5;
  t.cell_height = 10;
  t.tell_cell_size = true;
  ProgramOnPixelTerminal run(t);
  PtyProcess* p = &run.p();
  PixelTerminal* terminal = &run.terminal();
  // The title's letters as characters, the logo's rounded corner (on row
  // 8) in braille.
  const auto braille = [&] {
    const std::string cell = p->screen().Text(8, 30, 1);
    return cell.size() == 3 && cell[0] == '\xE2' && (cell[1] & 0xFC) == 0xA0 && cell != "\u2800";
  };
  ASSERT_TRUE(p->WaitUntil(braille, 45s))
      << terminal->images().size() << " images; " << p->screen().Dump();
  EXPECT_EQ(p->screen().Text(0, 5, 19), "Tinkerwell Software");
  EXPECT_GE(terminal->questions(), 1);
  p->Send("x");  // the title cut short
  ASSERT_TRUE(p->WaitForText(14, 29, " 6 - EXIT to DOS", 30s)) << p->screen().Dump();
  EXPECT_TRUE(terminal->images().empty()) << terminal->images().size() << " images";
  const std::string notice = "cells are 5 x 10 pixels, too small for readable letters";
  EXPECT_EQ(p->screen().Dump().find(notice), std::string::npos) << "told while the program ran";
  p->Send("6");
  EXPECT_EQ(p->WaitForExit(), 0);
  EXPECT_TRUE(
      p->WaitUntil([&] { return p->screen().Dump().find(notice) != std::string::npos; }, 10s))
      << p->screen().Dump();
}

}  // namespace
}  // namespace quillon::e2e
