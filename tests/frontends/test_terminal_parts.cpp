// The terminal front end's parts that need no terminal: where the screen
// stands on terminals of every size, the notice on one too small, the mode
// bytes, how a cell's colours go out, and the input put into the machine.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "frontends/terminal/cell_output.hpp"
#include "frontends/terminal/screen_place.hpp"
#include "frontends/terminal/terminal_input.hpp"
#include "frontends/terminal/terminal_modes.hpp"
#include "harness.hpp"
#include "pc/keyboard.hpp"

namespace quillon::terminal {
namespace {

// PlaceScreen takes the lines before the columns, while the messages print them the other way
// round. Spare room is halved and rounded down: 30 lines by 90 columns puts the 25 by 80 screen at
// row (30 - 25) / 2 = 2 and column (90 - 80) / 2 = 5, and a single spare line or column leaves it
// at 0. The third number is the rows shown, at most 25, and the fourth is the terminal's own line
// count.
TEST(TerminalPlace, CentredOnLargerTerminalsAndTheLastRowLeftOffOnAShortOne) {
  struct Case {
    int lines, cols;
    Placement want;
    bool large_enough;
  };
  const Case cases[] = {
      {25, 80, {0, 0, 25, 25}, true},    {24, 80, {0, 0, 24, 24}, true},
      {23, 80, {0, 0, 23, 23}, false},   {24, 79, {0, 0, 24, 24}, false},
      {30, 90, {2, 5, 25, 30}, true},    {26, 81, {0, 0, 25, 26}, true},
      {50, 200, {12, 60, 25, 50}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlaceScreen(c.lines, c.cols), c.want) << c.cols << " x " << c.lines;
    // 24 lines pass with one row left off, but 23 lines or 79 columns do not, although PlaceScreen
    // still gives a placement for them.
    EXPECT_EQ(LargeEnough(c.lines, c.cols), c.large_enough) << c.cols << " x " << c.lines;
  }
}

// The placement's corner is taken off first and the result is then held to rows 0 to 24 and
// columns 0 to 79. With the corner at row 2, column 5, terminal cell (26, 84) is exactly (24, 79),
// while (29, 89) would be (27, 84) and is pulled back to the same cell.
TEST(TerminalPlace, TerminalCellsOffTheScreenMapToTheNearestScreenCell) {
  const Placement at = PlaceScreen(30, 90);
  EXPECT_EQ(ScreenCellAt(at, 2, 5), (ScreenCell{0, 0}));
  EXPECT_EQ(ScreenCellAt(at, 26, 84), (ScreenCell{24, 79}));
  EXPECT_EQ(ScreenCellAt(at, 0, 0), (ScreenCell{0, 0}));
  EXPECT_EQ(ScreenCellAt(at, 29, 89), (ScreenCell{24, 79}));
}

TEST(TerminalPlace, TheNoticeIsWrappedToTheTerminalAndCutToItsRows) {
  const std::vector<std::string> wide = TooSmallNotice(20, 80);
  ASSERT_EQ(wide.size(), 4u);
  EXPECT_EQ(wide[0], "Quillon needs a terminal of at least 80 x 24.");
  EXPECT_EQ(wide[1], "This one is 80 x 20.");
  EXPECT_EQ(wide[3], "(Ctrl+C ends it.)");
  // Wrapping is by character count and not by word: the first sentence has 45 characters, so at 20
  // columns it breaks into 20, 20 and 5. Those pieces fill the three rows, and the sentences after
  // it are cut.
  const std::vector<std::string> narrow = TooSmallNotice(3, 20);
  EXPECT_EQ(narrow,
            (std::vector<std::string>{"Quillon needs a term", "inal of at least 80 ", "x 24."}));
}

TEST(TerminalModes, BytesForEachWayOfTheMouseAndTheMetaKey) {
  // The first string takes a parameter: 1 makes it end in h, which switches the reports on, and
  // any other value makes it end in l, which switches them off.
  const ModeCapabilities caps{"\x1b[?1006;1000%?%p1%{1}%=%th%el%;", "\x1b(B\x1b[m", "\x1b[?25h",
                              "\x1b[?1l\x1b>", "\x1b[?1049l"};
  // The four strings after the mouse one, joined in their order. They close the restoring bytes of
  // each case that uses these capabilities.
  const std::string tail = "\x1b(B\x1b[m\x1b[?25h\x1b[?1l\x1b>\x1b[?1049l";
  struct Case {
    MouseWay mouse;
    bool meta;
    ModeCapabilities caps;
    ModeBytes want;
  };
  // The wanted strings are mouse on, mouse off, meta on, meta off and the whole restore. Mouse off
  // undoes mouse on in reverse, 1003 before 1000, and the restore is mouse off, meta off and then
  // the tail, which is empty when the capabilities are. The curses way has nothing to switch on
  // here but still gets its off bytes.
  const Case cases[] = {
      {MouseWay::kNone, false, caps, {"", "", "", "", tail}},
      {MouseWay::kReports,
       false,
       caps,
       {"\x1b[?1006;1000h\x1b[?1003h", "\x1b[?1003l\x1b[?1006;1000l", "", "",
        "\x1b[?1003l\x1b[?1006;1000l" + tail}},
      {MouseWay::kReports,
       true,
       ModeCapabilities{},  // no XM: plain button reports
       {"\x1b[?1000h\x1b[?1003h", "\x1b[?1003l\x1b[?1000l", "\x1b[?1036s\x1b[?1036h", "\x1b[?1036r",
        "\x1b[?1003l\x1b[?1000l\x1b[?1036r"}},
      {MouseWay::kCurses, false, caps, {"", "\x1b[?1000l", "", "", "\x1b[?1000l" + tail}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ModeBytesFor(c.mouse, c.meta, c.caps), c.want)
        << static_cast<int>(c.mouse) << " meta " << c.meta;
  }
}

TEST(TerminalCellOutput, ColoursAttributesAndCharactersOfACell) {
  const Colours none{false, false, 7}, eight{true, false, 7}, sixteen{true, true, 15};
  struct Case {
    ViewCell cell;
    Colours colours;
    bool plain, ascii;
    CellLook want;
  };
  // An attribute holds the background in its high half and the foreground in its low half. CGA and
  // curses swap the red and blue bits, so 0x0E, which is 6 plus the bright bit, becomes curses 3
  // with bold on eight colours, or 3 + 8 = 11 on sixteen. In 0x9F the top bit is blink, which
  // leaves background 1, curses 4. After the colours, where -1 means none, the flags are bold,
  // reverse, blink and line drawing. 0x77 has equal halves and is not reversed.
  const Case cases[] = {
      // CGA blue on red: curses blue 4 on red 1.
      {{U'A', 0x41}, eight, false, false, {U'A', 4, 1}},
      // Bright colours: bold on eight colours, the upper eight on sixteen.
      {{U'A', 0x0E}, eight, false, false, {U'A', 3, 0, true}},
      {{U'A', 0x0E}, sixteen, false, false, {U'A', 11, 0}},
      {{U'A', 0x9F}, sixteen, false, false, {U'A', 15, 4, false, false, true}},  // blink
      // Graphics mode's lit cells in plain white where asked.
      {{U'\u2588', kGraphicsAttr}, eight, true, false, {U'\u2588', 7, 0}},
      // No colours: reverse for a background, bold for intensity.
      {{U'A', 0x70}, none, false, false, {U'A', -1, -1, false, true}},
      {{U'A', 0x77}, none, false, false, {U'A', -1, -1, false, false}},
      {{U'A', 0x0F}, none, false, false, {U'A', -1, -1, true, false}},
      // 7-bit output: lines from the line-drawing set.
      {{U'\u2500', 0x07}, eight, false, true, {U'q', 7, 0, false, false, false, true}},
      {{U'\u00e9', 0x07}, eight, false, true, {U'e', 7, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LookOf(c.cell, c.colours, c.plain, c.ascii), c.want)
        << std::hex << static_cast<int>(c.cell.ch) << " attr " << static_cast<int>(c.cell.attr);
  }
}

TEST(TerminalCellOutput, ColourPairsAreMadeOnceAndOnlyWhileTheTerminalHasThem) {
  // The 15 is the foreground that pair 0 already stands for on background 0, so asking for it uses
  // up no pair.
  ColourPairs pairs(15);
  EXPECT_EQ(pairs.Of(15, 0, 4).pair, 0) << "the normal colours";
  // The last argument, 4, bounds the pair numbers, so only 1 to 3 can be handed out. They go out
  // in order of first request, and a repeated request gets its old number without using another,
  // which is why 2 on 0 is given pair 2 below.
  const ColourPairs::Choice first = pairs.Of(4, 1, 4);
  EXPECT_TRUE(first.fresh);
  EXPECT_EQ(first.pair, 1);
  EXPECT_FALSE(pairs.Of(4, 1, 4).fresh) << "made once";
  EXPECT_EQ(pairs.Of(4, 1, 4).pair, 1);
  EXPECT_EQ(pairs.Of(2, 0, 4).pair, 2);
  EXPECT_EQ(pairs.Of(3, 0, 4).pair, 3);
  const ColourPairs::Choice none = pairs.Of(5, 0, 4);
  EXPECT_FALSE(none.fresh);
  EXPECT_EQ(none.pair, 0) << "no pair left: the normal colours";
}

TEST(TerminalCellOutput, SgrParametersOnlyOfOneSgrSequence) {
  struct Case {
    const char* sequence;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"\x1b[1m", "1"},
      {"\x1b[38;5;9m", "38;5;9"},
      {"\x1b[0;10;1m", "0;10;1"},
      {"\x1b[m", std::nullopt},        // no parameter: the reset of all
      {"\x1b(B\x1b[m", std::nullopt},  // more than SGR
      {"\x1b[1;2H", std::nullopt},
      {"\x1b[?5m", std::nullopt},
      {"\x1b[1mx", std::nullopt},
      {"", std::nullopt},
      {nullptr, std::nullopt},
      {reinterpret_cast<const char*>(-1), std::nullopt},  // terminfo's "not a string"
  };
  for (const Case& c : cases) {
    // Null and -1 have to be picked out before the pointer becomes a string, since neither points
    // at characters.
    const std::string shown = c.sequence == nullptr                             ? "null"
                              : c.sequence == reinterpret_cast<const char*>(-1) ? "-1"
                                                                                : c.sequence;
    // Only what follows the first bracket is printed, which keeps the leading escape byte out of
    // the message. Without a bracket, find gives npos, and npos + 1 wraps to 0, so the whole text
    // is shown.
    EXPECT_EQ(SgrParameters(c.sequence), c.want) << shown.substr(shown.find('[') + 1);
  }
}

TEST(TerminalCellOutput, SgrBetweenSendsOnlyWhatChangesAndEndsAttributesOnTheirOwn) {
  // The three codes start bold, blink and reverse, in that order; the loop fills the colour codes
  // 30 to 37 and 40 to 47.
  SgrCodes eight{"1", "5", "7", {}, {}};
  for (int n = 0; n < 8; ++n) {
    eight.fg[static_cast<std::size_t>(n)] = "3" + std::to_string(n);
    eight.bg[static_cast<std::size_t>(n)] = "4" + std::to_string(n);
  }
  // Without a blink code a blink cannot be started, so that change gives no value, but one can
  // still be ended, because 25 does not come from the codes.
  SgrCodes no_blink = eight;
  no_blink.blink.clear();
  const SgrCodes plain{"1", "5", "7", {}, {}};  // no colours
  const CellLook normal{U' ', 7, 0}, bright{U' ', 7, 0, true}, bar{U' ', 0, 7};
  const CellLook blinking{U' ', 7, 0, false, false, true}, reversed{U' ', 7, 0, false, true};
  struct Case {
    CellLook from, to;
    const SgrCodes* codes;
    std::optional<std::string> want;
  };
  // An empty string means nothing has to be sent; no value means the codes cannot express the
  // change. Attributes end singly with 22, 25 and 27, so no full reset wipes the colours. From
  // bright to bar, bold ends with 22 and both colours change, giving 22;30;47.
  const Case cases[] = {
      {normal, normal, &eight, ""},
      {bar, CellLook{U'x', 0, 7}, &eight, ""},  // the character is not the pen's
      {normal, bright, &eight, "\x1b[1m"},
      {bright, bar, &eight, "\x1b[22;30;47m"},
      {bar, normal, &eight, "\x1b[37;40m"},
      {bar, bright, &eight, "\x1b[1;37;40m"},
      {reversed, blinking, &eight, "\x1b[5;27m"},
      {blinking, normal, &no_blink, "\x1b[25m"},
      {normal, blinking, &no_blink, std::nullopt},
      {normal, CellLook{U' ', 9, 0}, &eight, std::nullopt},  // no bright half
      {CellLook{U' ', -1, -1}, CellLook{U' ', -1, -1, true, true}, &plain, "\x1b[1;7m"},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> got = SgrBetween(c.from, c.to, *c.codes);
    EXPECT_EQ(got, c.want) << "to fg " << c.to.fg << " bg " << c.to.bg << " bold " << c.to.bold
                           << " reverse " << c.to.reverse << " blink " << c.to.blink << ": "
                           << (got ? got->substr(1) : "none");
  }
}

TEST(TerminalCellOutput, MoveBetweenTakesTheShortestMoveThatIsKnownToLandRight) {
  // xterm's moves, without the line feed.
  const CursorMoves xterm{"\x1b[%i%p1%d;%p2%dH",
                          "\x1b[%i%p1%dG",
                          "\x1b[%i%p1%dd",
                          "\x1b[%p1%dC",
                          "\x1b[%p1%dD",
                          "\x1b[%p1%dB",
                          "\x1b[%p1%dA",
                          "\x1b[C",
                          "\b",
                          "",
                          "\x1b[A",
                          "\r"};
  CursorMoves only_cup;
  only_cup.cup = xterm.cup;
  struct Case {
    int from_row, from_col, row, col;
    const CursorMoves* moves;
    std::string want;
  };
  // Rows and columns count from 0 here and from 1 in the sequences, so (7, 20) goes out as 8;21.
  // Two backspaces beat the four bytes of a column move. Where lengths tie, the absolute move is
  // taken: column 30 is 31G, not the equally long 20C. A starting column of -1 is unknown, so the
  // full position is sent even within the row.
  const Case cases[] = {
      {3, 10, 3, 10, &xterm, ""},
      {3, 10, 7, 20, &xterm, "\x1b[8;21H"},
      {3, -1, 3, 5, &xterm, "\x1b[4;6H"},  // after the last column: only a place
      {3, 10, 3, 11, &xterm, "\x1b[C"},
      {3, 10, 3, 30, &xterm, "\x1b[31G"},
      {3, 10, 3, 8, &xterm, "\b\b"},
      {3, 10, 3, 0, &xterm, "\r"},
      {3, 10, 4, 10, &xterm, "\x1b[5d"},
      {5, 10, 4, 10, &xterm, "\x1b[A"},
      {3, 10, 3, 11, &only_cup, "\x1b[4;12H"},
  };
  for (const Case& c : cases) {
    const std::string got = MoveBetween(c.from_row, c.from_col, c.row, c.col, *c.moves);
    // substr(1) throws on an empty string, so an empty move is tested for first.
    EXPECT_EQ(got, c.want) << c.from_row << "," << c.from_col << " to " << c.row << "," << c.col
                           << ": " << (got.empty() ? "" : got.substr(1));
  }
}

TEST(TerminalInputRouting, KeysMouseAndControlsReachTheMachineInOrder) {
  test::Harness h;
  pc::Machine& m = h.machine;
  const Placement at = PlaceScreen(30, 90);  // the screen at row 2, column 5
  std::vector<InputControl> controls;
  std::vector<std::string> keys_before_control;
  // Each control takes one key out of the machine as it arrives, which shows that the key listed
  // before it had already been delivered.
  const auto control = [&](InputControl c) {
    controls.push_back(c);
    keys_before_control.push_back(m.keyboard.Pop());
  };
  // A mouse report is column, row, buttons pressed and buttons released, in terminal cells. The
  // second one releases the button that the first pressed, so none is down at the end.
  RouteInput({KeyOut{"a"}, MouseOut{15, 7, 1, 0}, SuspendOut{}, KeyOut{"b"}, MouseOut{0, 29, 0, 1},
              BreakOut{}},
             m, at, control);
  EXPECT_EQ(controls, (std::vector<InputControl>{InputControl::kSuspend, InputControl::kBreak}));
  EXPECT_EQ(keys_before_control, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(m.mouse.col(), 0) << "a report left of the screen: its first column";
  EXPECT_EQ(m.mouse.row(), 24) << "below it: its last row";
  EXPECT_EQ(m.mouse.buttons_down(), 0);

  // Terminal column 15, row 7 less the corner at column 5, row 2 is screen column 10, row 5, and
  // with no release the button stays down.
  RouteInput({MouseOut{15, 7, 1, 0}}, m, at, control);
  EXPECT_EQ(m.mouse.x(), pc::MouseUnitsOf(10));
  EXPECT_EQ(m.mouse.y(), pc::MouseUnitsOf(5));
  EXPECT_EQ(m.mouse.buttons_down(), 1);
}

TEST(TerminalInputRouting, WithoutADriverTheMouseIsDropped) {
  test::Harness h("", "", /*mouse=*/false);
  // At 25 by 80 the screen starts at (0, 0), so the press lies on it and is dropped only for want
  // of a driver. The key behind it must still arrive.
  RouteInput({MouseOut{10, 10, 1, 0}, KeyOut{"x"}}, h.machine, PlaceScreen(25, 80),
             [](InputControl) {});
  EXPECT_EQ(h.machine.mouse.buttons_down(), 0);
  EXPECT_EQ(h.machine.keyboard.Pop(), "x");
}

}  // namespace
}  // namespace quillon::terminal
