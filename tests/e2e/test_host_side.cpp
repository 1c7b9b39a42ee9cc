// The host's side of a terminal run: a recorded run replays headless to the
// same screen and the same DISK.INF, Ctrl+F5 and Ctrl+F8 are the host's and
// never the program's, the sound device stops once the program is idle, and
// the host's messages wait until the terminal is given back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "child.hpp"
#include "files.hpp"
#include "pty.hpp"
#include "scoped_env.hpp"
#include "scratch_package.hpp"

namespace quillon::e2e {
namespace {

using namespace quillon::test;

namespace fs = std::filesystem;

// Runs the program to its end without a terminal; its exit status.
int RunHeadless(const fs::path& cwd, const std::vector<std::string>& args) {
  ChildOptions o;
  o.argv = {QuillonBinary()};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.cwd = cwd;
  const ChildResult r = RunChild(std::move(o));
  EXPECT_FALSE(r.status.timed_out) << r.Describe();
  return r.Status();
}

class HostSide : public ::testing::Test {
 protected:
  void Start(std::vector<std::string> args) {
    PtyProcess::Options o;
    o.args = {QuillonBinary(), "--display=terminal"};
    o.args.insert(o.args.end(), args.begin(), args.end());
    o.cwd = dir_.path();
    p_ = std::make_unique<PtyProcess>(o);
  }
  VtScreen& screen() { return p_->screen(); }
  bool TitleTyping() { return p_->WaitForText(0, 5, "T"); }
  bool WaitForMenu() {
    return p_->WaitForText(14, 29, " 6 - EXIT to DOS") &&
           p_->WaitForText(19, 19, "or press number to make your selection.");
  }
  // The item whose label shows the bar, 0 for none.
  int BarItem() {
    int bar = 0;
    for (int i = 0; i < 6; ++i) {
      const ScreenCell first = screen().Cell(9 + i, 34);
      if (first.fg == 0 && first.bg == 7) bar = i + 1;
    }
    return bar;
  }

  ScratchPackage dir_;
  std::unique_ptr<PtyProcess> p_;
};

TEST_F(HostSide, ARecordedRunKilledOnTheMenuReplaysHeadlessToTheSameScreen) {
  const fs::path record = dir_.path() / "run.script";
  Start({"--no-sound", "--record=" + record.string()});
  ASSERT_TRUE(TitleTyping()) << screen().Dump();
  p_->Send(" ");  // cuts the title short
  ASSERT_TRUE(WaitForMenu()) << screen().Dump();
  // A new printer code, then the bar moved by key and the pointer.
  p_->Send("5");
  ASSERT_TRUE(
      p_->WaitUntil([&] { return screen().Row(14).find("6 - EXIT") == std::string::npos; }, 5s))
      << screen().Dump();
  ASSERT_TRUE(p_->WaitIdle());
  p_->Send("2");
  ASSERT_TRUE(WaitForMenu()) << screen().Dump();
  ASSERT_TRUE(p_->WaitIdle());
  const int before = BarItem();
  screen().Key(VTERM_KEY_DOWN);
  screen().Key(VTERM_KEY_DOWN);
  ASSERT_TRUE(p_->WaitUntil([&] { return BarItem() != before && BarItem() != 0; }, 5s))
      << screen().Dump();
  screen().MouseMove(20, 60);
  ASSERT_TRUE(p_->WaitIdle());
  const std::string disk_inf = ReadFile(dir_.path() / "DISK.INF");
  const std::vector<std::string> rows = Lines(screen().Dump());
  const int bar = BarItem();
  p_->Signal(SIGKILL);
  EXPECT_EQ(p_->WaitForExit(), 128 + SIGKILL);

  const std::string script = ReadFile(record);
  EXPECT_NE(script.find(" key 5\n"), std::string::npos) << script;
  EXPECT_NE(script.find(" key DOWN\n"), std::string::npos) << script;
  EXPECT_NE(script.find(" move "), std::string::npos) << script;

  // The replay in a fresh copy of the package, as it was before the run.
  ScratchPackage fresh;
  ASSERT_NE(ReadFile(fresh.path() / "DISK.INF"), disk_inf) << "the run changed nothing";
  EXPECT_EQ(RunHeadless(fresh.path(), {"--display=headless", "--script=" + record.string(),
                                       "--snapshot=end.txt"}),
            3);
  EXPECT_EQ(ReadFile(fresh.path() / "DISK.INF"), disk_inf);
  const std::vector<std::string> replay = Lines(ReadFile(fresh.path() / "end.txt"));
  ASSERT_GE(replay.size(), 52u);
  for (int r = 0; r < 25; ++r) EXPECT_EQ(replay[1 + r], rows[r]) << "row " << r + 1;
  // The bar: the label of the item in black on white (attribute 70).
  int replay_bar = 0;
  for (int i = 0; i < 6; ++i)
    if (replay[27 + 9 + i].substr(34 * 2, 2) == "70") replay_bar = i + 1;
  EXPECT_EQ(replay_bar, bar);
}

TEST_F(HostSide, CtrlF5TakesAScreenshotAndCtrlF8MutesWithoutTouchingTheTitle) {
  const fs::path shots = dir_.path() / "shots";
  fs::create_directory(shots);
  const fs::path record = dir_.path() / "run.script";
  Start({"--no-sound", "--capture-dir=" + shots.string(), "--record=" + record.string()});
  ASSERT_TRUE(TitleTyping()) << screen().Dump();
  p_->Send("\x1b[19;5~");  // Ctrl+F8, as xterm sends it
  p_->Send("\x1b[15;5~");  // Ctrl+F5
  ASSERT_TRUE(p_->WaitUntil([&] { return !fs::is_empty(shots); }, 5s)) << "no screenshot";
  // Any key of the program's would have ended the title; this one goes on
  // to the product title.
  EXPECT_TRUE(p_->WaitForText(6, 36, "Quillon!", 15s)) << screen().Dump();
  for (const auto& e : fs::directory_iterator(shots)) {
    const std::string name = e.path().filename().string();
    EXPECT_EQ(name.rfind("quillon-", 0), 0u) << name;
    EXPECT_EQ(e.path().extension(), ".png") << name;
    EXPECT_EQ(ReadFile(e.path()).substr(1, 3), "PNG");
  }
  p_->Send(" ");
  ASSERT_TRUE(WaitForMenu()) << screen().Dump();
  p_->Send("6");
  EXPECT_EQ(p_->WaitForExit(), 0);
  const std::string script = ReadFile(record);
  EXPECT_EQ(script.find("ext:98"), std::string::npos) << script;
  EXPECT_EQ(script.find("ext:101"), std::string::npos) << script;
  EXPECT_NE(script.find(" key SPACE\n"), std::string::npos) << script;
}

TEST_F(HostSide, TheSoundDeviceStopsOnceTheMenuIsIdle) {
  const fs::path raw = dir_.path() / "speaker.raw";
  ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  ScopedEnv file("SDL_DISKAUDIOFILE", raw.string());
  // The audio libraries leak a little at exit in code unloaded by then.
  ScopedEnv leaks = ScopedEnv::Appended("ASAN_OPTIONS", ":detect_leaks=0");
  Start({});
  ASSERT_TRUE(TitleTyping()) << screen().Dump();
  // The device is open: SDL's disk driver writes the stream as it plays.
  ASSERT_TRUE(p_->WaitUntil([&] { return fs::exists(raw) && fs::file_size(raw) > 0; }, 10s));
  p_->Send(" ");
  ASSERT_TRUE(WaitForMenu()) << screen().Dump();
  // Six seconds after the last click the device closes, and the stream stops
  // growing; streaming on, it would grow by 96 kB a second.
  std::uintmax_t size = 0;
  auto since = std::chrono::steady_clock::now();
  const bool stopped = p_->WaitUntil(
      [&] {
        const std::uintmax_t now = fs::file_size(raw);
        if (now != size) {
          size = now;
          since = std::chrono::steady_clock::now();
        }
        return std::chrono::steady_clock::now() - since > 2s;
      },
      15s);
  EXPECT_TRUE(stopped) << fs::file_size(raw) << " bytes and growing";
  p_->Send("6");
  EXPECT_EQ(p_->WaitForExit(), 0);
}

// SDL's report about its disk driver and the program's own warning about a
// screenshot it cannot save come while the program's screen is up: the
// screen stays exactly what a headless run shows, and the lines come on the
// terminal once the program has given it back, each with the prefix.
TEST_F(HostSide, HostMessagesWaitUntilTheTerminalIsGivenBack) {
  const fs::path raw = dir_.path() / "speaker.raw";
  ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  ScopedEnv file("SDL_DISKAUDIOFILE", raw.string());
  ScopedEnv leaks = ScopedEnv::Appended("ASAN_OPTIONS", ":detect_leaks=0");
  const fs::path nowhere = dir_.path() / "no-such-folder";
  Start({"--capture-dir=" + nowhere.string()});
  ASSERT_TRUE(TitleTyping()) << screen().Dump();
  ASSERT_TRUE(p_->WaitUntil([&] { return fs::exists(raw) && fs::file_size(raw) > 0; }, kDeadline,
                            "the speaker's stream on disk"));
  p_->Send(" ");
  ASSERT_TRUE(WaitForMenu()) << screen().Dump();
  p_->Send("\x1b[15;5~");  // Ctrl+F5
  ASSERT_TRUE(p_->WaitIdle());
  const std::vector<std::string> rows = Lines(screen().Dump());

  ScratchPackage fresh;
  const fs::path script = fresh.path() / "menu.script";
  WriteFile(script, "key SPACE\n");
  EXPECT_EQ(RunHeadless(fresh.path(), {"--display=headless", "--no-sound",
                                       "--script=" + script.string(), "--snapshot=menu.txt"}),
            3);
  const std::vector<std::string> headless = Lines(ReadFile(fresh.path() / "menu.txt"));
  ASSERT_GE(headless.size(), 26u);
  ASSERT_GE(rows.size(), 24u);
  for (int r = 0; r < 24; ++r) EXPECT_EQ(rows[r], headless[1 + r]) << "row " << r + 1;

  p_->Send("6");
  EXPECT_EQ(p_->WaitForExit(), 0) << p_->Describe();
  // SDL may report before the program first draws, while the terminal is
  // still the shell's: that line goes out at once, above the screen.
  const std::string& out = p_->received();
  const std::size_t taken = out.find("\x1b[?1049h");
  const std::size_t restored = out.rfind("\x1b[?1049l");
  ASSERT_NE(taken, std::string::npos) << "the terminal was never taken";
  ASSERT_NE(restored, std::string::npos) << "the terminal was not given back";
  ASSERT_LT(taken, restored);
  EXPECT_EQ(out.substr(taken, restored - taken).find("quillon:"), std::string::npos)
      << "a message reached the program's screen";
  const std::string before = out.substr(0, taken);
  const std::string after = out.substr(restored);
  const std::string warning = "quillon: Cannot save a screenshot in " + nowhere.string() + "\r\n";
  EXPECT_NE(after.find(warning), std::string::npos) << after;
  EXPECT_EQ(after.find(warning), after.rfind(warning)) << "told twice: " << after;
  EXPECT_NE((before + after).find("quillon: SDL: "), std::string::npos) << before << after;
  EXPECT_TRUE(p_->TerminalRestored());
}

}  // namespace
}  // namespace quillon::e2e
