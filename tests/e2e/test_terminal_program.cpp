// The real program in a terminal: quillon --display=terminal on a
// pseudo-terminal of 80 x 25, read by libvterm, in a scratch copy of the
// demo package.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "child.hpp"
#include "files.hpp"
#include "pty.hpp"
#include "scratch_package.hpp"

namespace quillon::e2e {
namespace {

using namespace quillon::test;

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A row of the frame: the sides and the 78 cells between, given from the
// second column on.
std::string FrameRow(const std::string& inside) {
  std::string padded = inside;
  padded.resize(78, ' ');
  return "\u2551" + padded + "\u2551";
}

// The menu as its layout has it, rows from 0 (the title row is checked on its
// own).
std::vector<std::string> MenuRows() {
  std::vector<std::string> rows(25, std::string(80, ' '));
  rows[0] = "\u2554" + Repeat("\u2550", 78) + "\u2557";
  rows[2] = "\u2560" + Repeat("\u2550", 78) + "\u2563";
  for (int r = 3; r <= 21; ++r) rows[r] = FrameRow("");
  rows[22] = "\u255A" + Repeat("\u2550", 78) + "\u255D";
  const auto at = [&](int row, int col, const std::string& text) {  // 1-based, as the layout
    std::string inside(78, ' ');
    inside.replace(static_cast<std::size_t>(col - 2), text.size(), text);
    rows[static_cast<std::size_t>(row - 1)] = FrameRow(inside);
  };
  at(7, 5, "Monitor: CGA/hercules");
  at(8, 5, "Printer: ASCII Text");
  const char* labels[] = {"Vellomir Drill",      "Tessaly Tracings",    "Orbanth Guides",
                          "Change Monitor Type", "Change Printer Type", "EXIT to DOS"};
  for (int i = 0; i < 6; ++i) at(10 + i, 30, " " + std::to_string(i + 1) + " - " + labels[i]);
  at(19, 20, "Use arrow keys to move bar then press ENTER,");
  at(20, 20, "or press number to make your selection.");
  return rows;
}

const char* const kLabels[] = {"Vellomir Drill",      "Tessaly Tracings",    "Orbanth Guides",
                               "Change Monitor Type", "Change Printer Type", "EXIT to DOS"};

class ProgramOnPty : public ::testing::Test {
 protected:
  void Start(std::vector<std::string> args = {}, const std::string& term = "xterm-256color",
             int rows = 25, int cols = 80, bool sound = false, bool job_control = false) {
    args.insert(args.begin(), {QuillonBinary(), "--display=terminal"});
    if (!sound) args.insert(args.begin() + 2, "--no-sound");
    PtyProcess::Options o;
    o.args = std::move(args);
    o.cwd = dir_.path();
    o.term = term;
    o.rows = rows;
    o.cols = cols;
    o.job_control = job_control;
    o.env = env_;
    o.controlling = controlling_;
    p_ = std::make_unique<PtyProcess>(o);
  }

  VtScreen& screen() { return p_->screen(); }

  // Cuts the title short with a key once it has begun, and waits for the
  // menu.
  void ToMenu() {
    ASSERT_TRUE(p_->WaitForText(0, 5, "T")) << screen().Dump();
    p_->Send(" ");
    ASSERT_TRUE(WaitForMenu()) << screen().Dump();
  }
  bool WaitForMenu(std::chrono::milliseconds timeout = 15s) {
    return p_->WaitForText(14, 29, " 6 - EXIT to DOS", timeout) &&
           p_->WaitForText(19, 19, "or press number to make your selection.", timeout);
  }

  // The item whose label shows the bar, 0 for none; false when any label is
  // in other colours than the bar's or normal text.
  int BarItem() {
    int bar = 0;
    for (int i = 0; i < 6; ++i) {
      const ScreenCell first = screen().Cell(9 + i, 34);
      if (first.fg == 0 && first.bg == 7) bar = i + 1;
    }
    return bar;
  }

  void ExpectLabelColours(int item, int fg, int bg) {
    const int row = 8 + item;
    const int length = static_cast<int>(std::string(kLabels[item - 1]).size());
    for (int col = 29; col < 34; ++col) {
      EXPECT_EQ(screen().Cell(row, col).fg, 15) << "number of item " << item;
      EXPECT_EQ(screen().Cell(row, col).bg, 0) << "number of item " << item;
    }
    for (int col = 34; col < 34 + length; ++col) {
      EXPECT_EQ(screen().Cell(row, col).fg, fg) << "item " << item << " column " << col;
      EXPECT_EQ(screen().Cell(row, col).bg, bg) << "item " << item << " column " << col;
    }
    EXPECT_EQ(screen().Cell(row, 34 + length).bg, 0) << "the bar ends with the label";
  }

  void ExpectTerminalRestored() { EXPECT_TRUE(p_->TerminalRestored()); }

  std::string DiskInf() { return ReadFile(dir_.path() / "DISK.INF"); }

  // Where the top left cell of the 80 x 25 screen stands on a terminal of
  // rows x cols.
  struct Place {
    int row, col;
  };
  static Place PlaceOn(int rows, int cols) {
    return {rows > 25 ? (rows - 25) / 2 : 0, (cols - 80) / 2};
  }

  // The menu as its layout has it, on a terminal of the size the program
  // runs on: the screen where it is centred, blanks all around.
  void ExpectMenuPlaced(int rows, int cols) {
    const Place at = PlaceOn(rows, cols);
    const std::vector<std::string> menu = MenuRows();
    for (int r = 0; r < rows; ++r) {
      const int menu_row = r - at.row;
      if (menu_row < 0 || menu_row >= 25) {
        EXPECT_EQ(screen().Row(r), std::string(static_cast<std::size_t>(cols), ' '))
            << "row " << r + 1;
        continue;
      }
      EXPECT_EQ(screen().Text(r, 0, at.col), std::string(static_cast<std::size_t>(at.col), ' '))
          << "row " << r + 1;
      EXPECT_EQ(screen().Text(r, at.col + 80, cols - at.col - 80),
                std::string(static_cast<std::size_t>(cols - at.col - 80), ' '))
          << "row " << r + 1;
      if (menu_row == 1) {
        EXPECT_NE(screen().Text(r, at.col, 80).find(" Quillon! "), std::string::npos);
      } else {
        EXPECT_EQ(screen().Text(r, at.col, 80), menu[static_cast<std::size_t>(menu_row)])
            << "row " << r + 1 << "\n"
            << screen().Dump();
      }
    }
  }

  bool WaitForMenuAt(Place at, std::chrono::milliseconds timeout = 15s) {
    return p_->WaitForText(14 + at.row, 29 + at.col, " 6 - EXIT to DOS", timeout) &&
           p_->WaitForText(19 + at.row, 19 + at.col, "or press number to make your selection.",
                           timeout);
  }

  ScratchPackage dir_;
  std::unique_ptr<PtyProcess> p_;
  std::vector<std::string> env_;  // for the program, after the harness's own
  bool controlling_ = true;
};

class MenuOnTerminal : public ProgramOnPty, public ::testing::WithParamInterface<const char*> {};

TEST_P(MenuOnTerminal, ReadsAsItsLayoutWithTheBarOnTheLabelAlone) {
  Start({}, GetParam());
  ToMenu();
  ASSERT_TRUE(p_->WaitIdle());
  const std::vector<std::string> rows = MenuRows();
  for (int r = 0; r < 25; ++r) {
    if (r == 1) continue;
    EXPECT_EQ(screen().Row(r), rows[static_cast<std::size_t>(r)]) << "row " << r + 1;
  }
  const std::string title = screen().Row(1);
  EXPECT_EQ(title.rfind("\u2551", 0), 0u);
  EXPECT_NE(title.find(" Quillon! "), std::string::npos) << title;
  for (int r = 0; r < 23; ++r) {
    for (int c = 0; c < 80; ++c) {
      const ScreenCell cell = screen().Cell(r, c);
      const bool bar = r == 9 && c >= 34 && c < 48;
      const bool mouse = r == 5 && c == 21;  // the driver's cursor, inverted
      if (bar || mouse) continue;
      ASSERT_EQ(cell.fg, 15) << "row " << r + 1 << " column " << c + 1;
      ASSERT_EQ(cell.bg, 0) << "row " << r + 1 << " column " << c + 1;
    }
  }
  ExpectLabelColours(1, 0, 7);
  EXPECT_EQ(screen().Cell(5, 21).bg, 7) << "mouse cursor at row 6, column 22";
}

INSTANTIATE_TEST_SUITE_P(Terminals, MenuOnTerminal,
                         ::testing::Values("xterm-256color", "tmux-256color", "screen-256color",
                                           "linux"));

TEST_F(ProgramOnPty, CursorKeysMoveTheBar) {
  Start();
  ToMenu();
  ASSERT_EQ(BarItem(), 1);
  p_->Send("\x1bOB");  // cursor down, as the terminal sends it in keypad mode
  ASSERT_TRUE(p_->WaitUntil([&] { return BarItem() == 2; }, 5s)) << screen().Dump();
  ExpectLabelColours(1, 15, 0);
  ExpectLabelColours(2, 0, 7);
  screen().Key(VTERM_KEY_DOWN);
  screen().Key(VTERM_KEY_UP);
  screen().Key(VTERM_KEY_UP);
  ASSERT_TRUE(p_->WaitIdle());
  // Every cycle flushes the keyboard first, so keys typed together may be
  // lost; the bar stays within the items.
  EXPECT_GE(BarItem(), 1);
  EXPECT_LE(BarItem(), 3);
}

TEST_F(ProgramOnPty, MonitorSelectionWritesTheConfiguration) {
  Start();
  ToMenu();
  p_->Send("4");
  ASSERT_TRUE(p_->WaitForText(7, 14, "Please select a monitor type.")) << screen().Dump();
  ASSERT_TRUE(p_->WaitForText(14, 31, " < 1 > < 2 > < 3 >")) << screen().Dump();
  p_->Send("2");
  ASSERT_TRUE(WaitForMenu()) << screen().Dump();
  EXPECT_TRUE(p_->WaitForText(6, 4, "Monitor: EGA/VGA")) << screen().Dump();
  const std::string inf = DiskInf();
  EXPECT_NE(inf.find("\r\n 1 \r\n 0 \r\n"), std::string::npos) << inf;
}

TEST_F(ProgramOnPty, AMissingModuleShowsTheErrorScreen) {
  std::filesystem::remove(dir_.path() / "vellomir.mod");
  Start();
  ToMenu();
  p_->Send("1");
  ASSERT_TRUE(p_->WaitForText(8, 19, "Error Number:  53 ")) << screen().Dump();
  EXPECT_TRUE(p_->WaitForText(10, 28, "  Needed FILE not Found! ")) << screen().Dump();
  EXPECT_TRUE(p_->WaitForText(18, 19, "Press RETURN to go on:")) << screen().Dump();
  p_->Send("\r");
  EXPECT_TRUE(WaitForMenu()) << screen().Dump();
  EXPECT_EQ(BarItem(), 1);
}

class ClickOnTerminal : public ProgramOnPty, public ::testing::WithParamInterface<const char*> {};

TEST_P(ClickOnTerminal, AClickOnAnItemChoosesIt) {
  Start({}, GetParam());
  ToMenu();
  ASSERT_NE(screen().mouse_mode(), VTERM_PROP_MOUSE_NONE);
  // Move over the menu and click item 4 (row 13, column 40).
  screen().MouseMove(20, 70);
  screen().MouseMove(12, 39);
  screen().MouseButton(1, true);
  screen().MouseButton(1, false);
  ASSERT_TRUE(p_->WaitForText(7, 14, "Please select a monitor type.")) << screen().Dump();
  // The second button backs out of the prompt.
  screen().MouseButton(3, true);
  screen().MouseButton(3, false);
  EXPECT_TRUE(WaitForMenu()) << screen().Dump();
}

// linux: the console's own button reports (gpm, taken through ncurses,
// needs a virtual console).
INSTANTIATE_TEST_SUITE_P(Terminals, ClickOnTerminal,
                         ::testing::Values("xterm-256color", "tmux-256color", "linux"));

TEST_F(ProgramOnPty, AModuleIsStartedInPlaceOnARestoredTerminal) {
  Start();
  ToMenu();
  p_->Send("1");
  const std::string started =
      "Vellomir Drill module started (process " + std::to_string(p_->pid()) + ")";
  ASSERT_TRUE(p_->WaitUntil(
      [&] {
        for (int r = 0; r < 25; ++r) {
          if (screen().Row(r).rfind(started, 0) == 0) return true;
        }
        return false;
      },
      15s))
      << screen().Dump();
  EXPECT_EQ(p_->WaitForExit(), 0);
  ExpectTerminalRestored();
}

TEST_F(ProgramOnPty, AKeyCutsTheTitleShort) {
  Start();
  ASSERT_TRUE(p_->WaitForText(0, 5, "T")) << screen().Dump();
  p_->Send("x");
  bool third_line = false;
  ASSERT_TRUE(p_->WaitUntil(
      [&] {
        third_line = third_line || screen().Text(2, 5, 8) == "presents";
        return screen().Text(14, 29, 16) == " 6 - EXIT to DOS";
      },
      5s))
      << "the menu did not come within 5 s of the key\n"
      << screen().Dump();
  EXPECT_FALSE(third_line) << "the title went on after the key";
}

TEST_F(ProgramOnPty, TheTitleShowsItsLinesTheLogoAndItsBlink) {
  Start();
  ASSERT_TRUE(p_->WaitForText(6, 36, "Quillon!", 20s)) << screen().Dump();
  ASSERT_TRUE(p_->WaitForText(9, 33, " Tinkerwell", 10s)) << screen().Dump();
  EXPECT_TRUE(p_->WaitForText(10, 33, "S o f t w a r e")) << screen().Dump();
  EXPECT_TRUE(screen().Row(2).find("presents a training system") != std::string::npos);
  // The logo's frame: a line of box drawing above the lettering.
  EXPECT_NE(screen().Row(8).find("\u2500\u2500\u2500\u2500"), std::string::npos) << screen().Dump();
  // The figure below the divider blinks: its cells change while it does.
  const auto figure = [&] {
    std::string s;
    for (int r = 12; r <= 15; ++r) s += screen().Text(r, 30, 22);
    return s;
  };
  std::vector<std::string> seen{figure()};
  p_->WaitUntil(
      [&] {
        if (figure() != seen.back()) seen.push_back(figure());
        return seen.size() >= 3;
      },
      8s);
  EXPECT_GE(seen.size(), 3u) << "the figure did not blink";
}

TEST_F(ProgramOnPty, TheExitItemLeavesTheTerminalAsItWas) {
  Start();
  ToMenu();
  p_->Send("6");
  EXPECT_EQ(p_->WaitForExit(), 0);
  ExpectTerminalRestored();
}

TEST_F(ProgramOnPty, SigtermLeavesTheTerminalAsItWas) {
  Start();
  ToMenu();
  p_->Signal(SIGTERM);
  EXPECT_EQ(p_->WaitForExit(), 128 + SIGTERM);
  ExpectTerminalRestored();
}

TEST_F(ProgramOnPty, CtrlCEndsTheProgramLikeABreak) {
  Start();
  ToMenu();
  p_->Send("\x03");
  EXPECT_EQ(p_->WaitForExit(), 130);
  ExpectTerminalRestored();
}

TEST_F(ProgramOnPty, CtrlZSuspendsAndAResumeRedraws) {
  Start({}, "xterm-256color", 25, 80, false, true);
  ToMenu();
  screen().Key(VTERM_KEY_DOWN);
  ASSERT_TRUE(p_->WaitUntil([&] { return BarItem() == 2; }, 5s)) << screen().Dump();
  p_->Send("\x1a");
  ASSERT_TRUE(p_->WaitForStop()) << screen().Dump();
  p_->Drain();  // all it wrote before it stopped or ended
  ExpectTerminalRestored();
  p_->Continue();
  ASSERT_TRUE(WaitForMenu()) << "not redrawn after the resume\n" << screen().Dump();
  EXPECT_TRUE(screen().alt_screen());
  EXPECT_EQ(BarItem(), 2);
  EXPECT_EQ(screen().mouse_mode(), VTERM_PROP_MOUSE_MOVE);
  screen().Key(VTERM_KEY_DOWN);
  EXPECT_TRUE(p_->WaitUntil([&] { return BarItem() == 3; }, 5s)) << screen().Dump();
  p_->Send("6");
  EXPECT_EQ(p_->WaitForExit(), 0);
  ExpectTerminalRestored();
}

class DeadlySignal : public ProgramOnPty, public ::testing::WithParamInterface<int> {};

TEST_P(DeadlySignal, LeavesTheTerminalAsItWas) {
  Start();
  ToMenu();
  p_->Signal(GetParam());
  const auto status = p_->WaitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(*status, 0);
  ExpectTerminalRestored();
}

INSTANTIATE_TEST_SUITE_P(Crashes, DeadlySignal, ::testing::Values(SIGSEGV, SIGABRT, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST_F(ProgramOnPty, ATooSmallTerminalWaitsWithANoticeUntilItIsLargeEnough) {
  Start({}, "xterm-256color", 23, 80);
  ASSERT_TRUE(p_->WaitUntil(
      [&] { return screen().Row(0).find("at least 80 x 24") != std::string::npos; }, 10s))
      << screen().Dump();
  p_->Resize(25, 80);
  ASSERT_TRUE(p_->WaitForText(0, 5, "T")) << screen().Dump();
  p_->Send(" ");
  EXPECT_TRUE(WaitForMenu()) << screen().Dump();
}

TEST_F(ProgramOnPty, AnUnknownTerminalTypeEndsWithAMessage) {
  Start({}, "no-such-terminal");
  EXPECT_EQ(p_->WaitForExit(), 2);
  EXPECT_NE(screen().Row(0).find("cannot use the terminal"), std::string::npos) << screen().Dump();
  ExpectTerminalRestored();
}

struct Size {
  int rows, cols;
};

class SizedTerminal : public ProgramOnPty, public ::testing::WithParamInterface<Size> {};

TEST_P(SizedTerminal, ShowsTheWholeMenuCentred) {
  const Size size = GetParam();
  Start({}, "xterm-256color", size.rows, size.cols);
  const Place at = PlaceOn(size.rows, size.cols);
  ASSERT_TRUE(p_->WaitForText(at.row, at.col + 5, "T")) << screen().Dump();
  p_->Send(" ");
  ASSERT_TRUE(WaitForMenuAt(at)) << screen().Dump();
  ASSERT_TRUE(p_->WaitIdle());
  // The mouse driver's cursor, inverted, aside.
  screen().MouseMove(at.row + 20, at.col + 70);
  ASSERT_TRUE(p_->WaitIdle());
  ExpectMenuPlaced(size.rows, size.cols);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SizedTerminal,
                         ::testing::Values(Size{24, 80}, Size{40, 100}, Size{50, 132}),
                         [](const auto& info) {
                           return std::to_string(info.param.cols) + "x" +
                                  std::to_string(info.param.rows);
                         });

TEST_F(ProgramOnPty, AResizeCentresTheScreenAnewAndTheMouseFollows) {
  Start({}, "xterm-256color", 50, 132);
  Place at = PlaceOn(50, 132);
  ASSERT_TRUE(p_->WaitForText(at.row, at.col + 5, "T")) << screen().Dump();
  // During the title, and again at the menu: nothing stays behind.
  p_->Resize(40, 100);
  at = PlaceOn(40, 100);
  ASSERT_TRUE(p_->WaitUntil(
      [&] {
        return screen().Text(at.row, at.col + 5, 1) == "T" &&
               screen().Row(0) == std::string(100, ' ');
      },
      5s))
      << screen().Dump();
  p_->Send(" ");
  ASSERT_TRUE(WaitForMenuAt(at)) << screen().Dump();
  p_->Resize(24, 80);
  p_->Resize(50, 132);
  at = PlaceOn(50, 132);
  ASSERT_TRUE(WaitForMenuAt(at)) << screen().Dump();
  ASSERT_TRUE(p_->WaitIdle());
  screen().MouseMove(at.row + 20, at.col + 70);
  ASSERT_TRUE(p_->WaitIdle());
  ExpectMenuPlaced(50, 132);
  // Item 4 is on the screen's row 13, column 40.
  screen().MouseMove(at.row + 12, at.col + 39);
  screen().MouseButton(1, true);
  screen().MouseButton(1, false);
  EXPECT_TRUE(p_->WaitForText(at.row + 7, at.col + 14, "Please select a monitor type."))
      << screen().Dump();
}

// A locale without UTF-8, or 7-bit output asked for.
struct SevenBitCase {
  const char* name;
  const char* term;
  std::vector<std::string> env;
  std::vector<std::string> args;
};

class SevenBitTerminal : public ProgramOnPty, public ::testing::WithParamInterface<SevenBitCase> {};

TEST_P(SevenBitTerminal, WritesNoByteAbove127AndDrawsTheFrameInLines) {
  env_ = GetParam().env;
  Start(GetParam().args, GetParam().term);
  ASSERT_TRUE(p_->WaitForText(0, 5, "T")) << screen().Dump();
  p_->Send(" ");
  ASSERT_TRUE(WaitForMenu()) << screen().Dump();
  ASSERT_TRUE(p_->WaitIdle());
  const std::string& out = p_->received();
  const auto high = std::find_if(out.begin(), out.end(), [](char c) { return c & 0x80; });
  EXPECT_EQ(high, out.end()) << "a byte above 127 at " << (high - out.begin());
  // The terminal's line-drawing set, single lines.
  EXPECT_EQ(screen().Row(0), "┌" + Repeat("─", 78) + "┐");
  EXPECT_EQ(screen().Text(2, 0, 1), "├");
  EXPECT_EQ(screen().Text(10, 0, 1), "│");
  EXPECT_EQ(screen().Text(22, 79, 1), "┘");
  EXPECT_EQ(screen().Text(9, 29, 20), " 1 - Vellomir Drill ");
  EXPECT_EQ(BarItem(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, SevenBitTerminal,
    // Entries without rep: libvterm (0.1.4) puts the character after a
    // repeat that ends one short of the last column onto the next row.
    ::testing::Values(
        SevenBitCase{"LangC", "screen-256color", {"LC_ALL", "LC_CTYPE", "LANG=C"}, {}},
        SevenBitCase{"Posix", "linux", {"LC_ALL", "LC_CTYPE", "LANG=POSIX"}, {}},
        SevenBitCase{"AsciiAskedFor", "tmux-256color", {}, {"--charset=ascii"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramOnPty, AltWithTheHighBitInASingleByteLocaleStartsItsItem) {
  env_ = {"LC_ALL", "LC_CTYPE", "LANG=C"};
  Start();
  ToMenu();
  // Alt+N from a terminal in 8-bit meta mode: N with the high bit.
  p_->Send("\xce");
  EXPECT_TRUE(p_->WaitUntil(
      [&] { return screen().Dump().find("Vellomir Drill module started") != std::string::npos; },
      10s))
      << screen().Dump();
}

// Terminals the program cannot draw on: why, and what to do, and nothing
// else.
struct UnusableCase {
  const char* name;
  const char* term;
  std::vector<std::string> env;
};

class UnusableTerminal : public ProgramOnPty, public ::testing::WithParamInterface<UnusableCase> {};

TEST_P(UnusableTerminal, EndsAtOnceWithAHintAndNoEscapeSequence) {
  env_ = GetParam().env;
  // A run that draws nothing needs no terminal.
  Start({"HD"}, GetParam().term);
  EXPECT_EQ(p_->WaitForExit(), 0);
  EXPECT_EQ(p_->received(), "");
  Start({}, GetParam().term);
  EXPECT_EQ(p_->WaitForExit(1s), 2);
  const std::string& out = p_->received();
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  EXPECT_NE(out.find("TERM"), std::string::npos) << out;
  EXPECT_NE(out.find("--display=headless"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Types, UnusableTerminal,
                         ::testing::Values(UnusableCase{"Dumb", "dumb", {}},
                                           UnusableCase{"Unset", "xterm", {"TERM"}},
                                           UnusableCase{"Unknown", "no-such-terminal", {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The terminal goes away, and no hang-up signal comes (the program's
// session has it open, but not as its controlling terminal).
enum class HangUpAt { kTitle, kMenu, kSizeNotice };

std::string HangUpName(HangUpAt at) {
  return at == HangUpAt::kTitle ? "Title" : at == HangUpAt::kMenu ? "Menu" : "SizeNotice";
}

class InputHangUp : public ProgramOnPty, public ::testing::WithParamInterface<HangUpAt> {};

TEST_P(InputHangUp, EndsAsAHangUpSignalDoes) {
  controlling_ = false;
  const HangUpAt at = GetParam();
  Start({}, "xterm-256color", at == HangUpAt::kSizeNotice ? 20 : 25, 80);
  if (at == HangUpAt::kTitle) {
    ASSERT_TRUE(p_->WaitForText(0, 5, "T")) << screen().Dump();
  }
  if (at == HangUpAt::kMenu) ToMenu();
  if (at == HangUpAt::kSizeNotice) {
    ASSERT_TRUE(p_->WaitUntil(
        [&] { return screen().Row(0).find("at least 80 x 24") != std::string::npos; }, 10s))
        << screen().Dump();
  }
  p_->HangUp();
  EXPECT_EQ(p_->WaitForExit(1s), 128 + SIGHUP);
}

INSTANTIATE_TEST_SUITE_P(States, InputHangUp,
                         ::testing::Values(HangUpAt::kTitle, HangUpAt::kMenu,
                                           HangUpAt::kSizeNotice),
                         [](const auto& info) { return HangUpName(info.param); });

class TitleBytes : public ProgramOnPty, public ::testing::WithParamInterface<const char*> {};

// Played to its end: everything before the menu's top left corner.
TEST_P(TitleBytes, TheWholeTitleTakesAtMost8KB) {
  Start({}, GetParam());
  ASSERT_TRUE(WaitForMenu(60s)) << screen().Dump();
  const std::size_t menu = p_->received().find("\u2554");
  ASSERT_NE(menu, std::string::npos);
  EXPECT_LE(menu, 8192u);
}

INSTANTIATE_TEST_SUITE_P(Terminals, TitleBytes,
                         ::testing::Values("xterm-256color", "xterm", "screen", "tmux-256color",
                                           "linux"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// A bar move on each terminal type, 8-colour ones among them (where bright
// white is bold) and 7-bit output: under 100 bytes, and the screen after it
// the same, cell by cell, as when the program draws it anew.
struct BarMoveCase {
  const char* name;
  const char* term;
  std::vector<std::string> env;
  std::vector<std::string> args;
};

void PrintTo(const BarMoveCase& c, std::ostream* os) {
  *os << c.name;
}

class BarMoveBytes : public ProgramOnPty, public ::testing::WithParamInterface<BarMoveCase> {
 protected:
  struct Snapshot {
    std::vector<ScreenCell> cells;
    int cursor_row, cursor_col;
    bool cursor_visible;
  };
  Snapshot Take() {
    Snapshot s{{}, screen().cursor_row(), screen().cursor_col(), screen().cursor_visible()};
    for (int r = 0; r < screen().rows(); ++r) {
      for (int c = 0; c < screen().cols(); ++c) s.cells.push_back(screen().Cell(r, c));
    }
    return s;
  }
  void ExpectSame(const Snapshot& drawn_anew, const Snapshot& moved, const std::string& what) {
    ASSERT_EQ(drawn_anew.cells.size(), moved.cells.size());
    for (std::size_t i = 0; i < moved.cells.size(); ++i) {
      const ScreenCell& a = drawn_anew.cells[i];
      const ScreenCell& b = moved.cells[i];
      ASSERT_TRUE(a.text == b.text && a.fg == b.fg && a.bg == b.bg && a.reverse == b.reverse)
          << what << ": row " << i / 80 + 1 << " column " << i % 80 + 1 << " drawn anew \""
          << a.text << "\" " << a.fg << "/" << a.bg << (a.reverse ? " reverse" : "")
          << ", after the moves \"" << b.text << "\" " << b.fg << "/" << b.bg
          << (b.reverse ? " reverse" : "") << "\n"
          << screen().Dump();
    }
    EXPECT_EQ(drawn_anew.cursor_row, moved.cursor_row) << what;
    EXPECT_EQ(drawn_anew.cursor_col, moved.cursor_col) << what;
    EXPECT_EQ(drawn_anew.cursor_visible, moved.cursor_visible) << what;
  }
  // The item whose label shows the bar: in its colours, or reversed on a
  // terminal without colours.
  int Bar() {
    for (int i = 0; i < 6; ++i) {
      const ScreenCell first = screen().Cell(9 + i, 34);
      if ((first.fg == 0 && first.bg == 7) || first.reverse) return i + 1;
    }
    return 0;
  }
  // Moves the bar one item with the cursor key; where costly is given, a
  // move of 100 bytes or more is added to it with what it sent.
  void Move(bool down, std::vector<std::string>* costly = nullptr) {
    const int want = Bar() + (down ? 1 : -1);
    const std::size_t before = p_->bytes_received();
    p_->Send(down ? "\x1bOB" : "\x1bOA");
    ASSERT_TRUE(p_->WaitUntil([&] { return Bar() == want; }, 10s)) << screen().Dump();
    ASSERT_TRUE(p_->WaitIdle());
    const std::string sent = p_->received().substr(before);
    if (costly == nullptr || sent.size() < 100) return;
    std::string shown;
    for (const char c : sent) shown += c == '\x1b' ? std::string("\\e") : std::string(1, c);
    costly->push_back(std::string(down ? "down" : "up") + " to item " + std::to_string(want) +
                      ": " + std::to_string(sent.size()) + " bytes, " + shown);
  }
  // The program draws its whole screen anew after a resize there and back.
  void DrawnAnew() {
    const std::size_t before = p_->bytes_received();
    p_->Resize(26, 80);
    ASSERT_TRUE(p_->WaitIdle());
    p_->Resize(25, 80);
    ASSERT_TRUE(WaitForMenu()) << screen().Dump();
    ASSERT_TRUE(p_->WaitIdle());
    ASSERT_GT(p_->bytes_received() - before, 1000u) << "the resize draws the screen anew";
  }
};

TEST_P(BarMoveBytes, IsUnder100BytesAndLeavesTheScreenAsDrawnAnew) {
  env_ = GetParam().env;
  Start(GetParam().args, GetParam().term);
  ToMenu();
  ASSERT_TRUE(p_->WaitIdle());
  ASSERT_EQ(Bar(), 1);
  // Two moves down and two up, each under 100 bytes. The steps of a move
  // (the mouse cursor hidden, the two labels, the mouse cursor shown) go out
  // as one update when they fall within a frame; on a loaded machine they
  // may fall in two and cost more, so a round with a costly move is tried
  // again, up to five times.
  std::vector<std::string> costly;
  for (int round = 0; round < 5; ++round) {
    costly.clear();
    for (const bool down : {true, true, false, false}) ASSERT_NO_FATAL_FAILURE(Move(down, &costly));
    if (costly.empty()) break;
  }
  for (const std::string& move : costly) ADD_FAILURE() << move;
  ASSERT_EQ(Bar(), 1);
  // The screen after moves down, and after moves up, as drawn anew.
  Move(true);
  Move(true);
  ASSERT_EQ(Bar(), 3);
  if (screen().mouse_mode() != VTERM_PROP_MOUSE_NONE) {
    // The mouse driver's cursor leaves its cell for one on another row.
    const std::size_t before = p_->bytes_received();
    screen().MouseMove(16, 60);
    ASSERT_TRUE(p_->WaitUntil(
        [&] { return screen().Cell(16, 60).bg == 7 || screen().Cell(16, 60).reverse; }, 10s))
        << screen().Dump();
    ASSERT_TRUE(p_->WaitIdle());
    EXPECT_LT(p_->bytes_received() - before, 100u) << "the mouse cursor's move";
  }
  const Snapshot third = Take();
  DrawnAnew();
  ExpectSame(Take(), third, "two moves down");
  Move(false);
  Move(false);
  ASSERT_EQ(Bar(), 1);
  const Snapshot back = Take();
  DrawnAnew();
  ExpectSame(Take(), back, "two moves up after a redraw");
  p_->Send("6");
  EXPECT_EQ(p_->WaitForExit(), 0);
  ExpectTerminalRestored();
}

const BarMoveCase kBarMoveCases[] = {
    {"Xterm", "xterm", {}, {}},
    {"Xterm256", "xterm-256color", {}, {}},
    {"Screen", "screen", {}, {}},
    {"Tmux256", "tmux-256color", {}, {}},
    {"Linux", "linux", {}, {}},
    {"Mlterm", "mlterm", {}, {}},
    {"ScreenLangC", "screen", {"LC_ALL", "LC_CTYPE", "LANG=C"}, {}},
    {"XtermAscii", "xterm", {}, {"--charset=ascii"}},
    {"XtermMono", "xterm-mono", {}, {}},  // no colours: the bar in reverse
};

INSTANTIATE_TEST_SUITE_P(Terminals, BarMoveBytes, ::testing::ValuesIn(kBarMoveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The Linux console has no alternate screen: the program's screen is
// cleared away when it ends, and left for a module that it starts.
enum class EndBy { kExitItem, kSignal, kModule };

std::string EndName(EndBy e) {
  return e == EndBy::kExitItem ? "ExitItem" : e == EndBy::kSignal ? "Signal" : "Module";
}

class NoAlternateScreen : public ProgramOnPty, public ::testing::WithParamInterface<EndBy> {};

TEST_P(NoAlternateScreen, ClearsTheScreenAtTheEndButNotForAModule) {
  Start({}, "linux");
  ToMenu();
  ASSERT_FALSE(screen().alt_screen());
  const EndBy end = GetParam();
  if (end == EndBy::kExitItem) p_->Send("6");
  if (end == EndBy::kSignal) p_->Signal(SIGTERM);
  if (end == EndBy::kModule) p_->Send("1");
  EXPECT_EQ(p_->WaitForExit(), end == EndBy::kSignal ? 128 + SIGTERM : 0);
  const std::string dump = screen().Dump();
  if (end == EndBy::kModule) {
    EXPECT_NE(dump.find("Vellomir Drill module started"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Use arrow keys to move bar"), std::string::npos) << dump;
  } else {
    EXPECT_EQ(dump.find_first_not_of(" \n"), std::string::npos) << dump;
  }
  ExpectTerminalRestored();
}

INSTANTIATE_TEST_SUITE_P(Ends, NoAlternateScreen,
                         ::testing::Values(EndBy::kExitItem, EndBy::kSignal, EndBy::kModule),
                         [](const auto& info) { return EndName(info.param); });

class HdRun : public ProgramOnPty, public ::testing::WithParamInterface<bool> {};

TEST_P(HdRun, WritesNothingToTheTerminalAndLoadsNothingForIt) {
  env_ = test::LoaderLogEnv(dir_.path());
  Start({"HD"}, "xterm-256color", 25, 80, GetParam());
  EXPECT_EQ(p_->WaitForExit(), 0);  // and all it wrote is read
  EXPECT_EQ(p_->bytes_received(), 0u) << screen().Dump();
  ExpectTerminalRestored();
  const std::string loaded = test::LoaderLog(dir_.path());
  ASSERT_NE(loaded.find("libc.so"), std::string::npos) << loaded;
  for (const char* library : {"libquillon_terminal", "libncurses", "libtinfo", "libquillon_sdl"})
    EXPECT_EQ(loaded.find(library), std::string::npos) << library << "\n" << loaded;
}

TEST_F(ProgramOnPty, HdErrorInATerminalShowsTheScreenThenTheMenuWithTheMouse) {
  // The terminal, left unopened at start, opens for the error screen with
  // the mouse driver decided in time for the terminal's mouse reports.
  std::filesystem::remove(dir_.path() / "DISK.INF");
  Start({"HD"});
  ASSERT_TRUE(p_->WaitForText(8, 19, "Error Number:  53 ", 15s)) << screen().Dump();
  p_->Send("\r");
  ASSERT_TRUE(WaitForMenu()) << screen().Dump();
  EXPECT_EQ(screen().mouse_mode(), VTERM_PROP_MOUSE_MOVE);
  p_->Send("6");
  EXPECT_EQ(p_->WaitForExit(), 0);
  ExpectTerminalRestored();
}

INSTANTIATE_TEST_SUITE_P(Sound, HdRun, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WithSound" : "Silent"; });

}  // namespace
}  // namespace quillon::e2e
