// The terminal front end on a pseudo-terminal in this process, read by
// libvterm: what it draws, how it reads keys and the mouse, how it gives the
// terminal back.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <memory>
#include <string>
#include <vector>

#include "frontend_on_pty.hpp"
#include "frontends/terminal/terminal_frontend.hpp"
#include "pc/cp437.hpp"
#include "pc/machine.hpp"
#include "pty.hpp"
#include "scoped_env.hpp"
#include "vt_screen.hpp"

namespace quillon::terminal {
namespace {

// The front end in a single-byte locale, the one before put back at the end.
class FrontEndInCLocale : public FrontEndOnPty {
 protected:
  void SetUp() override {
    saved_ = std::setlocale(LC_CTYPE, nullptr);
    lc_all_ = std::make_unique<test::ScopedEnv>("LC_ALL", "C");
  }
  void TearDown() override {
    FrontEndOnPty::TearDown();
    lc_all_.reset();
    std::setlocale(LC_CTYPE, saved_.c_str());
  }
  std::string saved_;
  std::unique_ptr<test::ScopedEnv> lc_all_;
};

TEST_F(FrontEndInCLocale, TakesAHighBitLetterAsAlt) {
  Open();
  DrawText(0, 0, "x");
  Pump();
  // Alt+N and Alt+1 from a terminal in 8-bit meta mode, and a plain letter.
  ASSERT_EQ(write(master_, "\xce\xb1k", 3), 3);
  Deliver();
  EXPECT_EQ(Keys(),
            (std::vector<std::string>{std::string("\0\x31", 2), std::string("\0\x78", 2), "k"}));
}

TEST_F(FrontEndInCLocale, WritesSevenBitsWithLinesFromTheLineDrawingSet) {
  Open();
  const std::uint8_t frame[] = {0xC9, 0xCD, 0xBB, 0xDA, 0xC4, 0xB3, 0xB0, 0x82, 0x01, 0xE1};
  for (int i = 0; i < 10; ++i) m_.video.SetCell(4, 10 + i, pc::Cell{frame[i], 0x0F});
  m_.video.SetCell(4, 79, pc::Cell{0xBB, 0x0F});
  Pump();
  const auto high = std::find_if(written_.begin(), written_.end(), [](char c) { return c & 0x80; });
  EXPECT_EQ(high, written_.end()) << "a byte above 127";
  // Double and single lines alike as the set's single lines; the rest as
  // their nearest ASCII.
  EXPECT_EQ(vt_->Text(4, 10, 10), "\u250C\u2500\u2510\u250C\u2500\u2502:eoB");
  EXPECT_EQ(vt_->Text(4, 79, 1), "\u2510");
}

TEST_F(FrontEndOnPty, AsksForAltAsEscapeAndPutsTheSettingBack) {
  Open();
  DrawText(0, 0, "x");
  Pump();
  EXPECT_NE(written_.find("\x1b[?1036h"), std::string::npos);
  EXPECT_EQ(written_.find("\x1b[?1034h"), std::string::npos) << "8-bit meta asked for";
  fe_->Release();
  Drain();
  EXPECT_NE(written_.find("\x1b[?1036r"), std::string::npos);
}

TEST_F(FrontEndOnPty, DrawsGraphicsAsAsciiShadesInSevenBitOutput) {
  Open("xterm-256color", Charset::kAscii);
  m_.video.SetMode(2);
  m_.video.DrawGlyph(0, 5, 'Q');
  for (int i = 0; i < 8; ++i) m_.video.SetPixel(80 + i, 16 + i, true);  // 8 of 64 lit
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) m_.video.SetPixel(96 + x, 16 + y, true);  // all lit
  }
  Pump();
  EXPECT_EQ(vt_->Text(0, 5, 1), "Q");
  // A fully lit cell is the full block's glyph, whose nearest ASCII is #.
  EXPECT_EQ(vt_->Text(2, 10, 3), ". #");
  const auto high = std::find_if(written_.begin(), written_.end(), [](char c) { return c & 0x80; });
  EXPECT_EQ(high, written_.end()) << "a byte above 127";
}

TEST_F(FrontEndOnPty, WritesNothingUntilTheProgramDraws) {
  Open();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Pump(), 0u);
  m_.frontend().Wait(m_, clock_.Now() + 1'000'000, true);
  EXPECT_EQ(Drain(), 0u);
  DrawText(0, 0, "Hello");
  EXPECT_GT(Pump(), 0u);
  EXPECT_TRUE(vt_->alt_screen());
  EXPECT_EQ(vt_->Text(0, 0, 5), "Hello");
}

TEST_F(FrontEndOnPty, ShowsEveryCodePage437CharacterAsUnicode) {
  Open();
  for (int code = 0; code < 256; ++code) {
    m_.video.SetCell(code / 64, code % 64, pc::Cell{static_cast<std::uint8_t>(code), 0x07});
  }
  Pump();
  for (int code = 0; code < 256; ++code) {
    const char32_t expected = pc::Cp437ToUnicode(static_cast<std::uint8_t>(code));
    EXPECT_EQ(vt_->Cell(code / 64, code % 64).text, pc::Utf8(expected)) << "code " << code;
  }
}

struct ColourCase {
  const char* term;
  std::uint8_t attr;
  int fg, bg;  // terminal palette indices (ANSI order: 1 red, 4 blue)
};

class ColourOnPty : public FrontEndOnPty, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ColourOnPty, MapsTheAttributeOntoTheTerminalPalette) {
  const ColourCase& c = GetParam();
  Open(c.term);
  DrawText(3, 10, "Xy", c.attr);
  Pump();
  for (int col = 10; col < 12; ++col) {
    const test::ScreenCell cell = vt_->Cell(3, col);
    EXPECT_EQ(cell.fg, c.fg) << "attribute " << int(c.attr);
    EXPECT_EQ(cell.bg, c.bg) << "attribute " << int(c.attr);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Palettes, ColourOnPty,
    ::testing::Values(ColourCase{"xterm-256color", 0x0F, 15, 0},  // white on black
                      ColourCase{"xterm-256color", 0x70, 0, 7},   // the menu bar
                      ColourCase{"xterm-256color", 0x1E, 11, 4},  // yellow on blue
                      ColourCase{"xterm-256color", 0x4A, 10, 1},  // light green on red
                      ColourCase{"xterm-256color", 0x63, 6, 3},   // cyan on brown
                      ColourCase{"xterm-256color", 0x08, 8, 0},   // dark grey
                      // Eight colours: the bright half comes from bold.
                      ColourCase{"screen", 0x0F, 15, 0}, ColourCase{"screen", 0x70, 0, 7},
                      ColourCase{"linux", 0x1E, 11, 4}, ColourCase{"linux", 0x09, 12, 0}));

TEST_F(FrontEndOnPty, SendsOnlyTheCellsThatChanged) {
  Open();
  m_.video.Clear(0x0F);
  for (int r = 1; r < 24; ++r) DrawText(r, 2, std::string(70, '#'), 0x0F);
  const std::size_t first = Pump();
  EXPECT_GT(first, 1600u);
  // Nothing changed: nothing sent.
  EXPECT_EQ(Pump(), 0u);
  // One cell changed: a cursor move and a character.
  DrawText(12, 40, "*", 0x0F);
  const std::size_t one = Pump();
  EXPECT_GT(one, 0u);
  EXPECT_LT(one, 24u);
  EXPECT_EQ(vt_->Text(12, 39, 3), "#*#");
  // A label turned into the bar: its characters and two colour changes,
  // fewer bytes than the 80 cells of its row.
  DrawText(10, 30, "Tessaly Tracings", 0x70);
  const std::size_t bar = Pump();
  EXPECT_LT(bar, 80u);
  EXPECT_EQ(vt_->Cell(10, 30).bg, 7);
}

TEST_F(FrontEndOnPty, PutsTheTextCursorWhereTheProgramLeftIt) {
  Open();
  DrawText(0, 0, "x");
  m_.video.SetCursor(18, 41);
  Pump();
  EXPECT_EQ(vt_->cursor_row(), 18);
  EXPECT_EQ(vt_->cursor_col(), 41);
  EXPECT_TRUE(vt_->cursor_visible());
  m_.video.SetMode(2);
  Pump();
  EXPECT_FALSE(vt_->cursor_visible()) << "graphics mode has no text cursor";
}

struct KeyCase {
  const char* name;
  VTermKey key;  // VTERM_KEY_NONE: use ch
  char32_t ch;
  VTermModifier mod;
  std::string pc;
};

class KeysOnPty : public FrontEndOnPty, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeysOnPty, TurnsTheKeyIntoItsPcKeyString) {
  const KeyCase& k = GetParam();
  Open();
  DrawText(0, 0, "keys");
  Pump();
  if (k.key != VTERM_KEY_NONE) {
    vt_->Key(k.key, k.mod);
  } else {
    vt_->Char(k.ch, k.mod);
  }
  Deliver();
  EXPECT_EQ(Keys(), std::vector<std::string>{k.pc}) << k.name;
}

std::string Ext(int scan) {
  return std::string{'\0', static_cast<char>(scan)};
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeysOnPty,
    ::testing::Values(
        KeyCase{"Enter", VTERM_KEY_ENTER, 0, VTERM_MOD_NONE, "\r"},
        KeyCase{"LineFeed", VTERM_KEY_NONE, U'\n', VTERM_MOD_NONE, "\r"},
        KeyCase{"Escape", VTERM_KEY_ESCAPE, 0, VTERM_MOD_NONE, "\x1b"},
        KeyCase{"Backspace", VTERM_KEY_BACKSPACE, 0, VTERM_MOD_NONE, "\b"},
        KeyCase{"Tab", VTERM_KEY_TAB, 0, VTERM_MOD_NONE, "\t"},
        KeyCase{"Up", VTERM_KEY_UP, 0, VTERM_MOD_NONE, Ext(72)},
        KeyCase{"Down", VTERM_KEY_DOWN, 0, VTERM_MOD_NONE, Ext(80)},
        KeyCase{"Left", VTERM_KEY_LEFT, 0, VTERM_MOD_NONE, Ext(75)},
        KeyCase{"Right", VTERM_KEY_RIGHT, 0, VTERM_MOD_NONE, Ext(77)},
        KeyCase{"Home", VTERM_KEY_HOME, 0, VTERM_MOD_NONE, Ext(71)},
        KeyCase{"End", VTERM_KEY_END, 0, VTERM_MOD_NONE, Ext(79)},
        KeyCase{"PageUp", VTERM_KEY_PAGEUP, 0, VTERM_MOD_NONE, Ext(73)},
        KeyCase{"PageDown", VTERM_KEY_PAGEDOWN, 0, VTERM_MOD_NONE, Ext(81)},
        KeyCase{"Insert", VTERM_KEY_INS, 0, VTERM_MOD_NONE, Ext(82)},
        KeyCase{"Delete", VTERM_KEY_DEL, 0, VTERM_MOD_NONE, Ext(83)},
        KeyCase{"F1", static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)), 0, VTERM_MOD_NONE, Ext(59)},
        KeyCase{"F5", static_cast<VTermKey>(VTERM_KEY_FUNCTION(5)), 0, VTERM_MOD_NONE, Ext(63)},
        KeyCase{"F10", static_cast<VTermKey>(VTERM_KEY_FUNCTION(10)), 0, VTERM_MOD_NONE, Ext(68)},
        // As xterm sends it: ESC [ 19 ; 5 ~.
        KeyCase{"CtrlF8", static_cast<VTermKey>(VTERM_KEY_FUNCTION(8)), 0, VTERM_MOD_CTRL,
                Ext(0x65)},
        KeyCase{"Letter", VTERM_KEY_NONE, U'P', VTERM_MOD_NONE, "P"},
        KeyCase{"Digit", VTERM_KEY_NONE, U'3', VTERM_MOD_NONE, "3"},
        KeyCase{"Accented", VTERM_KEY_NONE, U'\u00e9', VTERM_MOD_NONE, "\x82"},
        KeyCase{"AltN", VTERM_KEY_NONE, U'n', VTERM_MOD_ALT, Ext(49)},
        KeyCase{"AltM", VTERM_KEY_NONE, U'm', VTERM_MOD_ALT, Ext(50)},
        KeyCase{"AltX", VTERM_KEY_NONE, U'X', VTERM_MOD_ALT, Ext(45)},
        KeyCase{"CtrlA", VTERM_KEY_NONE, U'a', VTERM_MOD_CTRL, "\x01"},
        // With modifiers, as an enhanced PC keyboard gives them.
        KeyCase{"ShiftDown", VTERM_KEY_DOWN, 0, VTERM_MOD_SHIFT, Ext(80)},
        KeyCase{"CtrlDown", VTERM_KEY_DOWN, 0, VTERM_MOD_CTRL, Ext(145)},
        KeyCase{"CtrlShiftDown", VTERM_KEY_DOWN, 0,
                static_cast<VTermModifier>(VTERM_MOD_CTRL | VTERM_MOD_SHIFT), Ext(145)},
        KeyCase{"AltUp", VTERM_KEY_UP, 0, VTERM_MOD_ALT, Ext(152)},
        KeyCase{"CtrlLeft", VTERM_KEY_LEFT, 0, VTERM_MOD_CTRL, Ext(115)},
        KeyCase{"ShiftHome", VTERM_KEY_HOME, 0, VTERM_MOD_SHIFT, Ext(71)},
        KeyCase{"CtrlPageDown", VTERM_KEY_PAGEDOWN, 0, VTERM_MOD_CTRL, Ext(118)},
        KeyCase{"AltDelete", VTERM_KEY_DEL, 0, VTERM_MOD_ALT, Ext(163)},
        KeyCase{"ShiftF1", static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)), 0, VTERM_MOD_SHIFT,
                Ext(84)},
        KeyCase{"CtrlF5", static_cast<VTermKey>(VTERM_KEY_FUNCTION(5)), 0, VTERM_MOD_CTRL, Ext(98)},
        KeyCase{"AltF10", static_cast<VTermKey>(VTERM_KEY_FUNCTION(10)), 0, VTERM_MOD_ALT,
                Ext(113)}),
    [](const auto& info) { return std::string(info.param.name); });

// A terminal sends the normal form of the cursor keys until it has read the
// keypad request (just after a resume, say), and some terminals always do.
TEST_F(FrontEndOnPty, TakesCursorKeysInTheirNormalAndKeypadForms) {
  Open();
  DrawText(0, 0, "keys");
  Pump();
  const std::string sent = "\x1b[A\x1bOA\x1b[B\x1bOB\x1b[C\x1b[D\x1b[H\x1bOH\x1b[F\x1bOF";
  ASSERT_EQ(write(master_, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  Deliver();
  EXPECT_EQ(Keys(), (std::vector<std::string>{Ext(72), Ext(72), Ext(80), Ext(80), Ext(77), Ext(75),
                                              Ext(71), Ext(71), Ext(79), Ext(79)}));
}

TEST_F(FrontEndOnPty, KeepsTypeAheadInOrderInTheQueue) {
  Open();
  DrawText(0, 0, "keys");
  Pump();
  vt_->Key(VTERM_KEY_DOWN);
  vt_->Char(U'2');
  vt_->Key(VTERM_KEY_ENTER);
  Deliver();
  EXPECT_EQ(Keys(), (std::vector<std::string>{Ext(80), "2", "\r"}));
}

TEST_F(FrontEndOnPty, CtrlCEndsTheProgramWithTheTerminalRestored) {
  Open();
  DrawText(0, 0, "menu");
  Pump();
  vt_->Char(U'c', VTERM_MOD_CTRL);
  pollfd p{slave_, POLLIN, 0};
  ASSERT_GT(poll(&p, 1, 2000), 0);
  try {
    fe_->Pump(m_);
    FAIL() << "Ctrl+C did not end the program";
  } catch (const pc::BreakRequest& b) {
    EXPECT_EQ(b.status, 130);
  }
  Drain();
  ExpectRestored();
}

TEST_F(FrontEndOnPty, ATerminationSignalEndsTheWaitWithTheTerminalRestored) {
  Open();
  DrawText(0, 0, "menu");
  Pump();
  raise(SIGTERM);
  try {
    fe_->Wait(m_, clock_.Now() + 10'000'000'000, false);
    FAIL() << "SIGTERM did not end the program";
  } catch (const pc::BreakRequest& b) {
    EXPECT_EQ(b.status, 128 + SIGTERM);
  }
  Drain();
  ExpectRestored();
}

TEST_F(FrontEndOnPty, ReleaseGivesTheTerminalBackAndReacquireRedraws) {
  Open();
  m_.video.Clear(0x0F);
  DrawText(5, 5, "Vellomir Drill");
  Driver(1);  // show the mouse cursor
  Pump();
  ASSERT_TRUE(vt_->alt_screen());
  ASSERT_EQ(vt_->mouse_mode(), VTERM_PROP_MOUSE_MOVE);
  fe_->Release();
  Drain();
  ExpectRestored();
  EXPECT_NE(vt_->Text(5, 5, 14), "Vellomir Drill");
  fe_->Reacquire();
  Pump();
  EXPECT_TRUE(vt_->alt_screen());
  EXPECT_EQ(vt_->mouse_mode(), VTERM_PROP_MOUSE_MOVE);
  EXPECT_EQ(vt_->Text(5, 5, 14), "Vellomir Drill");
  fe_.reset();
  Drain();
  ExpectRestored();
}

class MouseOnPty : public FrontEndOnPty, public ::testing::WithParamInterface<const char*> {};

TEST_P(MouseOnPty, FollowsThePointerAndKeepsAQuickClick) {
  Open(GetParam());
  ASSERT_TRUE(m_.mouse.installed());
  m_.video.Clear(0x0F);
  Pump();
  ASSERT_NE(vt_->mouse_mode(), VTERM_PROP_MOUSE_NONE);
  // Motion with no button: driver units of 8 a cell.
  vt_->MouseMove(12, 40);
  Deliver();
  EXPECT_EQ(m_.mouse.x(), 320);
  EXPECT_EQ(m_.mouse.y(), 96);
  EXPECT_EQ(MouseButtons(), 0);
  // Press and release in one go: the next read still sees the press.
  vt_->MouseMove(11, 35);
  vt_->MouseButton(1, true);
  vt_->MouseButton(1, false);
  Deliver();
  EXPECT_EQ(m_.mouse.x(), 35 * 8);
  EXPECT_EQ(m_.mouse.y(), 11 * 8);
  EXPECT_EQ(MouseButtons(), 1);
  EXPECT_EQ(MouseButtons(), 0);
  // Held buttons: right is 2, middle 4.
  vt_->MouseButton(3, true);
  Deliver();
  EXPECT_EQ(m_.mouse.buttons_down(), 2);
  vt_->MouseButton(3, false);
  vt_->MouseButton(2, true);
  Deliver();
  EXPECT_EQ(m_.mouse.buttons_down(), 4);
  vt_->MouseButton(2, false);
  Deliver();
  EXPECT_EQ(m_.mouse.buttons_down(), 0);
}

INSTANTIATE_TEST_SUITE_P(Terminals, MouseOnPty,
                         ::testing::Values("xterm-256color", "tmux-256color", "screen-256color"));

TEST_F(FrontEndOnPty, ShowsTheDriverCursorAsAnInvertedCell) {
  Open();
  m_.video.Clear(0x0F);
  DrawText(5, 21, "abc", 0x0F);
  Pump();
  Driver(4, 22 * 8, 5 * 8);  // to row 5, column 22
  Driver(1);                 // show
  Pump();
  EXPECT_EQ(vt_->Cell(5, 22).fg, 8);
  EXPECT_EQ(vt_->Cell(5, 22).bg, 7);
  EXPECT_EQ(vt_->Cell(5, 22).text, "b");
  EXPECT_EQ(vt_->Cell(5, 21).bg, 0);
  Driver(2);  // hide
  Pump();
  EXPECT_EQ(vt_->Cell(5, 22).fg, 15);
  EXPECT_EQ(vt_->Cell(5, 22).bg, 0);
}

TEST_F(FrontEndOnPty, ATerminalWithoutMouseGetsNoDriver) {
  Open("vt100");
  EXPECT_FALSE(m_.mouse.installed());
  EXPECT_TRUE(m_.interrupts.Get(0x33).null());
  DrawText(0, 0, "x");
  Pump();
  EXPECT_EQ(vt_->mouse_mode(), VTERM_PROP_MOUSE_NONE);
}

TEST_F(FrontEndOnPty, ShowsGraphicsCellsAsTextOrBraille) {
  Open();
  m_.video.SetMode(2);
  m_.video.DrawGlyph(0, 5, 'Q');
  m_.video.DrawGlyph(0, 6, 0xC4);  // a box-drawing line
  // A diagonal from the top left to the bottom right of cell (2, 10).
  for (int i = 0; i < 8; ++i) m_.video.SetPixel(80 + i, 16 + i, true);
  Pump();
  EXPECT_EQ(vt_->Text(0, 5, 2), "Q\u2500");
  // Dot rows 0..3 cover pixel rows 0-1, 2-3, 4-5, 6-7; dot columns 0-3, 4-7:
  // dots 1, 2 on the left (rows 0-3), 6, 8 on the right (rows 4-7).
  EXPECT_EQ(vt_->Cell(2, 10).text, pc::Utf8(0x2800 + 0x01 + 0x02 + 0x20 + 0x80));
  EXPECT_EQ(vt_->Cell(2, 9).text, " ");
  // A blink: the cell toggles with the pixels.
  for (int i = 0; i < 8; ++i) m_.video.SetPixel(80 + i, 16 + i, false);
  Pump();
  EXPECT_EQ(vt_->Cell(2, 10).text, " ");
}

TEST_F(FrontEndOnPty, DrawsGraphicsWithBlocksOnTheLinuxConsole) {
  Open("linux");
  m_.video.SetMode(2);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) m_.video.SetPixel(x, y, true);  // top half of cell (0, 0)
  }
  m_.video.DrawGlyph(0, 1, 'k');
  Pump();
  EXPECT_EQ(vt_->Text(0, 0, 2), "\u2580k");
}

}  // namespace
}  // namespace quillon::terminal
