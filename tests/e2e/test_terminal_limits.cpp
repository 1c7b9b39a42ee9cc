// The real program in a terminal at its limits: every signal that ends a
// process by default restores the terminal first; SIGINT ends a save that
// waits for another instance's lock; too few file descriptors is a message.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "child.hpp"
#include "files.hpp"
#include "pty.hpp"
#include "scratch_package.hpp"

namespace quillon::e2e {
namespace {

using namespace quillon::test;

class LimitsOnPty : public ::testing::Test {
 protected:
  void Start(std::vector<std::string> args) {
    PtyProcess::Options o;
    o.args = std::move(args);
    o.cwd = dir_.path();
    p_ = std::make_unique<PtyProcess>(o);
  }
  void StartProgram() { Start({QuillonBinary(), "--display=terminal", "--no-sound"}); }
  VtScreen& screen() { return p_->screen(); }
  void ToMenu() {
    ASSERT_TRUE(p_->WaitForText(0, 5, "T")) << screen().Dump();
    p_->Send(" ");
    ASSERT_TRUE(p_->WaitForText(14, 29, " 6 - EXIT to DOS")) << screen().Dump();
  }
  void ExpectTerminalRestored() { EXPECT_TRUE(p_->TerminalRestored()); }

  ScratchPackage dir_;
  std::unique_ptr<PtyProcess> p_;
};

class FatalSignal : public LimitsOnPty, public ::testing::WithParamInterface<int> {};

TEST_P(FatalSignal, RestoresTheTerminalAndEndsAsTheSignalSays) {
  StartProgram();
  ToMenu();
  ASSERT_TRUE(screen().alt_screen());
  p_->Signal(GetParam());
  EXPECT_EQ(p_->WaitForExit(), 128 + GetParam());
  ExpectTerminalRestored();
}

INSTANTIATE_TEST_SUITE_P(ByDefault, FatalSignal,
                         ::testing::Values(SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                                           SIGPIPE, SIGRTMIN + 1),
                         [](const auto& info) {
                           const char* name = sigabbrev_np(info.param);
                           return std::string(name != nullptr ? name : "RTMIN1");
                         });

TEST_F(LimitsOnPty, SigintEndsASaveThatWaitsForTheLock) {
  // Another instance holds the lock: the save waits in flock until SIGINT.
  const std::string before = ReadFile(dir_.path() / "DISK.INF");
  const int dir = ::open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  ASSERT_EQ(::flock(dir, LOCK_EX), 0);
  StartProgram();
  ToMenu();
  p_->Send("4");
  ASSERT_TRUE(p_->WaitForText(14, 14, "Press a number:")) << screen().Dump();
  p_->Send("2");
  const auto in_flock = [&] { return WaitingInSyscall(p_->pid()) == SYS_flock; };
  EXPECT_TRUE(p_->WaitUntil(in_flock, 10s)) << "the save did not wait for the lock";
  p_->Signal(SIGINT);
  EXPECT_EQ(p_->WaitForExit(), 128 + SIGINT);
  ::close(dir);
  ExpectTerminalRestored();
  EXPECT_EQ(ReadFile(dir_.path() / "DISK.INF"), before);
}

TEST_F(LimitsOnPty, TooFewFileDescriptorsEndWithAMessageNamingTheLimit) {
  // Only standard input, output and error are open when it starts.
  const auto start_with_limit = [this](int limit) {
    Start({"/bin/sh", "-c",
           "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&- && ulimit -n " + std::to_string(limit) +
               " && exec " + UnsanitizedBinary() + " --display=terminal --no-sound"});
  };
  for (int limit = 4; limit <= 7; ++limit) {
    SCOPED_TRACE(limit);
    start_with_limit(limit);
    EXPECT_EQ(p_->WaitForExit(), 2);
    const std::string want =
        "quillon: too few file descriptors: the limit (ulimit -n) is " + std::to_string(limit);
    EXPECT_EQ(screen().Row(0).substr(0, want.size()), want) << screen().Dump();
    ExpectTerminalRestored();
  }
  // Eight are enough to start and show the menu.
  start_with_limit(8);
  ToMenu();
  p_->Signal(SIGTERM);
  EXPECT_EQ(p_->WaitForExit(), 128 + SIGTERM);
  ExpectTerminalRestored();
}

}  // namespace
}  // namespace quillon::e2e
