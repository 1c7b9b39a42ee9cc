// The error screen: its texts, its wait for one key, the closing of file
// number 2, and the return to a fresh menu however many errors come.
#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>

#include "harness.hpp"
#include "menu/menu.hpp"
#include "menu/menu_state.hpp"
#include "program/error_screen.hpp"
#include "program/main_flow.hpp"
#include "screens/end_program.hpp"
#include "screens/key_wait.hpp"
#include "screens/keyboard.hpp"
#include "screens/mouse_interface.hpp"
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
  for (const Case c :
       {Case{53, " 53 "}, Case{6, " 6 "}, Case{62, " 62 "}, Case{24, " 24 "}, Case{70, " 70 "}}) {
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

TEST(ErrorScreen, MissingDiskInfThenTwoErrorsInARowGiveTheSameFreshMenu) {
  // With "HD" too: error 53 instead of the end of the program. Each screen
  // is written out while it waits for its key.
  for (const char* tail : {"HD", ""}) {
    SCOPED_TRACE(tail);
    Harness h(
        "snapshot error1.txt\nkey ENTER\nsnapshot menu1.txt\nkey 3\nsnapshot error2.txt\n"
        "key ESC",
        tail);
    ASSERT_TRUE(h.RunUntilIdle([&] { RunMainFlow(h.p); }));

    const ExpectedScreen report = ErrorReport(" 53 ", "  Needed FILE not Found! ");
    for (const char* name : {"error1.txt", "error2.txt"}) {
      const std::vector<std::string> shown = SnapshotRows(h.dir.Read(name));
      ASSERT_GE(shown.size(), 26u) << name;
      for (int r = 1; r <= 25; ++r)
        EXPECT_EQ(shown[r], Utf8Row(report.rows[r])) << name << " row " << r;
    }

    ExpectedScreen menu = ExpectedScreen::Frame(true);
    menu.Put(7, 5, "Monitor: CGA/hercules");
    menu.Put(8, 5, "Printer: ASCII Text");
    menu.ExpectRows(h, 1, 8);
    EXPECT_EQ(h.p.menu.MenuSelection, 1);
    // The second menu is the first one again, cell for cell and attribute
    // for attribute.
    EXPECT_EQ(headless::ScreenText(h.machine.video), h.dir.Read("menu1.txt"));
  }
}

// What the thousand-errors run records at entries to ErrorScreen.
struct ErrorRunRecord {
  int entries = 0;
  const void* first_frame = nullptr;
  int other_depths = 0;
  int descriptors_before = 0, descriptors_after = 0;
  long held_before = 0, held_after = 0;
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

// The memory the program holds. Under AddressSanitizer freed blocks sit in
// its quarantine and are not reused, so resident memory grows with every
// allocation made; there the heap's live bytes are what the program keeps.
long HeldBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<long>(__sanitizer_get_current_allocated_bytes());
#else
  return ResidentBytes();
#endif
}

void RecordEntry(const void* frame) {
  ErrorRunRecord& r = g_run;
  if (r.entries == 0) r.first_frame = frame;
  if (frame != r.first_frame) ++r.other_depths;
  if (r.entries == kWarmUpErrors) {
    r.descriptors_before = OpenDescriptors();
    r.held_before = HeldBytes();
    r.resident_before = ResidentBytes();
  }
  if (r.entries == kWarmUpErrors + kErrors) {
    r.descriptors_after = OpenDescriptors();
    r.held_after = HeldBytes();
    r.resident_after = ResidentBytes();
  }
  ++r.entries;
}

// Between the program and the headless front end: records each entry to
// the error screen at its wait for the key, with the address of the wait's
// frame, so that the depth of the stack at each entry can be compared.
class EntryProbe final : public pc::FrontEnd {
 public:
  EntryProbe(pc::FrontEnd& inner, const Harness& h) : inner_(inner), h_(h) {}
  void Pump(pc::Machine& m) override { inner_.Pump(m); }
  void Wait(pc::Machine& m, pc::Nanos deadline, bool for_input) override {
    const bool report = h_.Text(9, 20, 13) == "Error Number:";
    if (for_input && report && !shown_) RecordEntry(__builtin_frame_address(0));
    shown_ = report;
    inner_.Wait(m, deadline, for_input);
  }
  bool HasPointer() const override { return inner_.HasPointer(); }

 private:
  pc::FrontEnd& inner_;
  const Harness& h_;
  bool shown_ = false;
};

TEST(ErrorScreen, AThousandErrorsInARowLeaveNothingBehind) {
  // Start-up fails on the missing DISK.INF; then item 3 fails on the missing
  // orbanth.mod, again and again; the last menu leaves by item 6.
  std::string script;
  for (int i = 0; i < kWarmUpErrors + kErrors; ++i) script += "key ENTER\nkey 3\n";
  script += "key ENTER\nkey 6\n";
  Harness h(script, "HD");
  g_run = {};
  EntryProbe probe(h.frontend, h);
  h.machine.SetFrontEnd(&probe);
  const bool ran_out = h.RunUntilIdle([&] { RunMainFlow(h.p); });
  h.machine.SetFrontEnd(&h.frontend);

  EXPECT_FALSE(ran_out);
  EXPECT_EQ(g_run.entries, kWarmUpErrors + kErrors + 1);
  EXPECT_EQ(g_run.other_depths, 0);
  EXPECT_EQ(g_run.descriptors_after, g_run.descriptors_before);
  RecordProperty("descriptors", g_run.descriptors_after);
  RecordProperty("resident_growth_bytes",
                 std::to_string(g_run.resident_after - g_run.resident_before));
  RecordProperty("held_growth_bytes", std::to_string(g_run.held_after - g_run.held_before));
  EXPECT_LT(g_run.held_after - g_run.held_before, 1L << 20)
      << "memory held grew from " << g_run.held_before << " to " << g_run.held_after;
}

}  // namespace
}  // namespace quillon::test
