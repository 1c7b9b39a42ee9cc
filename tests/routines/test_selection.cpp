// The number-choice prompt and the monitor and printer selection screens.
#include <gtest/gtest.h>

#include "config/choice_state.hpp"
#include "config/config.hpp"
#include "harness.hpp"
#include "menu/menu.hpp"
#include "menu/menu_state.hpp"
#include "screens/config_files.hpp"
#include "screens/end_program.hpp"
#include "screens/key_wait.hpp"
#include "screens/keyboard.hpp"
#include "screens/mouse_interface.hpp"
#include "test_screen_rows.hpp"

namespace quillon::test {
namespace {

// Feeds scripted keys and clicks to the number prompt and the two selection screens, then looks at
// the screen rows, the codes in memory and the files on disk. PromptRun calls the prompt alone,
// SelectionTest calls one screen, and the scenarios reach the monitor screen from the main menu.
// RunUntilIdle gives true when the program still waits for input, so the two Run helpers negate it
// to mean that the call returned.
constexpr const char* kButtonRow = " < 1 > < 2 > < 3 >";

struct PromptRun {
  explicit PromptRun(const char* script) : h(script) {
    InitStartupState(h.p);
    MouseSetup(h.p);
    // The prompt takes its place from here. The button row is 18 characters long, so from column
    // 32 it ends in column 49, six columns to a button.
    h.p.choice.ChoiceRow = 15;
    h.p.choice.ChoiceColumn = 32;
  }
  // True when the prompt returned; false when it still waits.
  bool Run() {
    return !h.RunUntilIdle([&] { ChooseNumber(h.p); });
  }
  Harness h;
};

TEST(ChooseNumber, TypedChoicesAreEchoedOverTheButtons) {
  struct Case {
    const char* script;
    std::string result;
  };
  for (const Case& c :
       {Case{"key 2", "2"}, Case{"key 1", "1"}, Case{"key 3", "3"}, Case{"key ESC", "\x1B"},
        Case{"key 4\nkey a\nkey ENTER\nkey DOWN\nkey SPACE\nkey 0\nkey 2", "2"}}) {
    SCOPED_TRACE(c.script);
    PromptRun run(c.script);
    ASSERT_TRUE(run.Run());
    EXPECT_EQ(run.h.p.keys.KeyString, c.result);
    // One character of answer and 25 blanks fill columns 32 to 57, more than the 18 button
    // columns, so no part of a button may remain.
    EXPECT_EQ(run.h.Text(15, 32, 26), c.result + std::string(24, ' ') + ' ');
    EXPECT_FALSE(run.h.machine.mouse.cursor_visible());
  }
}

TEST(ChooseNumber, IgnoredKeysLeaveTheButtonsWaiting) {
  PromptRun run("key 4\nkey a\nkey ENTER\nkey UP\nkey 9");
  run.h.rt.Locate(15, 15);
  run.h.rt.Print("Press a number:");
  ASSERT_FALSE(run.Run());
  ExpectedScreen want;
  want.Put(15, 15, "Press a number:");
  want.Put(15, 32, kButtonRow);
  EXPECT_EQ(run.h.Row(15), want.rows[15]);
  EXPECT_TRUE(run.h.machine.mouse.cursor_visible());
}

TEST(ChooseNumber, ClickZonesOnTheButtonRow) {
  struct Case {
    int row, col;
    const char* button;
    const char* result;  // nullptr: ignored, the prompt waits on
  };
  // Buttons 1, 2 and 3 answer to columns 32 to 37, 38 to 43 and 44 to 49, blanks included, on row
  // 15 only. The cases sit on both ends of these zones and one step outside them. The right button
  // means ESC away from the buttons and on button 3 alike.
  const Case cases[] = {
      {15, 32, "left", "1"},       {15, 35, "left", "1"},     {15, 37, "left", "1"},
      {15, 38, "left", "2"},       {15, 43, "left", "2"},     {15, 44, "left", "3"},
      {15, 49, "left", "3"},       {15, 50, "left", nullptr}, {15, 31, "left", nullptr},
      {15, 26, "left", nullptr},   {14, 35, "left", nullptr}, {16, 35, "left", nullptr},
      {15, 35, "middle", nullptr}, {3, 70, "right", "\x1B"},  {15, 44, "right", "\x1B"},
  };
  for (const Case& c : cases) {
    const std::string script =
        "click " + std::to_string(c.row) + " " + std::to_string(c.col) + " " + c.button;
    SCOPED_TRACE(script);
    PromptRun run(script.c_str());
    const bool returned = run.Run();
    EXPECT_EQ(returned, c.result != nullptr);
    if (c.result) {
      EXPECT_EQ(run.h.p.keys.KeyString, c.result);
    }
    // Every pass with a button down ends with the 0.3 s pause (5 ticks).
    EXPECT_EQ(run.h.Ticks(), 5);
  }
}

TEST(ChooseNumber, AClickAndAKeyInOnePass) {
  struct Case {
    const char* name;
    int mask;
    int row, col;
    std::string result;
  };
  // The mask counts as a whole: 1 is left, 2 is right, and 3 acts as neither, so with both buttons
  // down the waiting 2 is the answer.
  for (const Case& c : {Case{"right button wins over the key", 2, 5, 5, "\x1B"},
                        Case{"left on the buttons wins", 1, 15, 44, "3"},
                        Case{"left elsewhere keeps the key", 1, 14, 44, "2"},
                        Case{"both buttons keep the key", 3, 15, 44, "2"}}) {
    SCOPED_TRACE(c.name);
    PromptRun run("");
    // Key and button are set before the prompt starts, so that its first pass finds both.
    run.h.machine.keyboard.PushChar('2');
    // Mouse positions are in pixels from 0, eight to a cell: row 15, column 44 becomes x 344, y
    // 112.
    run.h.machine.mouse.MoveTo((c.col - 1) * 8, (c.row - 1) * 8);
    run.h.machine.mouse.Press(c.mask);
    ASSERT_TRUE(run.Run());
    EXPECT_EQ(run.h.p.keys.KeyString, c.result);
  }
}

// --- Selection screens

ExpectedScreen MonitorScreen() {
  ExpectedScreen s = ExpectedScreen::Frame(false);
  s.Put(8, 15, "Please select a monitor type.");
  s.Put(10, 15, "Note nothing will change until you get into the learning");
  s.Put(11, 15, "programs themselves.");
  s.Put(13, 15, "1.  Hercules or CGA         2.  EGA or VGA");
  s.Put(15, 15, "Press a number:");
  s.Put(15, 32, kButtonRow);
  return s;
}

ExpectedScreen PrinterScreen() {
  ExpectedScreen s = ExpectedScreen::Frame(false);
  s.Put(8, 15, "Select your printer type:");
  s.Put(11, 15, "1. Standard ASCII      2. PostScript Laser      3. ASCII Laser");
  s.Put(15, 15, "Press a number:");
  s.Put(15, 32, kButtonRow);
  return s;
}

// The lines are the label, a text that saving keeps, the monitor code and the printer code. With
// QUILLON 5 as the label a save also writes HARDDISK.INF, there under the label QUILLON.
constexpr const char* kFloppyDiskInf = "QUILLON 5\r\nabc\r\n 1 \r\n 2 \r\n";

struct SelectionTest : ::testing::Test {
  Harness h;
  void SetUp() override {
    InitStartupState(h.p);
    h.rt.Color(15, 0);
  }
  // The harness lives for the whole test, so memory and files carry over from one call to the
  // next, and a loop must set again what its cases depend on.
  bool Run(void (*screen)(Program&), const char* script) {
    h.Script(script);
    return !h.RunUntilIdle([&] { screen(h.p); });
  }
};

TEST_F(SelectionTest, ScreensAreDrawnInTheDialogFrame) {
  ASSERT_FALSE(Run(SelectMonitor, ""));
  MonitorScreen().ExpectRows(h, 1, 25);
  ExpectAllAttributes(h, 1, 25, 0x0F);
  ASSERT_FALSE(Run(SelectPrinter, ""));
  PrinterScreen().ExpectRows(h, 1, 25);
}

TEST_F(SelectionTest, MonitorCodesAreStoredAndSaved) {
  struct Case {
    const char* script;
    std::int16_t code;
    const char* line3;
  };
  // The stored code is the button number less one, so key 2 gives 1. Column 40 lies on button 2,
  // and in the last case 3 is refused before 1 is taken.
  for (const Case& c : {Case{"key 2", 1, " 1 "}, Case{"key 1", 0, " 0 "},
                        Case{"click 15 40", 1, " 1 "}, Case{"key 3\nkey 1", 0, " 0 "}}) {
    SCOPED_TRACE(c.script);
    h.dir.Write("DISK.INF", "QUILLON\r\nabc\r\n 7 \r\n 2 \r\n");
    h.p.config.MonitorCode = 7;
    h.p.config.PrinterCode = 2;
    ASSERT_TRUE(Run(SelectMonitor, c.script));
    EXPECT_EQ(h.p.config.MonitorCode, c.code);
    EXPECT_EQ(h.dir.Read("DISK.INF"), std::string("QUILLON\r\nabc\r\n") + c.line3 + "\r\n 2 \r\n");
    EXPECT_FALSE(h.dir.Exists("HARDDISK.INF"));
  }
}

TEST_F(SelectionTest, ThreeIsNotAMonitorTypeAndThePromptIsAskedAgain) {
  h.dir.Write("DISK.INF", kFloppyDiskInf);
  ASSERT_FALSE(Run(SelectMonitor, "key 3"));
  // An accepted 3 would leave its echo in place of the buttons, so the full button row shows that
  // the prompt has started afresh.
  MonitorScreen().ExpectRows(h, 1, 25);
  EXPECT_EQ(h.dir.Read("DISK.INF"), kFloppyDiskInf);
  EXPECT_EQ(h.p.config.MonitorCode, 0);
  ASSERT_FALSE(Run(SelectMonitor, "click 15 44"));
  MonitorScreen().ExpectRows(h, 15, 15);
}

TEST_F(SelectionTest, PrinterCodesAreStoredAndSavedWithTheHardDiskFile) {
  struct Case {
    const char* script;
    std::int16_t code;
  };
  for (const Case& c : {Case{"key 1", 0}, Case{"key 2", 1}, Case{"key 3", 2},
                        Case{"click 15 41", 1}, Case{"click 15 32", 0}}) {
    SCOPED_TRACE(c.script);
    h.dir.Write("DISK.INF", kFloppyDiskInf);
    h.dir.Write("HARDDISK.INF", "stale");
    ASSERT_TRUE(Run(SelectPrinter, c.script));
    EXPECT_EQ(h.p.config.PrinterCode, c.code);
    const std::string code_line = " " + std::to_string(c.code) + " \r\n";
    // The file came in with monitor code 1 but goes out with 0: a save writes both codes from
    // memory and keeps only the first two lines of the file.
    EXPECT_EQ(h.dir.Read("DISK.INF"), "QUILLON 5\r\nabc\r\n 0 \r\n" + code_line);
    EXPECT_EQ(h.dir.Read("HARDDISK.INF"), "QUILLON\r\nabc\r\n 0 \r\n" + code_line);
  }
}

TEST_F(SelectionTest, EscapeOrTheRightButtonBacksOutWithoutTouchingFiles) {
  // No DISK.INF: reading it would be error 53, writing it would create it.
  for (void (*screen)(Program&) : {SelectMonitor, SelectPrinter}) {
    for (const char* script : {"key ESC", "click 20 70 right"}) {
      SCOPED_TRACE(script);
      h.p.config.MonitorCode = 1;
      h.p.config.PrinterCode = 2;
      ASSERT_TRUE(Run(screen, script));
      EXPECT_EQ(h.p.config.MonitorCode, 1);
      EXPECT_EQ(h.p.config.PrinterCode, 2);
      EXPECT_FALSE(h.dir.Exists("DISK.INF"));
      EXPECT_FALSE(h.dir.Exists("HARDDISK.INF"));
    }
  }
}

TEST_F(SelectionTest, SavingWithoutDiskInfKeepsTheNewCodeInMemory) {
  h.Script("key 2");
  try {
    SelectMonitor(h.p);
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), 53);
  }
  // The code is stored before the save is tried, so error 53 leaves the new code 1 in memory.
  EXPECT_EQ(h.p.config.MonitorCode, 1);
  EXPECT_FALSE(h.dir.Exists("DISK.INF"));
}

// --- Through the menu

TEST(SelectionScenario, MonitorItemOnTheFloppyEditionRewritesBothFiles) {
  // The menu takes the 4 and opens the monitor screen, whose prompt takes the 2.
  Harness h("key 4\nkey 2");
  InitStartupState(h.p);
  h.dir.Write("DISK.INF", kFloppyDiskInf);
  LoadConfig(h.p);
  h.p.config.MonitorCode = 0;  // the menu shows what is in memory until saved
  // Here true is the wanted result: after the save the program is back in the menu, waiting for a
  // key.
  ASSERT_TRUE(h.RunUntilIdle([&] { MainMenu(h.p); }));

  EXPECT_EQ(h.dir.Read("DISK.INF"), "QUILLON 5\r\nabc\r\n 1 \r\n 2 \r\n");
  EXPECT_EQ(h.dir.Read("HARDDISK.INF"), "QUILLON\r\nabc\r\n 1 \r\n 2 \r\n");
  // A fresh pass: the new monitor text and item 1 highlighted.
  EXPECT_EQ(h.Text(7, 5, 17), "Monitor: EGA/VGA ");
  EXPECT_EQ(h.Text(8, 5, 27), "Printer: Text (ASCII) Laser");
  EXPECT_EQ(h.p.menu.MenuSelection, 1);
  EXPECT_EQ(h.Attr(10, 35), 0x70);
  EXPECT_EQ(h.Attr(13, 35), 0x0F);
}

TEST(SelectionScenario, EscapeOnTheMonitorScreenReadsAndWritesNothing) {
  Harness h("key 4\nkey ESC");
  InitStartupState(h.p);
  h.dir.Write("DISK.INF", kFloppyDiskInf);
  LoadConfig(h.p);
  // Were the file read again, this label would come back into the record.
  h.dir.Write("DISK.INF", "changed\r\nxyz\r\n 0 \r\n 0 \r\n");
  ASSERT_TRUE(h.RunUntilIdle([&] { MainMenu(h.p); }));

  EXPECT_EQ(h.dir.Read("DISK.INF"), "changed\r\nxyz\r\n 0 \r\n 0 \r\n");
  EXPECT_FALSE(h.dir.Exists("HARDDISK.INF"));
  EXPECT_EQ(h.p.config.DiskLabel, "QUILLON 5");
  // The changed file holds monitor code 0, so EGA/VGA can only come from the code loaded at the
  // start.
  EXPECT_EQ(h.Text(7, 5, 16), "Monitor: EGA/VGA");
}

}  // namespace
}  // namespace quillon::test
