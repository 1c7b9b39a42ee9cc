// The run's outputs on a disk that fills while they are written: the
// record, the WAV file and the snapshots (option and script line) end the
// run with status 4 and a message naming the file, and the record ends with
// a whole line that replays.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "child.hpp"
#include "files.hpp"
#include "mounts.hpp"
#include "quillon_run.hpp"
#include "sandbox.hpp"

namespace quillon::faults {
namespace {

namespace fs = std::filesystem;

// The outputs go to a 64 KB tmpfs with one page (4096 bytes) left free.
class FullOutputDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    QUILLON_REQUIRE(CanMount(), "no private mounts: " + TheSandbox().why_not);
    std::string why;
    out_ = d.work() / "out";
    fs::create_directories(out_);
    ASSERT_TRUE(MountTmpfs(out_, 64 * 1024, disk, why)) << why;
    test::WriteFile(out_ / "spare", std::string(4096, 's'));
    ASSERT_TRUE(FillUp(out_ / "filler", why)) << why;
    fs::remove(out_ / "spare");
    test::WriteFile(d.pkg() / "DISK.INF", kFloppyDiskInf);
  }

  test::ChildResult Run(const std::string& script, std::vector<std::string> options) {
    test::WriteFile(d.work() / "in.script", script);
    test::ChildOptions o;
    o.argv = {test::QuillonBinary(), "--display=headless",
              "--script=" + (d.work() / "in.script").string()};
    o.argv.insert(o.argv.end(), options.begin(), options.end());
    o.cwd = d.pkg();
    return test::RunChild(std::move(o));
  }

  CaseDir d;
  Mounted disk;
  fs::path out_;
};

TEST_F(FullOutputDisk, EachOutputEndsTheRunWithStatus4NamingTheFile) {
  std::string keys = "key 4\n";
  for (int i = 0; i < 2000; ++i) keys += "key 9\n";
  const std::string snapshot = (out_ / "screen.txt").string();
  struct Case {
    const char* name;
    std::string script;
    std::vector<std::string> options;
    std::string file;
  };
  const Case cases[] = {
      {"record",
       keys,
       {"--record=" + (out_ / "run.script").string(),
        "--snapshot=" + (d.work() / "end.txt").string()},
       (out_ / "run.script").string()},
      {"wav", "key 4\n", {"--wav=" + (out_ / "run.wav").string()}, (out_ / "run.wav").string()},
      {"snapshot", "key 4\n", {"--snapshot=" + snapshot}, snapshot},
      {"script snapshot", "key 4\nsnapshot " + snapshot + "\n", {}, snapshot},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(c.file);
    const test::ChildResult r = Run(c.script, c.options);
    EXPECT_FALSE(r.status.timed_out) << r.Describe();
    EXPECT_EQ(r.Status(), 4) << r.Describe();
    EXPECT_NE(r.err.find("'" + c.file + "': No space left on device"), std::string::npos) << r.err;
    fs::remove(c.file);
  }
}

TEST_F(FullOutputDisk, TheRecordEndsWithAWholeLineThatReplays) {
  std::string keys = "key 4\n";
  for (int i = 0; i < 2000; ++i) keys += "key 9\n";
  const fs::path record = out_ / "run.script";
  const test::ChildResult r =
      Run(keys, {"--record=" + record.string(), "--snapshot=" + (d.work() / "end.txt").string()});
  ASSERT_EQ(r.Status(), 4) << r.Describe();
  const std::string text = test::ReadFile(record);
  ASSERT_GT(text.size(), 1000u);
  EXPECT_LE(text.size(), 4096u);
  EXPECT_EQ(text.back(), '\n');
  const std::vector<std::string> lines = test::Lines(text);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().front(), '@') << lines.back();
  EXPECT_TRUE(lines.back().ends_with(" key 9")) << lines.back();

  // The replay, without a record of its own: to the record's end.
  test::ChildOptions o;
  o.argv = {test::QuillonBinary(), "--display=headless", "--script=" + record.string(),
            "--snapshot=" + (d.work() / "replay.txt").string()};
  o.cwd = d.pkg();
  const test::ChildResult replay = test::RunChild(std::move(o));
  EXPECT_EQ(replay.Status(), 3) << replay.Describe();
}

}  // namespace
}  // namespace quillon::faults
