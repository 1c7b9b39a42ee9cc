// Terminal input decoding: keys, Alt, Ctrl+C and Ctrl+Z, and the xterm mouse
// reports read after the introducer ncurses has decoded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontends/terminal/curses_api.hpp"
#include "frontends/terminal/input_decoder.hpp"

namespace quillon::terminal {
namespace {

RawInput Ch(char32_t c) {
  return RawInput{RawInput::Kind::kChar, c};
}
RawInput Key(std::uint32_t code) {
  return RawInput{RawInput::Kind::kKey, code};
}

void AddText(std::vector<RawInput>& batch, std::u32string_view text) {
  for (char32_t c : text) batch.push_back(Ch(c));
}
std::vector<RawInput> Sgr(std::u32string_view rest) {
  std::vector<RawInput> batch{Key(kSgrMouseKey)};
  AddText(batch, rest);
  return batch;
}
std::vector<RawInput> X10(int code, int col, int row) {
  return {Key(kX10MouseKey), Ch(static_cast<char32_t>(32 + code)),
          Ch(static_cast<char32_t>(33 + col)), Ch(static_cast<char32_t>(33 + row))};
}
std::vector<RawInput> Join(std::vector<std::vector<RawInput>> parts) {
  std::vector<RawInput> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::string Ext(int scan) {
  return std::string{'\0', static_cast<char>(scan)};
}

TEST(TerminalInput, EscapeFollowedByALetterInOneBatchIsAlt) {
  InputDecoder d;
  EXPECT_EQ(d.Decode({Ch(0x1B), Ch('x')}), (std::vector<InputOut>{KeyOut{Ext(45)}}));
  EXPECT_EQ(d.Decode({Ch(0x1B), Ch('7')}), (std::vector<InputOut>{KeyOut{Ext(126)}}));
  // Alone, or before something that is no letter or digit, it is ESC.
  EXPECT_EQ(d.Decode({Ch(0x1B)}), (std::vector<InputOut>{KeyOut{"\x1b"}}));
  EXPECT_EQ(d.Decode({Ch(0x1B), Ch('[')}), (std::vector<InputOut>{KeyOut{"\x1b"}, KeyOut{"["}}));
  EXPECT_EQ(d.Decode({Ch(0x1B), Key(KEY_UP)}),
            (std::vector<InputOut>{KeyOut{"\x1b"}, KeyOut{Ext(72)}}));
  // An ESC at the end of one batch and a letter in the next: two keys.
  EXPECT_EQ(d.Decode({Ch(0x1B)}), (std::vector<InputOut>{KeyOut{"\x1b"}}));
  EXPECT_EQ(d.Decode({Ch('x')}), (std::vector<InputOut>{KeyOut{"x"}}));
}

TEST(TerminalInput, AHighBitLetterIsAltOnlyWhereAskedFor) {
  InputDecoder d;
  // U+00EE is n with the high bit; in a UTF-8 locale it is the letter.
  EXPECT_EQ(d.Decode({Ch(0xEE)}), (std::vector<InputOut>{KeyOut{"\x8c"}}));
  d.set_high_bit_meta(true);
  EXPECT_EQ(d.Decode({Ch(0xEE), Ch(0xB1), Ch(0xC1)}),
            (std::vector<InputOut>{KeyOut{Ext(49)}, KeyOut{Ext(120)}, KeyOut{Ext(30)}}));
  // High-bit bytes that are no letter or digit stay what they are: U+00FB
  // is code page 437's 0x96.
  EXPECT_EQ(d.Decode({Ch(0x80 | '{')}), (std::vector<InputOut>{KeyOut{"\x96"}}));
}

TEST(TerminalInput, CursesMouseEventsGiveTheDriversButtons) {
  InputDecoder d;
  EXPECT_EQ(d.FromCursesMouse(3, 4, BUTTON1_PRESSED), (MouseOut{3, 4, 1, 0}));
  EXPECT_EQ(d.FromCursesMouse(5, 4, REPORT_MOUSE_POSITION), (MouseOut{5, 4, 0, 0}));
  EXPECT_EQ(d.FromCursesMouse(5, 4, BUTTON1_RELEASED), (MouseOut{5, 4, 0, 1}));
  // Right is the driver's 2, middle its 4; a click is both.
  EXPECT_EQ(d.FromCursesMouse(0, 0, BUTTON3_PRESSED | BUTTON2_PRESSED), (MouseOut{0, 0, 6, 0}));
  EXPECT_EQ(d.FromCursesMouse(1, 1, BUTTON1_CLICKED), (MouseOut{1, 1, 1, 1}));
}

TEST(TerminalInput, CtrlCBreaksAndCtrlZSuspends) {
  InputDecoder d;
  EXPECT_EQ(d.Decode({Ch('a'), Ch(0x03), Ch(0x1A)}),
            (std::vector<InputOut>{KeyOut{"a"}, BreakOut{}, SuspendOut{}}));
}

TEST(TerminalInput, CharactersBecomeCodePage437Keys) {
  struct Case {
    char32_t ch;
    std::string key;
  };
  const Case cases[] = {
      {U'\r', "\r"},   {U'\n', "\r"}, {0x7F, "\b"},        {0x08, "\b"},        {U'\t', "\t"},
      {U'A', "A"},     {U'~', "~"},   {U'\u00e9', "\x82"}, {U'\u00bd', "\xab"}, {U'\u2591', "\xb0"},
      {U'\u20ac', ""}, {0, ""},       {U'\u263a', ""},  // shown for code 1, but typed it is no key
  };
  for (const Case& c : cases) EXPECT_EQ(PcKeyOfChar(c.ch), c.key) << "U+" << std::hex << int(c.ch);
}

TEST(TerminalInput, CursesKeysBecomeExtendedKeys) {
  struct Case {
    int code;
    std::string key;
  };
  const Case cases[] = {
      {KEY_UP, Ext(72)},
      {KEY_DOWN, Ext(80)},
      {KEY_LEFT, Ext(75)},
      {KEY_RIGHT, Ext(77)},
      {KEY_HOME, Ext(71)},
      {KEY_FIND, Ext(71)},
      {KEY_END, Ext(79)},
      {KEY_SELECT, Ext(79)},
      {KEY_PPAGE, Ext(73)},
      {KEY_NPAGE, Ext(81)},
      {KEY_IC, Ext(82)},
      {KEY_DC, Ext(83)},
      {KEY_F(1), Ext(59)},
      {KEY_F(10), Ext(68)},
      {KEY_ENTER, "\r"},
      {KEY_BACKSPACE, "\b"},
      {KEY_BTAB, Ext(15)},
      {KEY_RESIZE, ""},
      {KEY_F(20), ""},
      // Shifted keys that terminfo names keep their plain codes.
      {KEY_SF, Ext(80)},
      {KEY_SR, Ext(72)},
      {KEY_SNEXT, Ext(81)},
  };
  for (const Case& c : cases) EXPECT_EQ(PcKeyOfCursesKey(c.code), c.key) << "key " << c.code;
}

TEST(TerminalInput, SgrReportsGiveRawPressesAndReleases) {
  InputDecoder d;
  // Press and release of the left button in one batch stay two events.
  EXPECT_EQ(d.Decode(Join({Sgr(U"0;31;11M"), Sgr(U"0;31;11m")})),
            (std::vector<InputOut>{MouseOut{30, 10, 1, 0}, MouseOut{30, 10, 0, 1}}));
  // Right up and middle down together: neither is lost.
  EXPECT_EQ(d.Decode(Sgr(U"2;5;6M")), (std::vector<InputOut>{MouseOut{4, 5, 2, 0}}));
  EXPECT_EQ(d.Decode(Join({Sgr(U"2;5;6m"), Sgr(U"1;5;6M")})),
            (std::vector<InputOut>{MouseOut{4, 5, 0, 2}, MouseOut{4, 5, 4, 0}}));
  // Motion with the middle button held, then with none: the pointer moves.
  EXPECT_EQ(d.Decode(Sgr(U"33;7;8M")), (std::vector<InputOut>{MouseOut{6, 7, 0, 0}}));
  EXPECT_EQ(d.Decode(Sgr(U"1;7;8m")), (std::vector<InputOut>{MouseOut{6, 7, 0, 4}}));
  EXPECT_EQ(d.Decode(Sgr(U"35;80;25M")), (std::vector<InputOut>{MouseOut{79, 24, 0, 0}}));
  // The wheel moves no button.
  EXPECT_EQ(d.Decode(Sgr(U"64;3;3M")), (std::vector<InputOut>{MouseOut{2, 2, 0, 0}}));
}

TEST(TerminalInput, MotionWithNoButtonLetsGoOfAButtonStillHeld) {
  InputDecoder d;
  d.Decode(Sgr(U"0;10;10M"));
  EXPECT_EQ(d.Decode(Sgr(U"35;11;10M")), (std::vector<InputOut>{MouseOut{10, 9, 0, 1}}));
  EXPECT_EQ(d.Decode(Sgr(U"35;12;10M")), (std::vector<InputOut>{MouseOut{11, 9, 0, 0}}));
}

TEST(TerminalInput, AReportMayEndInALaterBatch) {
  InputDecoder d;
  std::vector<RawInput> first{Key(kSgrMouseKey)};
  AddText(first, U"0;4");
  EXPECT_TRUE(d.Decode(first).empty());
  std::vector<RawInput> second;
  AddText(second, U"0;12Mq");
  EXPECT_EQ(d.Decode(second), (std::vector<InputOut>{MouseOut{39, 11, 1, 0}, KeyOut{"q"}}));
}

TEST(TerminalInput, ABrokenReportIsDroppedAndWhatFollowsTaken) {
  InputDecoder d;
  std::vector<RawInput> batch{Key(kSgrMouseKey)};
  AddText(batch, U"0;4");
  batch.push_back(Key(KEY_DOWN));
  batch.push_back(Ch('z'));
  EXPECT_EQ(d.Decode(batch), (std::vector<InputOut>{KeyOut{Ext(80)}, KeyOut{"z"}}));
  EXPECT_TRUE(d.Decode(Sgr(U"0;1;1;1;1M")).empty());  // too many fields
  EXPECT_TRUE(d.Decode(Sgr(U"0;0;5M")).empty());      // columns count from 1
}

TEST(TerminalInput, X10ReportsReleaseEveryButtonHeld) {
  InputDecoder d;
  EXPECT_EQ(d.Decode(Join({X10(0, 30, 10), X10(2, 30, 10)})),
            (std::vector<InputOut>{MouseOut{30, 10, 1, 0}, MouseOut{30, 10, 2, 0}}));
  // The release names no button.
  EXPECT_EQ(d.Decode(X10(3, 31, 10)), (std::vector<InputOut>{MouseOut{31, 10, 0, 3}}));
  // Motion, with and without a button.
  d.Decode(X10(1, 0, 0));
  EXPECT_EQ(d.Decode(X10(33, 5, 5)), (std::vector<InputOut>{MouseOut{5, 5, 0, 0}}));
  EXPECT_EQ(d.Decode(X10(35, 6, 5)), (std::vector<InputOut>{MouseOut{6, 5, 0, 4}}));
}

}  // namespace
}  // namespace quillon::terminal
