// The crash-safe save of DosFiles, on real files in a scratch folder: the new
// content arrives whole, and a save that fails part-way leaves the old file
// as it was and no temporary file behind. (The fault tests make the same
// faults for the whole program: full disks, read-only mounts, kills.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "child.hpp"
#include "files.hpp"
#include "pc/dos_files.hpp"
#include "pc/error.hpp"
#include "pc/program_loader.hpp"
#include "scratch_package.hpp"

namespace quillon::pc {
namespace {

namespace fs = std::filesystem;

class SaveTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  void Write(const std::string& name, const std::string& content) const {
    scratch_.Write(name, content);
  }
  std::string Read(const std::string& name) const { return scratch_.Read(name); }
  // The names in the folder: a temporary file left behind shows here.
  std::set<std::string> Names() const { return test::Listing(dir_); }

  // Saves content to name as the program does: open for output, write,
  // close. Returns the error number, 0 when it succeeded.
  int Save(const std::string& name, const std::string& content) {
    DosFiles files;
    try {
      files.Open(Path(name), FileMode::kOutput, 1, 0);
      files.Write(1, content);
      files.Close(1);
    } catch (const RuntimeError& e) {
      return e.number();
    }
    return 0;
  }

  test::ScratchDir scratch_;
  const fs::path& dir_ = scratch_.path();
};

// The file size limit of the process for the life of the object, with
// SIGXFSZ ignored, so that a write past it fails with EFBIG part-way.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    IgnoreFileSizeSignal();
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old_); }
  bool ok() const { return ok_; }

 private:
  rlimit old_{};
  bool ok_ = false;
};

std::string Content(char fill, std::size_t size) {
  std::string s(size, fill);
  s.back() = '\n';
  return s;
}

TEST_F(SaveTest, TheNewContentArrivesWholeInAFileOfItsOwnWithTheOldMode) {
  Write("DISK.INF", "old\r\n");
  ASSERT_EQ(::chmod(Path("DISK.INF").c_str(), 0640), 0);
  struct stat before {};
  ASSERT_EQ(::stat(Path("DISK.INF").c_str(), &before), 0);
  const std::string content = Content('n', 300'000);

  ASSERT_EQ(Save("DISK.INF", content), 0);

  EXPECT_EQ(Read("DISK.INF"), content);
  struct stat after {};
  ASSERT_EQ(::stat(Path("DISK.INF").c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  // Renamed over the old file rather than written into it.
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(Names(), (std::set<std::string>{"DISK.INF"}));
}

TEST_F(SaveTest, ANewFileIsCreatedWholeAndAChainOfLinksStaysLinks) {
  ASSERT_EQ(Save("HARDDISK.INF", "fresh\r\n"), 0);
  EXPECT_EQ(Read("HARDDISK.INF"), "fresh\r\n");

  Write("real.INF", "old\r\n");
  fs::create_symlink("real.INF", dir_ / "mid.INF");
  fs::create_symlink("mid.INF", dir_ / "DISK.INF");
  ASSERT_EQ(Save("DISK.INF", "new\r\n"), 0);
  EXPECT_TRUE(fs::is_symlink(dir_ / "DISK.INF"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "mid.INF"));
  EXPECT_EQ(Read("real.INF"), "new\r\n");
  EXPECT_EQ(Names(), (std::set<std::string>{"DISK.INF", "HARDDISK.INF", "mid.INF", "real.INF"}));
}

TEST_F(SaveTest, AWriteThatFailsPartWayLeavesTheOldFileAndNoTemporaryFile) {
  // A file of its own goes by a temporary file and a rename; a hard-linked
  // one is written in place, and the old bytes put back.
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "hard-linked: written in place" : "by a temporary file");
    const std::string old = Content('o', 100);
    Write("DISK.INF", old);
    std::set<std::string> names{"DISK.INF"};
    if (linked) {
      fs::create_hard_link(dir_ / "DISK.INF", dir_ / "OTHER.INF");
      names.insert("OTHER.INF");
    }
    int error = 0;
    {
      // Room for more than the old file, less than the new one.
      FileSizeLimit limit(150);
      ASSERT_TRUE(limit.ok());
      error = Save("DISK.INF", Content('n', 4000));
    }
    EXPECT_EQ(error, err::kDiskFull);
    EXPECT_EQ(Read("DISK.INF"), old);
    if (linked) {
      EXPECT_EQ(Read("OTHER.INF"), old);
    }
    EXPECT_EQ(Names(), names);
    for (const std::string& name : names) fs::remove(dir_ / name);
  }
}

TEST_F(SaveTest, ASaveThatCannotStartCreatesNothing) {
  struct Case {
    const char* label;
    std::string name;
    int error;
  };
  fs::create_directory(dir_ / "folder");
  for (const Case& c : {
           Case{"a name too long for the file system", std::string(NAME_MAX + 1, 'x'),
                err::kBadFileName},
           Case{"a folder that is not there", "missing/DISK.INF", err::kPathNotFound},
           Case{"a folder in the file's place", "folder", err::kPathFileAccessError},
       }) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Save(c.name, "new\r\n"), c.error);
    EXPECT_EQ(Names(), (std::set<std::string>{"folder"}));
    EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
  }
}

TEST_F(SaveTest, AFileDroppedBeforeItsCloseLeavesTheOldContentAndNoTemporaryFile) {
  Write("DISK.INF", "old\r\n");
  {
    DosFiles files;
    files.Open(Path("DISK.INF"), FileMode::kOutput, 1, 0);
    files.Write(1, "new\r\n");
    files.CloseQuietly(1);
  }
  EXPECT_EQ(Read("DISK.INF"), "old\r\n");
  EXPECT_EQ(Names(), (std::set<std::string>{"DISK.INF"}));
}

TEST_F(SaveTest, TemporaryFilesOfDeadRunsGoAndThoseOfLiveOnesStay) {
  // A process id that no longer runs: a child that has ended.
  test::Child ended(test::CopyOfThisProcess([] { return 0; }));
  ASSERT_TRUE(ended.WaitForExit().exited);
  const pid_t child = ended.pid();
  const std::string dead = ".DISK.INF." + std::to_string(child) + ".a1B2c3";
  const std::string dead_old_style = ".DISK.INF." + std::to_string(child) + ".7.tmp";
  // Process 1 runs; the other names are not the save's.
  const std::string live = ".DISK.INF.1.a1B2c3";
  const std::string others[] = {".DISK.INF.x.a1B2c3",
                                ".OTHER.INF." + std::to_string(child) + ".a1B2c3"};
  Write("DISK.INF", "old\r\n");
  for (const std::string& name : {dead, dead_old_style, live, others[0], others[1]})
    Write(name, "left behind");

  ASSERT_EQ(Save("DISK.INF", "new\r\n"), 0);

  EXPECT_EQ(Read("DISK.INF"), "new\r\n");
  EXPECT_EQ(Names(), (std::set<std::string>{"DISK.INF", live, others[0], others[1]}));
}

}  // namespace
}  // namespace quillon::pc
