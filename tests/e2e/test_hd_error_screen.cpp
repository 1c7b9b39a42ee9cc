// An "HD" run whose DISK.INF cannot be read, on a terminal: the error screen,
// then the menu, as the program has always done (only where there is no
// terminal and no window does the run end with a message instead).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "child.hpp"
#include "pty.hpp"
#include "scratch_package.hpp"

namespace quillon::test {
namespace {

TEST(HdOnTerminal, AMissingDiskInfShowsTheErrorScreenThenTheMenu) {
  ScratchPackage package;
  std::filesystem::remove(package / "DISK.INF");
  PtyProcess::Options o;
  o.args = {QuillonBinary(), "--display=terminal", "--no-sound", "HD"};
  o.cwd = package.path();
  PtyProcess p(o);
  ASSERT_TRUE(p.WaitForText(8, 19, "Error Number:  53 ")) << p.Describe();
  EXPECT_TRUE(p.WaitForText(10, 28, "  Needed FILE not Found! ")) << p.Describe();
  EXPECT_TRUE(p.WaitForText(18, 19, "Press RETURN to go on:")) << p.Describe();
  p.Send("\r");
  ASSERT_TRUE(p.WaitForText(14, 29, " 6 - EXIT to DOS")) << p.Describe();
  // Both codes at 0: the monitor and printer of a configuration never read.
  EXPECT_TRUE(p.WaitForText(6, 4, "Monitor: CGA/hercules")) << p.Describe();
  EXPECT_TRUE(p.WaitForText(7, 4, "Printer: ASCII Text")) << p.Describe();
  p.Send("6");
  EXPECT_EQ(p.WaitForExit(), 0) << p.Describe();
}

}  // namespace
}  // namespace quillon::test
