// Starting the training modules: the second-disk prompt of the floppy
// edition, the hand-over, and the errors that keep the menu alive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "child.hpp"
#include "config/choice_state.hpp"
#include "config/config.hpp"
#include "harness.hpp"
#include "launch/launch.hpp"
#include "menu/menu.hpp"
#include "menu/menu_state.hpp"
#include "program/main_flow.hpp"
#include "screens/config_files.hpp"
#include "screens/end_program.hpp"
#include "screens/key_wait.hpp"
#include "screens/keyboard.hpp"
#include "screens/mouse_interface.hpp"
#include "test_screen_rows.hpp"

namespace quillon::test {
namespace {

constexpr const char* kFloppyDiskInf = "QUILLON 5\r\nabc\r\n 1 \r\n 2 \r\n";

ExpectedScreen DiskTwoScreen() {
  ExpectedScreen s = ExpectedScreen::Frame(true);
  s.Put(12, 20, "INSERT QUILLON DISK NUMBER TWO!");
  s.Put(14, 20, "Press RETURN when ready.");
  return s;
}

// Runs LaunchModule; the run-time error number it raised, or 0 when the
// script ran out while it waited.
int Launch(Harness& h, int item) {
  try {
    h.RunUntilIdle([&] { LaunchModule(h.p, item); });
  } catch (const RuntimeError& e) {
    return e.number();
  }
  return 0;
}

void MakeExecutable(const Harness& h, const std::string& name, const std::string& text) {
  h.dir.Write(name, text);
  std::filesystem::permissions(h.dir.path() / name, std::filesystem::perms::owner_all);
}

TEST(ModuleFiles, NameTheModulesOfItemsOneToThree) {
  EXPECT_STREQ(kModuleFiles[1], "vellomir.mod");
  EXPECT_STREQ(kModuleFiles[2], "tessaly.mod");
  EXPECT_STREQ(kModuleFiles[3], "orbanth.mod");
}

TEST(LaunchModule, FloppyEditionAsksForDiskTwoBeforeModuleTwo) {
  Harness h;
  InitStartupState(h.p);
  h.dir.Write("DISK.INF", kFloppyDiskInf);
  h.machine.keyboard.PushChar('\r');  // typed before the prompt: dropped
  EXPECT_EQ(Launch(h, 2), 0);
  DiskTwoScreen().ExpectRows(h, 1, 25);
  ExpectAllAttributes(h, 1, 25, 0x0F);
  EXPECT_TRUE(h.machine.mouse.cursor_visible());
}

TEST(LaunchModule, DiskTwoPromptGoesOnForReturnEscapeOrAnyClick) {
  struct Case {
    const char* script;
    const char* wait_key;  // nullptr: still waiting
  };
  for (const Case c : {Case{"key ENTER", "\r"}, Case{"key ESC", "\x1B"}, Case{"click 5 5", "\r"},
                       Case{"click 20 60 right", "\r"}, Case{"click 12 30 middle", "\r"},
                       Case{"key ESC\n+0 click 5 5", "\r"},
                       Case{"key a\nkey 1\nkey DOWN\nkey SPACE\nkey F1", nullptr}}) {
    SCOPED_TRACE(c.script);
    Harness h(c.script);
    InitStartupState(h.p);
    h.dir.Write("DISK.INF", kFloppyDiskInf);
    // After the wait tessaly.mod is looked for, and is not there.
    EXPECT_EQ(Launch(h, 2), c.wait_key ? 53 : 0);
    DiskTwoScreen().ExpectRows(h, 12, 14);
    if (c.wait_key) {
      EXPECT_EQ(h.p.keys.WaitKey, c.wait_key);
      EXPECT_FALSE(h.machine.mouse.cursor_visible());
    }
  }
}

TEST(LaunchModule, OnlyTheExactFloppyLabelReadNowShowsThePrompt) {
  struct Case {
    const char* line1;
    const char* label_in_memory;
    bool prompt;
  };
  for (const Case c : {Case{"QUILLON 5", "QUILLON", true}, Case{"  QUILLON 5", "", true},
                       Case{"QUILLON", "QUILLON 5", false}, Case{"QUILLON 5 ", "QUILLON 5", false},
                       Case{"quillon 5", "QUILLON 5", false}, Case{"QUILLON 55", "", false}}) {
    SCOPED_TRACE(c.line1);
    Harness h;
    InitStartupState(h.p);
    h.p.config.DiskLabel = c.label_in_memory;
    h.dir.Write("DISK.INF", std::string(c.line1) + "\r\nabc\r\n 0 \r\n 0 \r\n");
    // Straight on: tessaly.mod is missing, and nothing was drawn.
    EXPECT_EQ(Launch(h, 2), c.prompt ? 0 : 53);
    EXPECT_EQ(h.machine.video.touched(), c.prompt);
    EXPECT_EQ(h.p.config.DiskLabel, c.label_in_memory);
  }
}

TEST(LaunchModule, ItemsOneAndThreeNeverReadDiskInf) {
  Harness h;
  InitStartupState(h.p);
  // A DISK.INF that cannot be read as a file.
  std::filesystem::create_directory(h.dir.path() / "DISK.INF");
  EXPECT_EQ(Launch(h, 1), 53);
  EXPECT_EQ(Launch(h, 3), 53);
  EXPECT_FALSE(h.machine.video.touched());
  const int item2 = Launch(h, 2);
  EXPECT_NE(item2, 0);
  EXPECT_NE(item2, 53);
}

TEST(LaunchModule, ModuleTwoWithoutDiskInfIsError53BeforeAnyScreen) {
  Harness h;
  InitStartupState(h.p);
  // Not a program: starting it would be error 54.
  MakeExecutable(h, "tessaly.mod", "plain text\n");
  EXPECT_EQ(Launch(h, 2), 53);
  EXPECT_FALSE(h.machine.video.touched());
  EXPECT_FALSE(h.machine.files.IsOpen(2));
}

// --- The hand-over, in a child process that becomes the module

TEST(LaunchModule, TheModuleReplacesTheProgramInTheSameProcess) {
  Harness h("key 2\nkey ENTER");
  InitStartupState(h.p);
  h.dir.Write("DISK.INF", kFloppyDiskInf);
  MakeExecutable(h, "tessaly.mod",
                 "#!/bin/sh\n"
                 "echo $$ > pid.txt\n"
                 "if [ -e /proc/$$/fd/50 ]; then echo open; else echo closed; fi > fd50.txt\n"
                 "echo to standard output\n"
                 "exit 7\n");

  test::Child child(test::CopyOfThisProcess([&] {
    // Standard output goes to a file; descriptor 50 is one the module must
    // not inherit.
    const int out = ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(out, 50);
    try {
      MainMenu(h.p);
    } catch (...) {
    }
    return 99;  // the menu came back: the hand-over failed
  }));
  const test::ExitStatus& status = child.WaitForExit();
  ASSERT_TRUE(status.exited) << child.Describe();
  EXPECT_EQ(status.code, 7);
  EXPECT_EQ(h.dir.Read("pid.txt"), std::to_string(child.pid()) + "\n");
  EXPECT_EQ(h.dir.Read("fd50.txt"), "closed\n");
  EXPECT_EQ(h.dir.Read("stdout.txt"), "to standard output\n");
}

// --- Failures come back to the menu

TEST(LaunchScenario, ModulesThatCannotStartShowTheErrorAndTheMenuComesBack) {
  struct Case {
    const char* name;
    const char* file;  // contents of orbanth.mod, nullptr: missing
    bool executable;
    const char* number_row;
    const char* message;
  };
  for (const Case c :
       {Case{"missing", nullptr, false, "Error Number:  53 ", "  Needed FILE not Found! "},
        Case{"not a program", "plain text\n", true, "Error Number:  54 ", ""},
        Case{"not executable", "#!/bin/sh\n", false, "Error Number:  75 ", ""},
        Case{"exec fails", "#!/nonexistent/interpreter\n", true, "Error Number:  53 ",
             "  Needed FILE not Found! "}}) {
    SCOPED_TRACE(c.name);
    // "HD" with a DISK.INF would end the program: start from its error 53.
    // The error screen of item 3 is written out before the key that ends it.
    Harness h("key ENTER\nkey 3\nsnapshot error.txt\nkey ESC", "HD");
    if (c.file) {
      if (c.executable) {
        MakeExecutable(h, "orbanth.mod", c.file);
      } else {
        h.dir.Write("orbanth.mod", c.file);
        std::filesystem::permissions(
            h.dir.path() / "orbanth.mod",
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
      }
    }
    ASSERT_TRUE(h.RunUntilIdle([&] { RunMainFlow(h.p); }));

    ExpectedScreen want = ExpectedScreen::Frame(true);
    want.Put(9, 20, c.number_row);
    want.Put(11, 29, c.message);
    const std::vector<std::string> shown = SnapshotRows(h.dir.Read("error.txt"));
    ASSERT_GE(shown.size(), 12u);
    EXPECT_EQ(shown[9], Utf8Row(want.rows[9]));
    EXPECT_EQ(shown[11], Utf8Row(want.rows[11]));

    // After the key the menu is back, drawn afresh with item 1 highlighted.
    EXPECT_EQ(h.p.menu.MenuSelection, 1);
    EXPECT_EQ(h.Text(12, 30, 19), " 3 - Orbanth Guides");
    EXPECT_EQ(h.Attr(10, 35), 0x70);
    EXPECT_EQ(h.Attr(12, 35), 0x0F);
    EXPECT_EQ(h.Text(19, 20, 44), "Use arrow keys to move bar then press ENTER,");
  }
}

}  // namespace
}  // namespace quillon::test
