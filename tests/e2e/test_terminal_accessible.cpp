// The real program for screen readers and braille displays (--accessible)
// in an 80 x 25 pseudo-terminal read by libvterm: the terminal's cursor on
// each screen's focus, the title as plain text, and the same files and keys
// as without the option.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "child.hpp"
#include "files.hpp"
#include "pty.hpp"
#include "scratch_package.hpp"

namespace quillon::e2e {
namespace {

using namespace quillon::test;

// The first code point of a UTF-8 cell text.
char32_t CodeOf(const std::string& s) {
  if (s.empty()) return U' ';
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  if (b(0) < 0x80) return b(0);
  if (b(0) < 0xE0 && s.size() >= 2) return ((b(0) & 0x1Fu) << 6) | (b(1) & 0x3Fu);
  if (b(0) < 0xF0 && s.size() >= 3)
    return ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
  return 0xFFFD;
}

// Braille patterns (U+2800..28FF) or the block and shade characters
// (U+2580..259F) in what the program wrote: a picture drawn in characters.
bool DrawsPictures(std::string_view bytes) {
  for (std::size_t i = 0; i + 2 < bytes.size(); ++i) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
    if (b0 == 0xE2 && b1 >= 0xA0 && b1 <= 0xA3) return true;  // braille
    if (b0 == 0xE2 && b1 == 0x96 && static_cast<unsigned char>(bytes[i + 2]) >= 0x80 &&
        static_cast<unsigned char>(bytes[i + 2]) <= 0x9F)
      return true;  // blocks and shades
  }
  return false;
}

class AccessibleOnPty : public ::testing::Test {
 protected:
  void Start(std::vector<std::string> options = {"--accessible"},
             std::vector<std::string> env = {}) {
    std::vector<std::string> args = {QuillonBinary(), "--display=terminal", "--no-sound"};
    args.insert(args.end(), options.begin(), options.end());
    PtyProcess::Options o;
    o.args = std::move(args);
    o.cwd = dir_.path();
    o.env = std::move(env);
    p_ = std::make_unique<PtyProcess>(o);
  }
  VtScreen& screen() { return p_->screen(); }

  ::testing::AssertionResult CursorAt(int row, int col, std::string_view what) {
    return p_->WaitUntil(
        [&] {
          return screen().cursor_visible() && screen().cursor_row() == row &&
                 screen().cursor_col() == col;
        },
        kDeadline,
        std::string(what) + ": the cursor shown at row " + std::to_string(row + 1) + ", column " +
            std::to_string(col + 1));
  }
  std::string Where() {
    return "cursor at row " + std::to_string(screen().cursor_row() + 1) + ", column " +
           std::to_string(screen().cursor_col() + 1) +
           (screen().cursor_visible() ? "" : " (hidden)") + "\n" + screen().Dump();
  }

  void ToMenu() {
    ASSERT_TRUE(p_->WaitForText(0, 5, "T")) << screen().Dump();
    p_->Send(" ");
    ASSERT_TRUE(p_->WaitForText(14, 29, " 6 - EXIT to DOS")) << screen().Dump();
    ASSERT_TRUE(p_->WaitForText(19, 19, "or press number to make your selection."))
        << screen().Dump();
  }

  ScratchPackage dir_;
  std::unique_ptr<PtyProcess> p_;
};

TEST_F(AccessibleOnPty, TheCursorFollowsTheBarOnTheMenu) {
  Start();
  ToMenu();
  ASSERT_TRUE(CursorAt(9, 34, "item 1")) << Where();
  for (int item = 2; item <= 6; ++item) {
    screen().Key(VTERM_KEY_DOWN);
    ASSERT_TRUE(CursorAt(8 + item, 34, "item " + std::to_string(item))) << Where();
    ASSERT_TRUE(p_->WaitIdle());  // the next key after this cycle's flush
  }
  screen().Key(VTERM_KEY_UP);
  ASSERT_TRUE(CursorAt(13, 34, "back on item 5")) << Where();
  ASSERT_TRUE(p_->WaitIdle());
  // A key that means nothing here changes nothing, and nothing is sent.
  const std::size_t before = p_->bytes_received();
  p_->Send("x");
  ASSERT_TRUE(p_->WaitIdle());
  EXPECT_EQ(p_->bytes_received(), before) << p_->received().substr(before);
  // A click off the items clears the bar: the focus goes to the hint.
  screen().MouseMove(16, 39);
  screen().MouseButton(1, true);
  screen().MouseButton(1, false);
  ASSERT_TRUE(p_->WaitIdle());
  screen().Key(VTERM_KEY_UP);
  EXPECT_TRUE(CursorAt(18, 19, "no item highlighted")) << Where();
}

TEST_F(AccessibleOnPty, TheCursorStandsOnEachPrompt) {
  std::filesystem::remove(dir_.path() / "vellomir.mod");
  Start();
  ToMenu();
  p_->Send("4");
  ASSERT_TRUE(p_->WaitForText(14, 31, " < 1 > < 2 > < 3 >")) << screen().Dump();
  EXPECT_TRUE(CursorAt(14, 34, "monitor screen")) << Where();
  p_->Send("\x1b");
  ASSERT_TRUE(CursorAt(9, 34, "menu again")) << Where();
  p_->Send("5");
  ASSERT_TRUE(p_->WaitForText(7, 14, "Select your printer type:")) << screen().Dump();
  EXPECT_TRUE(CursorAt(14, 34, "printer screen")) << Where();
  p_->Send("\x1b");
  ASSERT_TRUE(CursorAt(9, 34, "menu again")) << Where();
  p_->Send("1");
  ASSERT_TRUE(p_->WaitForText(8, 19, "Error Number:  53 ")) << screen().Dump();
  EXPECT_TRUE(CursorAt(8, 19, "error screen")) << Where();
  p_->Send("\r");
  ASSERT_TRUE(CursorAt(9, 34, "menu after the error")) << Where();
  p_->Send("2");  // the demo is the floppy edition
  ASSERT_TRUE(p_->WaitForText(13, 19, "Press RETURN when ready.")) << screen().Dump();
  EXPECT_TRUE(CursorAt(13, 19, "second-disk screen")) << Where();
  // Steady: the cursor is never switched to its blinking form.
  EXPECT_EQ(p_->received().find("\x1b[?12h"), std::string::npos);
  EXPECT_EQ(p_->received().find("\x1b[?12;25h"), std::string::npos);
}

// Every look at the title: no picture characters went out, each typed row
// holds nothing but text, and the cursor stands on the last letter typed of
// its row (nothing shown right of it).
::testing::AssertionResult TitleReadsAsText(PtyProcess& p) {
  VtScreen& s = p.screen();
  if (DrawsPictures(p.received())) return ::testing::AssertionFailure() << "braille or blocks sent";
  // The typed lines, the product title and the logo's lettering.
  for (const int r : {0, 1, 2, 6, 9, 10, 19, 20}) {
    for (int c = 0; c < 80; ++c) {
      const char32_t ch = CodeOf(s.Cell(r, c).text);
      const bool line_drawing = ch >= 0x2500 && ch <= 0x257F;
      if (ch >= 0x7F && !line_drawing)
        return ::testing::AssertionFailure()
               << "U+" << std::hex << static_cast<unsigned>(ch) << " at row " << std::dec << r + 1
               << ", column " << c + 1;
    }
  }
  if (s.cursor_visible()) {
    const int row = s.cursor_row(), col = s.cursor_col();
    const std::string rest = s.Text(row, col + 1, 79 - col);
    if (rest.find_first_not_of(' ') != std::string::npos && s.Text(0, 0, 1) != "\u2554")
      return ::testing::AssertionFailure() << "text right of the cursor at row " << row + 1
                                           << ", column " << col + 1 << ": " << rest;
  }
  return ::testing::AssertionSuccess();
}

TEST_F(AccessibleOnPty, TheTitleIsWrittenAsItsText) {
  Start();
  bool ok = true;
  std::string failure;
  const auto look = [&](bool done) {
    if (ok) {
      const ::testing::AssertionResult r = TitleReadsAsText(*p_);
      if (!r) ok = false, failure = r.message();
    }
    return !ok || done;
  };
  // Line 3 typed, the title and the logo's lettering shown: the cursor stays
  // on line 3's last letter while the logo blinks.
  ASSERT_TRUE(p_->WaitUntil(
      [&] {
        return look(screen().Text(2, 5, 63) ==
                        "presents a training system for advanced cardiac life support..." &&
                    screen().Text(6, 36, 8) == "Quillon!" &&
                    screen().Text(10, 33, 15) == "S o f t w a r e" && screen().cursor_visible() &&
                    screen().cursor_row() == 2 && screen().cursor_col() == 67);
      },
      kDeadline, "line 3, the title and the logo's lettering, the cursor on line 3's end"))
      << Where();
  ASSERT_TRUE(ok) << failure << "\n" << Where();
  EXPECT_EQ(screen().Text(0, 5, 19), "Tinkerwell Software");
  EXPECT_EQ(screen().Text(9, 33, 11), " Tinkerwell");
  // On to the menu, looking all the way.
  ASSERT_TRUE(p_->WaitUntil([&] { return look(screen().Text(14, 29, 16) == " 6 - EXIT to DOS"); },
                            kDeadline, "the menu after the whole title"))
      << Where();
  EXPECT_TRUE(ok) << failure << "\n" << Where();
  EXPECT_TRUE(CursorAt(9, 34, "menu item 1")) << Where();
}

TEST_F(AccessibleOnPty, TheOptionComesFromTheEnvironmentToo) {
  struct Case {
    std::vector<std::string> options, env;
    bool on;
  };
  for (const Case& c :
       {Case{{}, {"QUILLON_ACCESSIBLE=1"}, true}, Case{{}, {"QUILLON_ACCESSIBLE=0"}, false},
        Case{{}, {"QUILLON_ACCESSIBLE="}, false}, Case{{}, {}, false},
        Case{{"--accessible"}, {"QUILLON_ACCESSIBLE=0"}, true}}) {
    SCOPED_TRACE(c.env.empty() ? "no QUILLON_ACCESSIBLE" : c.env[0]);
    Start(c.options, c.env);
    ToMenu();
    // Without it the cursor stays where the program left it: after "EXIT to
    // DOS".
    if (c.on) {
      EXPECT_TRUE(CursorAt(9, 34, "on item 1")) << Where();
    } else {
      EXPECT_TRUE(CursorAt(14, 45, "after the last item")) << Where();
    }
    p_.reset();
  }
}

// The same keys give the same screens and the same DISK.INF with the option
// as without it.
TEST(AccessibleAndDefault, SameKeysSameScreensSameFiles) {
  struct Run {
    std::string disk_inf, harddisk_inf;
    std::vector<std::string> screens;
  };
  const auto run = [](bool accessible) {
    ScratchPackage dir;
    std::vector<std::string> args = {QuillonBinary(), "--display=terminal", "--no-sound"};
    if (accessible) args.emplace_back("--accessible");
    PtyProcess::Options o;
    o.args = args;
    o.cwd = dir.path();
    PtyProcess p(o);
    Run r;
    // Each key, then what its screen shows once it is drawn.
    struct Step {
      const char* keys;
      int row, col;
      const char* text;
    };
    EXPECT_TRUE(p.WaitForText(0, 5, "T")) << p.Describe();
    // Monitor 2, printer 3, the monitor screen asked again after 3 and left
    // with ESC.
    for (const Step& step :
         {Step{" ", 14, 29, " 6 - EXIT to DOS"}, Step{"4", 7, 14, "Please select a monitor type."},
          Step{"2", 6, 4, "Monitor: EGA/VGA"}, Step{"5", 7, 14, "Select your printer type:"},
          Step{"3", 7, 4, "Printer: Text (ASCII) Laser"},
          Step{"4", 7, 14, "Please select a monitor type."},
          Step{"3", 14, 31, " < 1 > < 2 > < 3 >"},
          Step{"\x1b", 19, 19, "or press number to make your selection."}}) {
      p.Send(step.keys);
      EXPECT_TRUE(p.WaitForText(step.row, step.col, step.text)) << p.Describe();
      EXPECT_TRUE(p.WaitIdle());
      r.screens.push_back(p.screen().Dump());
    }
    p.screen().Key(VTERM_KEY_DOWN);
    EXPECT_TRUE(p.WaitIdle());
    r.screens.push_back(p.screen().Dump());
    p.Send("6");
    EXPECT_EQ(p.WaitForExit(), 0) << p.Describe();
    r.disk_inf = ReadFile(dir.path() / "DISK.INF");
    r.harddisk_inf = ReadFile(dir.path() / "HARDDISK.INF");
    return r;
  };
  const Run plain = run(false);
  const Run accessible = run(true);
  EXPECT_EQ(accessible.disk_inf, plain.disk_inf);
  EXPECT_EQ(accessible.harddisk_inf, plain.harddisk_inf);
  EXPECT_NE(plain.disk_inf.find("\r\n 1 \r\n 2 \r\n"), std::string::npos) << plain.disk_inf;
  ASSERT_EQ(accessible.screens.size(), plain.screens.size());
  for (std::size_t i = 0; i < plain.screens.size(); ++i)
    EXPECT_EQ(accessible.screens[i], plain.screens[i]) << "screen " << i;
}

}  // namespace
}  // namespace quillon::e2e
