// Start-up, "HD" mode and the error loop, driven headless.
#include <gtest/gtest.h>

#include "config/choice_state.hpp"
#include "config/config.hpp"
#include "harness.hpp"
#include "program/main_flow.hpp"
#include "screens/config_files.hpp"

namespace quillon {
namespace {

using test::Harness;

// Runs MainFlow with different command tails and disk files and checks which way it goes:
// configuration alone, title and menu, or error screen and menu. The tail given to the harness
// selects "HD" mode, and a missing DISK.INF provokes the first error. This file's last two lines
// become monitor code 1 and printer code 2.
constexpr char kDiskInf[] = "QUILLON 5\r\nabc\r\n 1 \r\n 2 \r\n";

TEST(DataText, HasTheItemsAndLengthsTheScreensNeed) {
  EXPECT_STREQ(kDataText[0], "Tinkerwell Software");
  EXPECT_EQ(std::string(kDataText[1]).size(), 50u);
  EXPECT_STREQ(kDataText[2], "presents a training system for advanced cardiac life support...");
  EXPECT_EQ(std::string(kDataText[3]).size(), 26u);
  EXPECT_EQ(std::string(kDataText[4]).size(), 37u);
  EXPECT_STREQ(kDataText[5], "Change Monitor Type");
  EXPECT_STREQ(kDataText[6], "Change Printer Type");
  EXPECT_STREQ(kDataText[7], "EXIT to DOS");
}

TEST(MainFlow, HdModeReadsTheConfigurationAndDrawsNothing) {
  // Letter case and leading blanks make no difference to the tail; the next test shows that a
  // trailing blank does.
  for (const char* tail : {"HD", "hd", "  HD", "hD"}) {
    Harness h("", tail);
    h.dir.Write("DISK.INF", kDiskInf);
    EXPECT_EQ(MainFlow(h.p), 0) << tail;
    EXPECT_FALSE(h.machine.video.touched()) << tail;
    EXPECT_EQ(h.p.config.MonitorCode, 1);
    EXPECT_EQ(h.p.config.PrinterCode, 2);
    EXPECT_EQ(h.p.menu.MenuItems[6], "EXIT to DOS");
    // The clock has not moved, so there was neither a title nor a timed wait.
    EXPECT_EQ(h.clock.Now(), 0);
  }
}

TEST(MainFlow, OtherTailsRunTheTitle) {
  for (const char* tail : {"HD x", "HD ", "H D", "", "HDD"}) {
    Harness h("", tail);
    h.dir.Write("DISK.INF", kDiskInf);
    EXPECT_TRUE(h.RunUntilIdle([&] { MainFlow(h.p); })) << tail;
    EXPECT_EQ(h.p.startup.HdMode, 0) << tail;
    // The clock counts nanoseconds, so this is more than 20 seconds.
    EXPECT_GT(h.clock.Now(), 20'000'000'000) << tail;  // the title ran
    EXPECT_EQ(h.machine.video.mode(), 0);
    EXPECT_EQ(h.Text(10, 35, 14), "Vellomir Drill");  // and the menu followed
  }
}

TEST(MainFlow, AnErrorInHdModeLeadsToTheMenu) {
  // There is no DISK.INF, so reading it fails; ENTER leaves the error screen, and the menu then
  // shows the texts of codes 0 and 0.
  Harness h("key ENTER", "HD");
  EXPECT_TRUE(h.RunUntilIdle([&] { MainFlow(h.p); }));
  EXPECT_EQ(h.Text(7, 5, 21), "Monitor: CGA/hercules");
  EXPECT_EQ(h.Text(8, 5, 19), "Printer: ASCII Text");
}

TEST(MainFlow, AnErrorInsideTheErrorScreenEndsTheProgram) {
  // A device that fails while the error screen waits for its key.
  struct FailingInput final : pc::FrontEnd {
    void Pump(pc::Machine&) override {}
    void Wait(pc::Machine&, pc::Nanos, bool for_input) override {
      // Timed waits pass, so the error screen is drawn before the key wait fails.
      if (for_input) throw RuntimeError(57);
    }
  } failing;
  Harness h("", "HD");
  // The device is declared before the harness and so outlives the machine that points to it.
  h.machine.SetFrontEnd(&failing);
  try {
    MainFlow(h.p);
    ADD_FAILURE() << "returned";
  } catch (const FatalError& e) {
    // The fatal error carries the number of the second failure, 57, and not the 53 that opened the
    // error screen.
    EXPECT_EQ(e.number, 57);
  }
  EXPECT_EQ(h.Text(9, 20, 18), "Error Number:  53 ");  // the first error was on screen
}

}  // namespace
}  // namespace quillon
