// The main menu screen, its highlight bar and the navigation by keys and
// clicks.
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
#include "screens/screen_frames.hpp"
#include "test_screen_rows.hpp"

namespace quillon::test {
namespace {

// Checks the menu's picture cell by cell and its navigation through the state it leaves in
// MenuSelection, MenuDone and BarMoved. FreshMenu builds the expected text, and the highlight bar
// is checked separately as attributes. MenuNavigate is run on its own for the keys and clicks,
// while MainMenuPass also draws the menu and reports the choice. RunUntilIdle gives true when the
// program is left waiting for input and false when the function returned.
constexpr const char* kHint1 = "Use arrow keys to move bar then press ENTER,";
constexpr const char* kHint2 = "or press number to make your selection.";

// Only the two status texts vary. Each number prefix fills columns 30 to 34, so the labels start
// at column 35, with item n on row 9 + n.
ExpectedScreen FreshMenu(const char* monitor, const char* printer) {
  ExpectedScreen s = ExpectedScreen::Frame(true);
  s.Put(7, 5, std::string("Monitor: ") + monitor);
  s.Put(8, 5, std::string("Printer: ") + printer);
  s.Put(10, 30, " 1 - Vellomir Drill");
  s.Put(11, 30, " 2 - Tessaly Tracings");
  s.Put(12, 30, " 3 - Orbanth Guides");
  s.Put(13, 30, " 4 - Change Monitor Type");
  s.Put(14, 30, " 5 - Change Printer Type");
  s.Put(15, 30, " 6 - EXIT to DOS");
  s.Put(19, 20, kHint1);
  s.Put(20, 20, kHint2);
  return s;
}

TEST(MainMenu, FreshStartShowsTheWholeMenuCellForCell) {
  // Title, configuration, then the menu waiting for its first key.
  Harness h;
  // Codes 0 and 0 select the texts "CGA/hercules" and "ASCII Text" expected below.
  h.dir.Write("DISK.INF", "QUILLON\r\nabc\r\n 0 \r\n 0 \r\n");
  ASSERT_TRUE(h.RunUntilIdle([&] { RunMainFlow(h.p); }));

  FreshMenu("CGA/hercules", "ASCII Text").ExpectRows(h, 1, 25);
  // Only the label of item 1 ("Vellomir Drill", columns 35 to 48) is in the bar.
  ExpectAttributes(h, 1, 25,
                   [](int r, int c) { return r == 10 && c >= 35 && c <= 48 ? 0x70 : 0x0F; });
  EXPECT_TRUE(h.machine.mouse.cursor_visible());
  EXPECT_EQ(h.machine.mouse.y() / 8 + 1, 6);
  EXPECT_EQ(h.machine.mouse.x() / 8 + 1, 22);
}

TEST(MainMenu, StatusLinesFollowTheCodes) {
  struct Case {
    std::int16_t monitor, printer;
    const char* monitor_text;
    const char* printer_text;
  };
  // Of the monitor codes tried, 0 alone means CGA/hercules; 5 and even -1 count as EGA/VGA.
  // Printer codes outside 0 to 2 leave the text empty.
  for (const Case c :
       {Case{0, 0, "CGA/hercules", "ASCII Text"}, Case{1, 1, "EGA/VGA", "Postscript Laser"},
        Case{5, 2, "EGA/VGA", "Text (ASCII) Laser"}, Case{-1, 3, "EGA/VGA", ""},
        Case{0, -1, "CGA/hercules", ""}}) {
    Harness h;
    InitStartupState(h.p);
    h.p.config.MonitorCode = c.monitor;
    h.p.config.PrinterCode = c.printer;
    // The script is empty, so the pass draws the menu and then stays waiting for a key.
    ASSERT_TRUE(h.RunUntilIdle([&] { MainMenuPass(h.p); }));
    const ExpectedScreen want = FreshMenu(c.monitor_text, c.printer_text);
    EXPECT_EQ(h.Row(7), want.rows[7]) << c.monitor;
    EXPECT_EQ(h.Row(8), want.rows[8]) << c.printer;
  }
}

TEST(MainMenu, BarCoversTheSelectedLabelAlone) {
  Harness h;
  InitStartupState(h.p);
  DrawMenuFrame(h.p);
  // The test sets labels 1 to 3 itself; the lengths below expect labels 4 to 6 to be there
  // already.
  h.p.menu.MenuItems[1] = "Vellomir Drill";
  h.p.menu.MenuItems[2] = "Tessaly Tracings";
  h.p.menu.MenuItems[3] = "Orbanth Guides";
  // Entry 0 is a filler that lets the item number be the index.
  const int label_length[7] = {0, 14, 16, 14, 19, 19, 11};
  // Selection 0 is tried too: no row may then show the bar.
  for (int selection = 0; selection <= 6; ++selection) {
    SCOPED_TRACE(selection);
    h.p.menu.MenuSelection = static_cast<std::int16_t>(selection);
    DrawMenuItems(h.p);
    ExpectAttributes(h, 10, 15, [&](int r, int c) {
      // Row 10 is item 1. With selection 3 the bar is on row 12, from column 35 to 35 + 14 - 1 =
      // 48.
      const int n = r - 9;
      return n == selection && c >= 35 && c < 35 + label_length[n] ? 0x70 : 0x0F;
    });
  }
  // The colours stay as the last row left them.
  EXPECT_EQ(h.rt.foreground(), 0);
  // The last pass selected item 6, which is also the last row drawn, so the bar's colours remain.
  // The background reads back as 15 although the attribute 0x70 holds 7.
  EXPECT_EQ(h.rt.background(), 15);
}

TEST(MainMenu, ConfirmingNoItemRunsNothingAndShowsAnEmptyLabel) {
  // Row 9 is just above the items, so the click clears the selection and ENTER then confirms item
  // 0.
  Harness h("click 9 40\nkey ENTER");
  InitStartupState(h.p);
  ASSERT_FALSE(h.RunUntilIdle([&] { MainMenuPass(h.p); }));

  ExpectedScreen want = FreshMenu("CGA/hercules", "ASCII Text");
  // With an empty label the message has 34 characters and the hint under it 44, so the hint's last
  // 10 stay on the row.
  want.Put(19, 20, "SELECTION:  has been chosen.      ");
  // Forty blanks cover all 39 characters of the second hint.
  want.Put(20, 20, std::string(40, ' '));
  want.ExpectRows(h);
  ExpectAllAttributes(h, 1, 23, 0x0F);
  EXPECT_EQ(h.p.menu.MenuSelection, 0);
  EXPECT_EQ(h.p.menu.MenuDone, 0);
}

// One row of the navigation table: start is the selection before the call, and selection, done and
// moved are the values expected in MenuSelection, MenuDone and BarMoved after it.
struct NavigationCase {
  const char* name;
  int start;
  const char* script;
  int selection;
  int done;
  int moved;
};

TEST(MenuNavigate, KeysAndClicks) {
  // A cursor key sets moved even where the bar cannot go further: DOWN at 6 gives 6 with moved 1.
  // Digits, ENTER and clicks on an item set done instead. Clicks count from column 31 to 59, and
  // one that is ignored needs a following ENTER to end the call. Capital P and H have the codes 80
  // and 72, which are also the scan codes of DOWN and UP.
  const NavigationCase cases[] = {
      {"down", 1, "key DOWN", 2, 0, 1},
      {"down at the bottom does not wrap", 6, "key DOWN", 6, 0, 1},
      {"up", 3, "key UP", 2, 0, 1},
      {"up at the top does not wrap", 1, "key UP", 1, 0, 1},
      {"up from no item", 0, "key UP", 0, 0, 1},
      {"down from no item", 0, "key DOWN", 1, 0, 1},
      {"capital P moves down", 2, "key P", 3, 0, 1},
      {"capital H moves up", 2, "key H", 1, 0, 1},
      {"other keys do nothing", 2,
       "key p\nkey h\nkey ESC\nkey 7\nkey 0\nkey LEFT\nkey F1\nkey ENTER", 2, 1, 0},
      {"enter", 4, "key ENTER", 4, 1, 0},
      {"enter with no item", 0, "key ENTER", 0, 1, 0},
      {"digit", 1, "key 5", 5, 1, 0},
      {"digit 6", 2, "key 6", 6, 1, 0},
      {"Alt+N is item 1", 4, "key ALT+N", 1, 1, 0},
      {"Alt+M is item 2", 4, "key ALT+M", 2, 1, 0},
      {"click on item 3 at column 31", 1, "click 12 31", 3, 1, 0},
      {"click on item 6 at column 59", 1, "click 15 59", 6, 1, 0},
      {"click at column 30 is ignored", 2, "click 12 30\nkey ENTER", 2, 1, 0},
      {"click at column 60 is ignored", 2, "click 12 60\nkey ENTER", 2, 1, 0},
      {"click above the items clears the selection", 2, "click 9 40\nkey ENTER", 0, 1, 0},
      {"click below the items, then down", 2, "click 16 40\nkey DOWN", 1, 0, 1},
      {"right click is ESC", 2, "click 12 40 right\nkey ENTER", 2, 1, 0},
      {"middle click does nothing", 2, "click 12 40 middle\nkey ENTER", 2, 1, 0},
      // The right button alone re-centres the pointer onto item 4's row;
      // both buttons together must not count as a left click there. While
      // a button is held the menu never idles, so the changes are timed.
      {"both buttons do nothing", 2,
       "cell 12 40\npress right\n+0.5 press left\n+0.5 release left\n+0.5 release right\n"
       "key ENTER",
       2, 1, 0},
  };
  for (const NavigationCase& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(c.script);
    InitStartupState(h.p);
    // Puts the pointer at a known place, row 6 and column 22, which is outside the clickable
    // columns.
    MouseSetup(h.p);
    h.p.menu.MenuSelection = static_cast<std::int16_t>(c.start);
    ASSERT_FALSE(h.RunUntilIdle([&] { MenuNavigate(h.p); }));
    EXPECT_EQ(h.p.menu.MenuSelection, c.selection);
    EXPECT_EQ(h.p.menu.MenuDone, c.done);
    EXPECT_EQ(h.p.menu.BarMoved, c.moved);
    // The pointer must be hidden again on return, also when the keyboard alone was used.
    EXPECT_FALSE(h.machine.mouse.cursor_visible());
  }
}

TEST(MenuNavigate, RightClickRecentresThePointer) {
  Harness h("click 20 70 right\nkey ENTER");
  InitStartupState(h.p);
  MouseSetup(h.p);
  h.p.menu.MenuSelection = 1;
  ASSERT_FALSE(h.RunUntilIdle([&] { MenuNavigate(h.p); }));
  // Pixel 320, 100 is column 41, row 13 (320 / 8 + 1 and 100 / 8 + 1), which is the row of item 4.
  EXPECT_EQ(h.machine.mouse.x(), 320);
  EXPECT_EQ(h.machine.mouse.y(), 100);
}

TEST(MenuNavigate, EveryCycleFlushesTypeAhead) {
  // The second cursor-down already waits when the next cycle begins.
  Harness h("key DOWN\n+0 key DOWN");
  InitStartupState(h.p);
  h.p.menu.MenuSelection = 1;
  // The first call takes one cursor-down and moves from 1 to 2. The second call drops the one
  // already waiting and finds nothing more to read, so the run ends idle with the selection at 2
  // and not 3.
  EXPECT_TRUE(h.RunUntilIdle([&] {
    MenuNavigate(h.p);
    EXPECT_EQ(h.p.menu.MenuSelection, 2);
    MenuNavigate(h.p);
  }));
  EXPECT_EQ(h.p.menu.MenuSelection, 2);
}

TEST(MenuNavigate, AnyButtonPausesAboutAThirdOfASecond) {
  struct Case {
    const char* script;
    // The timer runs at about 18.2 ticks a second, so 0.3 s is 5.46 and counts as 5.
    std::int64_t ticks;
  };
  // 0.3 s is 5 ticks; a held button is seen again every 5 ticks until it
  // is let go at 1 s (tick 18), so the fourth pause ends at tick 20.
  for (const Case c :
       {Case{"key ENTER", 0}, Case{"click 5 5\nkey ENTER", 5},
        Case{"click 5 5 right\nkey ENTER", 5}, Case{"click 5 5 middle\nkey ENTER", 5},
        Case{"press left\n@1 release left\nkey ENTER", 20}}) {
    SCOPED_TRACE(c.script);
    Harness h(c.script);
    InitStartupState(h.p);
    MouseSetup(h.p);
    h.p.menu.MenuSelection = 1;
    ASSERT_FALSE(h.RunUntilIdle([&] { MenuNavigate(h.p); }));
    EXPECT_EQ(h.Ticks(), c.ticks);
    // None of these clicks is within the item columns, so the pause is their only effect.
    EXPECT_EQ(h.p.menu.MenuSelection, 1);
  }
}

TEST(FlushKeyboard, DropsEverythingWaiting) {
  Harness h;
  h.machine.keyboard.PushChar('a');
  // An extended key has a scan code and no character; the flush must remove it as well, and go on
  // to the key behind it.
  h.machine.keyboard.PushExtended(80);
  h.machine.keyboard.PushChar('\r');
  FlushKeyboard(h.p);
  EXPECT_TRUE(h.machine.keyboard.empty());
}

}  // namespace
}  // namespace quillon::test
