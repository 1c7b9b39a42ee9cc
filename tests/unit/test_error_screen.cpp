// The error screen: its texts, its wait for one key, the closing of file
// number 2, and the return to a fresh menu however many errors come.
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "harness.hpp"
#include "menu/menu.hpp"
#include "shell/error_screen.hpp"
#include "shell/main_flow.hpp"
#include "test_screen_rows.hpp"

namespace quillon::test {
namespace {

ExpectedScreen ErrorReport(const std::string& number_text, const std::string& message) {
  ExpectedScreen s = ExpectedScreen::Frame(true);
  s.Put(9, 20, "Error Number: " + number_text);
  s.Put(11, 29, message);
  s.Put(15, 20, "Please correct the problem.  The disk must remain");
  s.Put(16, 20, "in the drive (and must not be copy-protected) during");
  s.Put(17, 20, "the installation process.");
  s.Put(19, 20, "Press RETURN to go on:");
  return s;
}

TEST(ErrorMessage, TableTextsAndNumbersWithoutText) {
  struct Case {
    int number;
    const char* text;
  };
  for (const Case c : {Case{6, "   TEXT FILE TOO LONG!   "}, Case{61, "      DISK is FULL!      "},
                       Case{67, " TOO MANY Files on Disk! "}, Case{64, "   Invalid FILE NAME!    "},
                       Case{53, "  Needed FILE not Found! "}, Case{71, "   DISK is NOT Ready!    "},
                       Case{70, "Disk is WRITE-PROTECTED! "}, Case{72, "  Possible DISK DAMAGE!  "},
                       Case{57, "  DEVICE - Check System"}, Case{24, "  DEVICE - Check System"},
                       Case{25, "  DEVICE - Check System"}, Case{62, ""}, Case{75, ""}, Case{5, ""},
                       Case{76, ""}, Case{0, ""}, Case{-53, ""}}) {
    EXPECT_EQ(std::string(ErrorMessage(c.number)), c.text) << c.number;
  }
}

TEST(ErrorScreen, ShowsTheReportAndWaitsAtColumn42) {
  struct Case {
    int number;
    const char* number_text;
  };
  for (const Case c : {Case{53, " 53 "}, Case{6, " 6 "}, Case{62, " 62 "}, Case{24, " 24 "},
                       Case{70, " 70 "}}) {
    SCOPED_TRACE(c.number);
    Harness h;
    InitStartupState(h.p);
    h.rt.Color(0, 15);
    ASSERT_TRUE(h.RunUntilIdle([&] { ErrorScreen(h.p, c.number); }));
    ErrorReport(c.number_text, ErrorMessage(c.number)).ExpectRows(h, 1, 25);
    ExpectAllAttributes(h, 1, 25, 0x0F);
    EXPECT_EQ(h.p.ErrorCode, c.number);
    EXPECT_EQ(h.machine.video.cursor_row() + 1, 19);
    EXPECT_EQ(h.machine.video.cursor_col() + 1, 42);
  }
}

TEST(ErrorScreen, AnyKeyEndsTheWaitAndACursorKeyDoesNotMoveTheBar) {
  for (const char* key : {"ENTER", "ESC", "a", "DOWN", "F1"}) {
    SCOPED_TRACE(key);
    Harness h(std::string("key ") + key);
    InitStartupState(h.p);
    ASSERT_FALSE(h.RunUntilIdle([&] { ErrorScreen(h.p, 53); }));

    // A cursor key leaves its scan code waiting; the menu flushes it.
    h.Script("key ENTER");
    h.p.menu.MenuSelection = 1;
    ASSERT_FALSE(h.RunUntilIdle([&] { MenuNavigate(h.p); }));
    EXPECT_EQ(h.p.menu.MenuSelection, 1);
    EXPECT_EQ(h.p.menu.MenuDone, 1);
  }
}

TEST(ErrorScreen, ClosesFileNumberTwoDroppingWhatWasNotWritten) {
  Harness h("key ENTER");
  InitStartupState(h.p);
  h.dir.Write("DISK.INF", "old\r\n");
  h.rt.Open("DISK.INF", 'O', 2, 128);
  h.rt.WriteText(2, "new, half written");
  h.rt.Open("NEW.INF", 'O', 3, 128);  // another number stays open
  ASSERT_FALSE(h.RunUntilIdle([&] { ErrorScreen(h.p, 61); }));

  EXPECT_FALSE(h.machine.files.IsOpen(2));
  EXPECT_TRUE(h.machine.files.IsOpen(3));
  h.machine.files.CloseQuietly(3);
  EXPECT_EQ(h.dir.Read("DISK.INF"), "old\r\n");
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(h.dir.path()))
    names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"DISK.INF"}));

  // With nothing open under number 2 it is no error either.
  h.Script("key ENTER");
  EXPECT_FALSE(h.RunUntilIdle([&] { ErrorScreen(h.p, 53); }));
}

// --- Through the main flow

// The main flow's end, by return or by the end-of-program exception.
int RunMainFlow(Program& p) {
  try {
    return MainFlow(p);
  } catch (const ProgramEnd& e) {
    return e.status;
  }
}

struct Screenshot {
  std::string rows[26];
  std::string attrs[26];
  static Screenshot Of(const Harness& h) {
    Screenshot s;
    for (int r = 1; r <= 25; ++r) {
      s.rows[r] = h.Row(r);
      for (int c = 1; c <= 80; ++c) s.attrs[r] += static_cast<char>(h.Attr(r, c));
    }
    return s;
  }
  bool operator==(const Screenshot& o) const {
    for (int r = 1; r <= 25; ++r)
      if (rows[r] != o.rows[r] || attrs[r] != o.attrs[r]) return false;
    return true;
  }
};

TEST(ErrorScreen, MissingDiskInfThenTwoErrorsInARowGiveTheSameFreshMenu) {
  // "HD" with no DISK.INF: error 53 instead of the end of the program.
  Harness h("key ENTER", "HD");
  EXPECT_TRUE(h.RunUntilIdle([&] { RunMainFlow(h.p); }));
  // The script ran out in the menu after the error screen.
  ExpectedScreen menu = ExpectedScreen::Frame(true);
  menu.Put(7, 5, "Monitor: CGA/hercules");
  menu.Put(8, 5, "Printer: ASCII Text");
  menu.ExpectRows(h, 2, 8);
  EXPECT_EQ(h.p.ErrorCode, 53);
  const Screenshot first = Screenshot::Of(h);

  // Item 3 with no orbanth.mod: error 53 again, shown, then the same menu.
  Harness h2("key ENTER\nkey 3", "HD");
  EXPECT_TRUE(h2.RunUntilIdle([&] { RunMainFlow(h2.p); }));
  ErrorReport(" 53 ", "  Needed FILE not Found! ").ExpectRows(h2);

  Harness h3("key ENTER\nkey 3\nkey ESC", "HD");
  EXPECT_TRUE(h3.RunUntilIdle([&] { RunMainFlow(h3.p); }));
  EXPECT_TRUE(Screenshot::Of(h3) == first);
  EXPECT_EQ(h3.p.menu.MenuSelection, 1);
}

// What the thousand-errors run records at entries to ErrorScreen.
struct ErrorRunRecord {
  int entries = 0;
  const void* first_frame = nullptr;
  int other_depths = 0;
  int descriptors_before = 0, descriptors_after = 0;
  long resident_before = 0, resident_after = 0;
};
ErrorRunRecord g_run;
constexpr int kWarmUpErrors = 50;
constexpr int kErrors = 1000;

int OpenDescriptors() {
  int n = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd");
       it != std::filesystem::directory_iterator(); ++it)
    ++n;
  return n;
}

long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

void RecordEntry(const void* frame) {
  ErrorRunRecord& r = g_run;
  if (r.entries == 0) r.first_frame = frame;
  if (frame != r.first_frame) ++r.other_depths;
  if (r.entries == kWarmUpErrors) {
    r.descriptors_before = OpenDescriptors();
    r.resident_before = ResidentBytes();
  }
  if (r.entries == kWarmUpErrors + kErrors) {
    r.descriptors_after = OpenDescriptors();
    r.resident_after = ResidentBytes();
  }
  ++r.entries;
}

TEST(ErrorScreen, AThousandErrorsInARowLeaveNothingBehind) {
  // Start-up fails on the missing DISK.INF; then item 3 fails on the missing
  // orbanth.mod, again and again; the last menu leaves by item 6.
  std::string script;
  for (int i = 0; i < kWarmUpErrors + kErrors; ++i) script += "key ENTER\nkey 3\n";
  script += "key ENTER\nkey 6\n";
  Harness h(script, "HD");
  g_run = {};
  error_screen_probe = RecordEntry;
  const bool ran_out = h.RunUntilIdle([&] { RunMainFlow(h.p); });
  error_screen_probe = nullptr;

  EXPECT_FALSE(ran_out);
  EXPECT_EQ(g_run.entries, kWarmUpErrors + kErrors + 1);
  EXPECT_EQ(g_run.other_depths, 0);
  EXPECT_EQ(g_run.descriptors_after, g_run.descriptors_before);
  EXPECT_LT(g_run.resident_after - g_run.resident_before, 1L << 20)
      << "resident memory grew from " << g_run.resident_before << " to " << g_run.resident_after;
}

}  // namespace
}  // namespace quillon::test
