// A display that is named but cannot open: by default the program shows in
// the terminal instead, and says why in one line.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "pty.hpp"
#include "scratch_package.hpp"

namespace quillon::e2e {
namespace {

using namespace quillon::test;

TEST(DisplayFallback, StaleDisplaysGiveWayToTheTerminalWithOneLine) {
  const std::vector<std::vector<std::string>> envs = {
      {"DISPLAY=:987"},
      {"DISPLAY="},
      {"DISPLAY=", "WAYLAND_DISPLAY=bogus-0", "XDG_RUNTIME_DIR=/tmp"},
  };
  for (const auto& env : envs) {
    ScratchPackage dir;
    PtyProcess::Options o;
    o.args = {QuillonBinary(), "--no-sound"};
    o.cwd = dir.path();
    o.env = env;
    o.env.emplace_back("ASAN_OPTIONS=detect_leaks=0");
    PtyProcess p(o);
    const std::string& label = env.front();
    ASSERT_TRUE(p.WaitForText(0, 5, "T")) << label << "\n" << p.screen().Dump();
    p.Signal(SIGTERM);
    // Its end drains all it wrote.
    EXPECT_EQ(p.WaitForExit(), 128 + SIGTERM) << label;
    // Back on the terminal's own screen, the line stands where it was
    // written, before the program took the screen; an empty DISPLAY is no
    // display, and nothing is said of it.
    const std::string first = p.screen().Row(0);
    if (env.size() == 1 && env.front() == "DISPLAY=") {
      EXPECT_EQ(first.find("quillon:"), std::string::npos) << first;
    } else {
      EXPECT_EQ(first.rfind("quillon: cannot open a window, using the terminal: ", 0), 0u) << first;
    }
  }
}

}  // namespace
}  // namespace quillon::e2e
