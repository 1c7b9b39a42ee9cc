// The run's output files: a FIFO nobody reads fails at the open, a pipe
// whose reader left is EPIPE and never the death of the process, and a
// SIGPIPE that someone sent still arrives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "child.hpp"
#include "frontends/common/output_file.hpp"
#include "scratch_package.hpp"

namespace quillon::frontends {
namespace {

TEST(OutputFile, AFifoWithNoReaderFailsAtOnceAndOneWithAReaderBlocksOnWritesOnly) {
  test::ScratchDir dir;
  const std::string fifo = (dir.path() / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  errno = 0;
  EXPECT_EQ(OpenOutput(fifo), -1);
  EXPECT_EQ(errno, ENXIO);
  EXPECT_EQ(OutputReason(fifo, ENXIO), "a FIFO with no reader (No such device or address)");
  EXPECT_EQ(OutputReason("/dev/null", ENXIO), "No such device or address");

  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const int fd = OpenOutput(fifo);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "writes would fail while the reader is slow";
  EXPECT_TRUE(WriteAll(fd, "abc", 3));
  char got[4] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 3);
  ::close(fd);
  ::close(reader);
}

TEST(OutputFile, APipeWhoseReaderLeftIsEpipeAndASentSigpipeStillComes) {
  // In a child: SIGPIPE at its default would end it with 128 + 13.
  const auto run = [](bool sent) {
    return test::RunInChild([sent] {
      int fds[2];
      if (::pipe(fds) != 0) return 10;
      ::close(fds[0]);
      sigset_t pipe_set, waiting;
      sigemptyset(&pipe_set);
      sigaddset(&pipe_set, SIGPIPE);
      if (sent) {
        // One sent before, held by the mask until the end.
        sigprocmask(SIG_BLOCK, &pipe_set, nullptr);
        ::kill(::getpid(), SIGPIPE);
      }
      errno = 0;
      if (WriteAll(fds[1], "x", 1) || errno != EPIPE) return 11;
      sigemptyset(&waiting);
      sigpending(&waiting);
      if (sigismember(&waiting, SIGPIPE) != (sent ? 1 : 0)) return 12;
      sigprocmask(SIG_UNBLOCK, &pipe_set, nullptr);  // the sent one ends it here
      return 0;
    });
  };
  const test::ExitStatus quiet = run(false);
  EXPECT_EQ(quiet.Status(), 0) << quiet.Describe();
  const test::ExitStatus sent = run(true);
  EXPECT_EQ(sent.Status(), 128 + SIGPIPE) << sent.Describe();
}

TEST(OutputFile, AFullDeviceIsEnospc) {
  const int fd = OpenOutput("/dev/full");
  ASSERT_GE(fd, 0);
  errno = 0;
  EXPECT_FALSE(WriteAll(fd, "x", 1));
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(OutputReason("/dev/full", errno), "No space left on device");
  ::close(fd);
}

}  // namespace
}  // namespace quillon::frontends
