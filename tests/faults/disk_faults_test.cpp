// Disk faults made for real while the monitor type is changed and DISK.INF
// written: a full disk, a write-protected disk, read-only files for an
// unprivileged user, a directory that takes no new file, a missing
// directory, too many open files and a device that fails.
//
// Each case checks the error screen (number and text), that ESC brings the
// menu back with the newly chosen monitor type, and what the files hold
// after: either what they held before or the complete new content, and no
// temporary file left behind.
#include <grp.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "mounts.hpp"
#include "quillon_run.hpp"
#include "sandbox.hpp"

namespace quillon::faults {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

RunOptions Options(const CaseDir& d, std::string script) {
  RunOptions o;
  o.cwd = d.pkg();
  o.work = d.work();
  o.script = std::move(script);
  return o;
}

// Changes the monitor type; the error screen goes to error.txt.
RunResult ChangeMonitor(const CaseDir& d) {
  return RunQuillon(Options(d, ChangeMonitorScript(d.work() / "error.txt")));
}

// The screen at start to start.txt, ESC, then the monitor type changed.
RunResult StartThenChangeMonitor(const CaseDir& d) {
  return RunQuillon(Options(d, "snapshot " + (d.work() / "start.txt").string() + "\nkey ESC\n" +
                                   ChangeMonitorScript(d.work() / "error.txt")));
}

// A package directory on a 64 KB tmpfs of its own, with the floppy edition's
// DISK.INF on it.
class SmallDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    QUILLON_REQUIRE(CanMount(), "no private mounts: " + TheSandbox().why_not);
    std::string why;
    ASSERT_TRUE(MountTmpfs(d.pkg(), 64 * 1024, disk, why)) << why;
    WriteFile(d.pkg() / "DISK.INF", kFloppyDiskInf);
  }

  CaseDir d;
  Mounted disk;
};

// The run changed the monitor type, the save failed with number and text,
// and ESC brought back the menu, which shows the new monitor type.
void ExpectSaveFailed(const CaseDir& d, const RunResult& r, int number, const char* text) {
  const std::optional<Screen> error = Screen::Load(d.work() / "error.txt");
  ASSERT_TRUE(error) << r.Describe();
  EXPECT_TRUE(error->IsErrorScreen()) << error->Dump();
  EXPECT_EQ(error->ErrorNumber(), number) << error->Dump();
  EXPECT_EQ(error->Message(), text);
  EXPECT_EQ(r.status, 3) << r.Describe();
  ASSERT_TRUE(r.screen) << r.Describe();
  EXPECT_TRUE(r.screen->IsMenu()) << r.screen->Dump();
  EXPECT_EQ(r.screen->Monitor(), "EGA/VGA");
}

// In the child: drops every privilege that would let the program write a
// read-only file. As root: becomes the unprivileged user 65534; as the root
// of a user namespace: gives up every capability, also across the exec.
void BecomeUnprivileged() {
  if (IsRealRoot()) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
        ::setresuid(kNobody, kNobody, kNobody) != 0)
      _exit(126);
    return;
  }
  if (::geteuid() != 0) return;  // an ordinary user already
  for (int cap = 0; ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) == 0; ++cap) {
  }
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (::syscall(SYS_capset, &header, data) != 0) _exit(126);
}

// Makes the package directory and its files the unprivileged user's, and
// gives it a copy of the binary it can run.
void HandOver(const CaseDir& d, RunOptions& o) {
  if (!IsRealRoot()) return;
  for (const fs::path& p : {d.pkg(), d.work()}) {
    ASSERT_EQ(::chown(p.c_str(), kNobody, kNobody), 0);
    for (const auto& e : fs::directory_iterator(p))
      ASSERT_EQ(::lchown(e.path().c_str(), kNobody, kNobody), 0);
  }
  o.binary = d.root() / "quillon";
  fs::copy_file(test::QuillonBinary(), o.binary);
  fs::permissions(o.binary, fs::perms(0755));
}

TEST_F(SmallDisk, FullDiskKeepsTheOldFile) {
  std::string why;
  ASSERT_TRUE(FillUp(d.pkg() / "fill", why)) << why;

  const RunResult r = ChangeMonitor(d);
  ExpectSaveFailed(d, r, 61, kDiskFullText);
  EXPECT_EQ(ReadFile(d.pkg() / "DISK.INF"), kFloppyDiskInf);
  EXPECT_EQ(Listing(d.pkg()), (std::set<std::string>{"DISK.INF", "fill"}));
}

TEST_F(SmallDisk, FullDiskWithAHardLinkedFileIsWrittenInPlaceInFull) {
  // A file with a second name is rewritten in place: emptying it gives back
  // the space the new content needs.
  fs::create_hard_link(d.pkg() / "DISK.INF", d.pkg() / "link.inf");
  WriteFile(d.pkg() / "HARDDISK.INF", kFloppyDiskInf);
  std::string why;
  ASSERT_TRUE(FillUp(d.pkg() / "fill", why)) << why;

  const RunResult r = ChangeMonitor(d);
  // DISK.INF fits where it was; HARDDISK.INF, replaced through a new file,
  // finds no room.
  ExpectSaveFailed(d, r, 61, kDiskFullText);
  EXPECT_EQ(ReadFile(d.pkg() / "DISK.INF"), kFloppyDiskInfMonitor1);
  EXPECT_EQ(ReadFile(d.pkg() / "link.inf"), kFloppyDiskInfMonitor1);
  EXPECT_EQ(ReadFile(d.pkg() / "HARDDISK.INF"), kFloppyDiskInf);
  EXPECT_EQ(Listing(d.pkg()),
            (std::set<std::string>{"DISK.INF", "HARDDISK.INF", "fill", "link.inf"}));
}

TEST(DiskFaults, FullDiskFoundOnlyWhenTheFileIsWrittenOut) {
  // An ext2 disk whose device runs out of room underneath it: writing
  // succeeds into the cache, and the flush to the device fails.
  QUILLON_REQUIRE(IsRealRoot(), "loop devices need root");
  CaseDir d;
  const fs::path back = d.root() / "back";
  fs::create_directory(back);
  Mounted device, disk;
  std::string why;
  ASSERT_TRUE(MountTmpfs(back, 2 * 1024 * 1024, device, why)) << why;
  QUILLON_REQUIRE(MakeImage(back / "disk.img", 8 * 1024 * 1024, "ext2", why), why);
  QUILLON_REQUIRE(MountImage(back / "disk.img", "ext2", d.pkg(), false, disk, why), why);
  WriteFile(d.pkg() / "DISK.INF", kFloppyDiskInf);
  ASSERT_TRUE(SyncFs(d.pkg(), why)) << why;
  ASSERT_TRUE(FillUp(back / "fill", why)) << why;

  const RunResult r = ChangeMonitor(d);
  ExpectSaveFailed(d, r, 61, kDiskFullText);

  // What reached the disk: give the device room again, unmount, look.
  fs::remove(back / "fill");
  ASSERT_TRUE(disk.Unmount());
  ASSERT_TRUE(MountImage(back / "disk.img", "ext2", d.pkg(), true, disk, why)) << why;
  EXPECT_EQ(ReadFile(d.pkg() / "DISK.INF"), kFloppyDiskInf);
  EXPECT_EQ(Listing(d.pkg()), (std::set<std::string>{"DISK.INF", "lost+found"}));
}

TEST_F(SmallDisk, WriteProtectedDiskKeepsTheFile) {
  std::string why;
  ASSERT_TRUE(RemountReadOnly(d.pkg(), why)) << why;

  const RunResult r = ChangeMonitor(d);
  ExpectSaveFailed(d, r, 70, kWriteProtectedText);
  EXPECT_EQ(ReadFile(d.pkg() / "DISK.INF"), kFloppyDiskInf);
  EXPECT_EQ(Listing(d.pkg()), (std::set<std::string>{"DISK.INF"}));
}

TEST(DiskFaults, ReadOnlyFilesForAnUnprivilegedUser) {
  struct Case {
    const char* name;
    int disk_inf_mode, hard_disk_inf_mode;  // 0: no HARDDISK.INF
    std::string_view disk_inf_after, hard_disk_inf_after;
  };
  for (const Case& c : {
           // DISK.INF read-only: nothing is written.
           Case{"read-only DISK.INF", 0444, 0, kFloppyDiskInf, ""},
           // HARDDISK.INF read-only: DISK.INF is already written in full.
           Case{"read-only HARDDISK.INF", 0644, 0444, kFloppyDiskInfMonitor1, kFloppyDiskInf},
       }) {
    SCOPED_TRACE(c.name);
    CaseDir d;
    WriteFile(d.pkg() / "DISK.INF", kFloppyDiskInf, c.disk_inf_mode);
    if (c.hard_disk_inf_mode)
      WriteFile(d.pkg() / "HARDDISK.INF", kFloppyDiskInf, c.hard_disk_inf_mode);
    RunOptions o = Options(d, ChangeMonitorScript(d.work() / "error.txt"));
    HandOver(d, o);
    o.in_child = BecomeUnprivileged;

    const RunResult r = RunQuillon(o);
    ExpectSaveFailed(d, r, 75, kNoText);
    EXPECT_EQ(ReadFile(d.pkg() / "DISK.INF"), c.disk_inf_after);
    EXPECT_EQ(fs::status(d.pkg() / "DISK.INF").permissions(), fs::perms(c.disk_inf_mode));
    std::set<std::string> names{"DISK.INF"};
    if (c.hard_disk_inf_mode) {
      names.insert("HARDDISK.INF");
      EXPECT_EQ(ReadFile(d.pkg() / "HARDDISK.INF"), c.hard_disk_inf_after);
    }
    EXPECT_EQ(Listing(d.pkg()), names);
  }
}

TEST(DiskFaults, DirectoryThatTakesNoNewFileGetsTheFilesWrittenInPlace) {
  // Also where the directory cannot even be read, so that no lock can be
  // had on it: the save goes on without one.
  for (const int dir_mode : {0555, 0511}) {
    SCOPED_TRACE(dir_mode);
    CaseDir d;
    WriteFile(d.pkg() / "DISK.INF", kFloppyDiskInf, 0666);
    WriteFile(d.pkg() / "HARDDISK.INF", kFloppyDiskInf, 0666);
    RunOptions o = Options(d, ChangeMonitorScript(d.work() / "after.txt"));
    HandOver(d, o);
    fs::permissions(d.pkg(), fs::perms(dir_mode));
    o.in_child = BecomeUnprivileged;

    const RunResult r = RunQuillon(o);
    fs::permissions(d.pkg(), fs::perms(0755));
    // No error: the menu is back at once with the new monitor type.
    const std::optional<Screen> after = Screen::Load(d.work() / "after.txt");
    ASSERT_TRUE(after) << r.Describe();
    EXPECT_TRUE(after->IsMenu()) << after->Dump();
    EXPECT_EQ(after->Monitor(), "EGA/VGA");
    EXPECT_EQ(ReadFile(d.pkg() / "DISK.INF"), kFloppyDiskInfMonitor1);
    EXPECT_EQ(ReadFile(d.pkg() / "HARDDISK.INF"), kHardDiskInfMonitor1);
    EXPECT_EQ(Listing(d.pkg()), (std::set<std::string>{"DISK.INF", "HARDDISK.INF"}));
  }
}

TEST(DiskFaults, MissingDirectoryIsPathNotFoundAndCreatesNothing) {
  CaseDir d;
  const fs::path pkg = d.pkg();
  RunOptions o = Options(d, "snapshot " + (d.work() / "start.txt").string() + "\nkey ESC\n" +
                                ChangeMonitorScript(d.work() / "error.txt"));
  // The program starts in a directory that is gone.
  o.in_child = [&pkg] {
    if (::rmdir(pkg.c_str()) != 0) _exit(125);
  };

  const RunResult r = RunQuillon(o);
  const std::optional<Screen> start = Screen::Load(d.work() / "start.txt");
  ASSERT_TRUE(start) << r.Describe();
  EXPECT_EQ(start->ErrorNumber(), 76) << start->Dump();
  EXPECT_EQ(start->Message(), kNoText);
  ExpectSaveFailed(d, r, 76, kNoText);
  EXPECT_FALSE(fs::exists(pkg));
  EXPECT_EQ(Listing(d.root()), (std::set<std::string>{"work"}));
}

TEST(DiskFaults, TooManyOpenFilesKeepsTheFile) {
  // Descriptors 0, 1 and 2 are open and the limit is 4: DISK.INF can be read
  // (descriptor 3) but not replaced, which needs the old file and a new one.
  // The sanitizers' own checks would need spare descriptors too: the binary
  // runs without them.
  CaseDir d;
  WriteFile(d.pkg() / "DISK.INF", kFloppyDiskInf);
  RunOptions o = Options(d, ChangeMonitorScript(d.work() / "error.txt"));
  o.binary = test::UnsanitizedBinary();
  o.in_child = [] {
    const rlimit limit{4, 4};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(125);
  };

  const RunResult r = RunQuillon(o);
  ExpectSaveFailed(d, r, 67, kTooManyFilesText);
  EXPECT_EQ(ReadFile(d.pkg() / "DISK.INF"), kFloppyDiskInf);
  EXPECT_EQ(Listing(d.pkg()), (std::set<std::string>{"DISK.INF"}));
}

TEST(DiskFaults, DeviceErrorWhileWritingKeepsTheFile) {
  // An ext2 disk on a loop device whose own disk (ext4) dies after DISK.INF
  // was read: the program still reads from the cache, and writing the new
  // file out to the device fails with an I/O error.
  QUILLON_REQUIRE(IsRealRoot(), "loop devices need root");
  CaseDir d;
  const fs::path lower = d.root() / "lower";
  fs::create_directory(lower);
  Mounted lower_disk, disk;
  std::string why;
  QUILLON_REQUIRE(MakeImage(d.root() / "lower.img", 64 * 1024 * 1024, "ext4", why), why);
  QUILLON_REQUIRE(MountImage(d.root() / "lower.img", "ext4", lower, false, lower_disk, why), why);
  ASSERT_TRUE(MakeImage(lower / "disk.img", 8 * 1024 * 1024, "ext2", why)) << why;
  ASSERT_TRUE(MountImage(lower / "disk.img", "ext2", d.pkg(), false, disk, why)) << why;
  WriteFile(d.pkg() / "DISK.INF", kFloppyDiskInf);
  ASSERT_TRUE(SyncFs(d.pkg(), why)) << why;
  ASSERT_TRUE(SyncFs(lower, why)) << why;
  // Read once, so that the program finds it in the cache.
  ASSERT_EQ(ReadFile(d.pkg() / "DISK.INF"), kFloppyDiskInf);
  QUILLON_REQUIRE(ShutDownExt4(lower, why), why);

  const RunResult r = StartThenChangeMonitor(d);
  const std::optional<Screen> start = Screen::Load(d.work() / "start.txt");
  ASSERT_TRUE(start) << r.Describe();
  ASSERT_TRUE(start->IsMenu()) << "DISK.INF was not read from the cache\n" << start->Dump();
  ExpectSaveFailed(d, r, 57, kDeviceText);

  disk.Unmount();
  lower_disk.Unmount();
  // ext4 replays its journal on mounting, so its device must be writable.
  ASSERT_TRUE(MountImage(d.root() / "lower.img", "ext4", lower, false, lower_disk, why)) << why;
  ASSERT_TRUE(MountImage(lower / "disk.img", "ext2", d.pkg(), true, disk, why)) << why;
  EXPECT_EQ(ReadFile(d.pkg() / "DISK.INF"), kFloppyDiskInf);
  EXPECT_EQ(Listing(d.pkg()), (std::set<std::string>{"DISK.INF", "lost+found"}));
}

TEST(DiskFaults, DeviceErrorWhileReadingAtStartAndOnSave) {
  QUILLON_REQUIRE(IsRealRoot(), "loop devices need root");
  CaseDir d;
  Mounted disk;
  std::string why;
  QUILLON_REQUIRE(MakeImage(d.root() / "disk.img", 64 * 1024 * 1024, "ext4", why), why);
  QUILLON_REQUIRE(MountImage(d.root() / "disk.img", "ext4", d.pkg(), false, disk, why), why);
  WriteFile(d.pkg() / "DISK.INF", kFloppyDiskInf);
  ASSERT_TRUE(SyncFs(d.pkg(), why)) << why;
  QUILLON_REQUIRE(ShutDownExt4(d.pkg(), why), why);

  const RunResult r = StartThenChangeMonitor(d);
  const std::optional<Screen> start = Screen::Load(d.work() / "start.txt");
  ASSERT_TRUE(start) << r.Describe();
  EXPECT_EQ(start->ErrorNumber(), 57) << start->Dump();
  EXPECT_EQ(start->Message(), kDeviceText);
  ExpectSaveFailed(d, r, 57, kDeviceText);

  disk.Unmount();
  ASSERT_TRUE(MountImage(d.root() / "disk.img", "ext4", d.pkg(), false, disk, why)) << why;
  EXPECT_EQ(ReadFile(d.pkg() / "DISK.INF"), kFloppyDiskInf);
  EXPECT_EQ(Listing(d.pkg()), (std::set<std::string>{"DISK.INF", "lost+found"}));
}

}  // namespace
}  // namespace quillon::faults
