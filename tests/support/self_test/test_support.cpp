// The support library's own promises, where a fault would let a broken run
// pass or hide why it failed: a child that overruns its deadline is killed
// and says so, a failure names what was awaited and shows the child's
// standard error, the environment changes reach the child, a scratch
// package holds what it was asked for, and a terminal left in the alternate
// screen is not taken for a restored one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>

#include "child.hpp"
#include "files.hpp"
#include "pty.hpp"
#include "scoped_env.hpp"
#include "scratch_package.hpp"
#include "wait.hpp"

namespace quillon::test {
namespace {

ChildOptions Shell(const std::string& script) {
  ChildOptions o;
  o.argv = {"/bin/sh", "-c", script};
  return o;
}

TEST(Child, RunsWithTheEnvironmentDirectoryAndInputGivenAndCapturesBothStreams) {
  ScratchDir dir;
  ScopedEnv gone("QUILLON_TEST_GONE", "still here");
  ChildOptions o = Shell(
      "pwd; echo \"$QUILLON_TEST_SET/${QUILLON_TEST_GONE-unset}\"; cat; echo oops >&2; exit 3");
  o.cwd = dir.path();
  o.env = {"QUILLON_TEST_SET=set", "QUILLON_TEST_GONE"};
  o.in = Stream::Text("typed\n");
  const ChildResult r = RunChild(o);
  EXPECT_TRUE(r.status.exited);
  EXPECT_EQ(r.Status(), 3);
  EXPECT_EQ(r.out, dir.path().string() + "\nset/unset\ntyped\n");
  EXPECT_EQ(r.err, "oops\n");
  EXPECT_NE(r.Describe().find("exit status 3"), std::string::npos) << r.Describe();
  EXPECT_NE(r.Describe().find("oops"), std::string::npos) << r.Describe();
}

TEST(Child, OneThatOverrunsItsDeadlineIsKilledAndSaysSo) {
  ChildOptions o = Shell("echo waiting >&2; exec sleep 60");
  Child child(o);
  ASSERT_TRUE(WaitUntil([&] { return child.err() == "waiting\n"; }, kDeadline,
                        "the child's line on standard error"));
  const ExitStatus& s = child.WaitForExit(std::chrono::milliseconds(50));
  EXPECT_TRUE(s.timed_out);
  EXPECT_FALSE(s.exited);
  EXPECT_EQ(s.Status(), 128 + SIGKILL);
  EXPECT_NE(child.Describe().find("timed out"), std::string::npos) << child.Describe();
  EXPECT_NE(child.Describe().find("waiting"), std::string::npos) << child.Describe();
}

TEST(Child, ACopyOfThisProcessEndsWithItsBodysResult) {
  // The copy sees what the test set before it started.
  const int seen = 7;
  const ExitStatus s = RunInChild([&] { return seen == 7 ? 42 : 1; });
  EXPECT_TRUE(s.exited);
  EXPECT_EQ(s.code, 42);
}

TEST(Wait, AFailureNamesWhatWasAwaitedAndWhatTheCallerAdds) {
  WaitOptions w;
  w.describe = [] { return std::string("the last screen"); };
  const auto r = WaitUntil([] { return false; }, std::chrono::milliseconds(20), "Godot", w);
  EXPECT_FALSE(r);
  EXPECT_NE(std::string(r.message()).find("for Godot"), std::string::npos) << r.message();
  EXPECT_NE(std::string(r.message()).find("the last screen"), std::string::npos) << r.message();
}

TEST(ScratchPackage, HoldsTheDemoAndAProbeWhereAsked) {
  std::string path;
  {
    ScratchPackage p;
    path = p.path().string();
    EXPECT_EQ(p.Read("DISK.INF"), ReadFile(DemoDir() / "DISK.INF"));
    EXPECT_EQ(ReadFile(p / "tessaly.mod"), ReadFile(DemoDir() / "tessaly.mod"));
    std::filesystem::create_directory(p / "sub");
    p.Write("sub/notes.txt", "n");
    EXPECT_EQ(p.Read("sub/notes.txt"), "n");
    InstallProbe(p / "orbanth.mod");
    EXPECT_EQ(ReadFile(p / "orbanth.mod"), ReadFile(ProbeProgram()));
    struct stat st {};
    ASSERT_EQ(::stat((p / "orbanth.mod").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    // Taken write permission does not keep it from going.
    ::chmod((p / "sub").c_str(), 0500);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(PtyProcess, ATerminalLeftOnTheAlternateScreenIsNotRestored) {
  ScratchDir dir;
  PtyProcess::Options o;
  o.args = {"/bin/sh", "-c", "printf '\\033[?1049hin'; exit 0"};
  o.cwd = dir.path();
  PtyProcess p(o);
  EXPECT_EQ(p.WaitForExit(), 0);
  EXPECT_TRUE(p.WaitForText(0, 0, "in"));
  const auto restored = p.TerminalRestored();
  EXPECT_FALSE(restored);
  EXPECT_NE(std::string(restored.message()).find("alternate screen"), std::string::npos)
      << restored.message();
  EXPECT_NE(std::string(restored.message()).find("the last screen:\nin"), std::string::npos)
      << restored.message();
}

}  // namespace
}  // namespace quillon::test
