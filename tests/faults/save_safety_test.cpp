// Saves under kills, limits and other instances: a DISK.INF with a second
// hard link (written in place) killed at each step and at random moments,
// a file size limit of 0, a full disk that takes part of the write, two
// instances saving at the same moment, stale temporary files, the whole
// mode and attributes of the old file, and chains of symbolic links.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>

#include "mounts.hpp"
#include "quillon_run.hpp"
#include "sandbox.hpp"

namespace quillon::faults {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
// The floppy edition's DISK.INF with these codes.
std::string FloppyDiskInf(int monitor, int printer) {
  return "QUILLON 5\r\nabc\r\n " + std::to_string(monitor) + " \r\n " + std::to_string(printer) +
         " \r\n";
}

RunOptions Options(const CaseDir& d, std::string script) {
  RunOptions o;
  o.cwd = d.pkg();
  o.work = d.work();
  o.script = std::move(script);
  o.binary = test::UnsanitizedBinary();
  return o;
}

// The strace binary, or empty when it is not installed.
std::string Strace() {
  for (const char* p : {"/usr/bin/strace", "/bin/strace"})
    if (::access(p, X_OK) == 0) return p;
  return {};
}

// DISK.INF with a second name, link.inf.
void LinkedDiskInf(const CaseDir& d, std::string_view bytes) {
  WriteFile(d.pkg() / "DISK.INF", bytes);
  fs::create_hard_link(d.pkg() / "DISK.INF", d.pkg() / "link.inf");
}

bool StartsWith(const std::string& s, std::string_view prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

TEST(SaveSafety, InPlaceWriteKilledAtEachStepLeavesTheOldOrTheNewContent) {
  const std::string strace = Strace();
  QUILLON_REQUIRE(!strace.empty(), "strace is not installed");
  // The old file is longer than the new content: it is cut to length last.
  const std::string old = std::string(kFloppyDiskInf) + "an old last line\r\n";
  struct Case {
    const char* call;  // killed at its first use, all in the save of DISK.INF
    bool old_kept;     // else the new content is in place (the tail not yet cut off)
  };
  for (const Case& c : {Case{"pwrite64", true}, Case{"fsync", false}, Case{"ftruncate", false}}) {
    SCOPED_TRACE(c.call);
    CaseDir d;
    LinkedDiskInf(d, old);
    RunOptions o = Options(d, ChangeMonitorScript(d.work() / "error.txt"));
    o.under = {strace,
               "-o",
               "/dev/null",
               "-e",
               std::string("trace=") + c.call,
               "-e",
               std::string("inject=") + c.call + ":signal=KILL:when=1"};
    const RunResult r = RunQuillon(o);
    EXPECT_EQ(r.status, 128 + SIGKILL) << r.Describe();
    const std::string after = ReadFile(d.pkg() / "DISK.INF");
    EXPECT_EQ(ReadFile(d.pkg() / "link.inf"), after);
    if (c.old_kept) {
      EXPECT_EQ(after, old);
    } else {
      EXPECT_TRUE(StartsWith(after, kFloppyDiskInfMonitor1)) << after;
      EXPECT_TRUE(after.size() == kFloppyDiskInfMonitor1.size() || after.size() == old.size());
    }
  }
}

TEST(SaveSafety, RandomKillsDuringSavesNeverLeaveAPartialFile) {
  // Each run saves again and again, monitor codes 1 and 0 and printer codes
  // 2 and 0 by turns; a SIGKILL at a random moment of the run finds a save
  // somewhere in its course.
  std::string script;
  for (int i = 0; i < 20; ++i) script += "key 4\nkey 2\nkey 5\nkey 3\nkey 4\nkey 1\nkey 5\nkey 1\n";
  const std::set<std::string> whole = {FloppyDiskInf(0, 0), FloppyDiskInf(1, 0),
                                       FloppyDiskInf(1, 2), FloppyDiskInf(0, 2)};
  CaseDir d;
  LinkedDiskInf(d, kFloppyDiskInf);
  const RunResult full = RunQuillon(Options(d, script));
  ASSERT_EQ(full.status, 3) << full.Describe();

  // The moment is a point of the program's own progress, its time on the
  // CPU, up to half of what a whole run takes: a busy machine stretches a
  // run on the wall clock, not this.
  std::mt19937 random(20261223);
  std::uniform_int_distribution<std::int64_t> moment(0, full.cpu.count() / 2);
  int killed = 0;
  for (int run = 0; run < 100; ++run) {
    QuillonRun started(Options(d, script));
    const std::chrono::nanoseconds at(moment(random));
    ASSERT_TRUE(test::WaitUntil(
        [&] { return !started.Running() || test::CpuTime(started.pid()) >= at; }, test::kDeadline,
        "the run to reach its moment", test::WaitOptions::Every(std::chrono::milliseconds(1))));
    ::kill(started.pid(), SIGKILL);
    const RunResult r = started.Finish();
    killed += r.status == 128 + SIGKILL;
    const std::string after = ReadFile(d.pkg() / "DISK.INF");
    ASSERT_TRUE(whole.count(after)) << "run " << run << ": " << after;
    ASSERT_EQ(ReadFile(d.pkg() / "link.inf"), after);
  }
  EXPECT_GT(killed, 30) << "too few runs were killed before they ended";
}

TEST(SaveSafety, FileSizeLimitOfZeroKeepsTheFileWithError61) {
  // Written in place (a second hard link) and through a temporary file.
  for (const bool linked : {true, false}) {
    SCOPED_TRACE(linked ? "hard-linked" : "one name");
    CaseDir d;
    std::set<std::string> names = {"DISK.INF"};
    if (linked) {
      LinkedDiskInf(d, kFloppyDiskInf);
      names.insert("link.inf");
    } else {
      WriteFile(d.pkg() / "DISK.INF", kFloppyDiskInf);
    }
    // The error screen goes to a FIFO, which the limit does not stop.
    ScreenFifo fifo(d.work() / "error.fifo");
    RunOptions o = Options(d, "key 4\nkey 2\nsnapshot " + fifo.path().string() + "\nkey ESC\n");
    o.in_child = [] {
      const rlimit none{0, 0};
      if (::setrlimit(RLIMIT_FSIZE, &none) != 0) _exit(125);
    };
    QuillonRun started(o);
    std::string why, text;
    const bool held = fifo.WaitHeld(started.pid(), why) && fifo.Drain(text, why);
    if (!held) ::kill(started.pid(), SIGKILL);
    const RunResult r = started.Finish();
    ASSERT_TRUE(held) << why << "\n" << r.Describe();
    const std::optional<Screen> error = Screen::Parse(text);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->ErrorNumber(), 61) << error->Dump();
    EXPECT_EQ(error->Message(), kDiskFullText);
    EXPECT_NE(r.status, 128 + SIGXFSZ) << r.Describe();
    for (const std::string& name : names) EXPECT_EQ(ReadFile(d.pkg() / name), kFloppyDiskInf);
    EXPECT_EQ(Listing(d.pkg()), names);
  }
}

TEST(SaveSafety, FullDiskTakingPartOfAnInPlaceWriteGetsTheOldBytesBack) {
  QUILLON_REQUIRE(CanMount(), "no private mounts: " + TheSandbox().why_not);
  CaseDir d;
  Mounted disk;
  std::string why;
  ASSERT_TRUE(MountTmpfs(d.pkg(), 64 * 1024, disk, why)) << why;
  // Exactly one page, with the codes written without blanks: the new
  // content is longer and needs a page the full disk does not have.
  std::string old = "QUILLON 5\r\n";
  old += std::string(4096 - old.size() - 8, 'x') + "\r\n0\r\n0\r\n";
  ASSERT_EQ(old.size(), 4096u);
  LinkedDiskInf(d, old);
  ASSERT_TRUE(FillUp(d.pkg() / "fill", why)) << why;

  const RunResult r = RunQuillon(Options(d, ChangeMonitorScript(d.work() / "error.txt")));
  const std::optional<Screen> error = Screen::Load(d.work() / "error.txt");
  ASSERT_TRUE(error) << r.Describe();
  EXPECT_EQ(error->ErrorNumber(), 61) << error->Dump();
  EXPECT_TRUE(ReadFile(d.pkg() / "DISK.INF") == old) << "DISK.INF was changed";
  EXPECT_TRUE(ReadFile(d.pkg() / "link.inf") == old) << "link.inf was changed";
}

TEST(SaveSafety, TwoInstancesSavingAtOnceLeaveAMatchingPair) {
  // Both instances wait at the menu, held in the write of a screen. The
  // first is let go to save monitor code 1 and is held up for a tenth of a
  // second once DISK.INF is in place (strace delays the return of its
  // rename); then the second saves printer code 2. Without a lock the second
  // would write both files in that time, and the first then HARDDISK.INF
  // alone. The two run in one package folder, or in two folders whose
  // DISK.INF and HARDDISK.INF link into one store.
  const std::string strace = Strace();
  QUILLON_REQUIRE(!strace.empty(), "strace is not installed");
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "two folders, one store" : "one folder");
    CaseDir d, other;
    const fs::path store = linked ? d.root() / "store" : d.pkg();
    const fs::path second = linked ? other.pkg() : d.pkg();
    if (linked) {
      fs::create_directory(store);
      for (const fs::path& pkg : {d.pkg(), other.pkg()})
        for (const char* name : {"DISK.INF", "HARDDISK.INF"})
          fs::create_symlink(store / name, pkg / name);
    }
    for (int pair = 0; pair < 50; ++pair) {
      SCOPED_TRACE("pair " + std::to_string(pair));
      WriteFile(store / "DISK.INF", kFloppyDiskInf);
      fs::remove(store / "HARDDISK.INF");
      fs::remove(d.work() / "a.fifo");
      fs::remove(other.work() / "b.fifo");
      ScreenFifo fifo_a(d.work() / "a.fifo"), fifo_b(other.work() / "b.fifo");
      RunOptions a = Options(d, "snapshot " + fifo_a.path().string() + "\nkey 4\nkey 2\n");
      RunOptions b = Options(d, "snapshot " + fifo_b.path().string() + "\nkey 5\nkey 3\n");
      a.under = {strace,
                 "-o",
                 "/dev/null",
                 "-e",
                 "trace=rename,renameat,renameat2",
                 "-e",
                 "inject=rename,renameat,renameat2:delay_exit=100000:when=1"};
      b.work = other.work();
      b.cwd = second;
      QuillonRun sa(a), sb(b);
      std::string why, screen;
      bool held = fifo_a.WaitHeld(sa.pid(), why) && fifo_b.WaitHeld(sb.pid(), why) &&
                  fifo_a.Drain(screen, why);
      // The second is let go as soon as the first has put DISK.INF in place.
      const auto saved =
          test::WaitUntil([&] { return ReadFile(store / "DISK.INF") != kFloppyDiskInf; },
                          test::kDeadline, "the first instance to put DISK.INF in place",
                          test::WaitOptions::Every(std::chrono::milliseconds(1)));
      if (held && !saved) why = saved.message();
      held = held && saved && fifo_b.Drain(screen, why);
      if (!held) ::kill(sa.pid(), SIGKILL), ::kill(sb.pid(), SIGKILL);
      const RunResult ra = sa.Finish(), rb = sb.Finish();
      ASSERT_TRUE(held) << why;
      ASSERT_EQ(ra.status, 3) << ra.Describe();
      ASSERT_EQ(rb.status, 3) << rb.Describe();
      const std::string disk = ReadFile(store / "DISK.INF");
      const std::string hard = ReadFile(store / "HARDDISK.INF");
      ASSERT_TRUE(disk == FloppyDiskInf(1, 0) || disk == FloppyDiskInf(0, 2)) << disk;
      // The same codes after the labels.
      ASSERT_EQ(hard.substr(hard.find("abc")), disk.substr(disk.find("abc")));
    }
  }
}

// The raw value of a POSIX access ACL: the owner, user 1000 read, the group
// and mask rwx, others r-x (what "u::rwx,u:1000:r--,g::rwx,m::rwx,o::r-x"
// is stored as).
std::string AccessAcl() {
  std::string v;
  const auto u32 = [&v](std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v += static_cast<char>((x >> (8 * i)) & 0xFF);
  };
  const auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
    v += static_cast<char>(tag & 0xFF);
    v += static_cast<char>(tag >> 8);
    v += static_cast<char>(perm & 0xFF);
    v += static_cast<char>(perm >> 8);
    u32(id);
  };
  u32(2);  // version
  entry(0x01, 7, 0xFFFFFFFF);
  entry(0x02, 4, 1000);
  entry(0x04, 7, 0xFFFFFFFF);
  entry(0x10, 7, 0xFFFFFFFF);
  entry(0x20, 5, 0xFFFFFFFF);
  return v;
}

std::string Attribute(const fs::path& path, const char* name) {
  char value[256];
  const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
  return n < 0 ? std::string("(none)") : std::string(value, static_cast<std::size_t>(n));
}

TEST(SaveSafety, StaleTempFilesGoAndTheWholeModeOwnerAndAttributesStay) {
  QUILLON_REQUIRE(IsRealRoot(), "giving a file to another user needs root");
  CaseDir d;
  const fs::path disk_inf = d.pkg() / "DISK.INF";
  WriteFile(disk_inf, kFloppyDiskInf);
  ASSERT_EQ(::chown(disk_inf.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chmod(disk_inf.c_str(), 02775), 0);
  ASSERT_EQ(::setxattr(disk_inf.c_str(), "user.origin", "kept", 4, 0), 0) << std::strerror(errno);
  const std::string raw_acl = AccessAcl();
  const bool acls = ::setxattr(disk_inf.c_str(), "system.posix_acl_access", raw_acl.data(),
                               raw_acl.size(), 0) == 0;
  const std::string acl = Attribute(disk_inf, "system.posix_acl_access");

  // Left by runs that were killed: 20 of processes that are gone (in both
  // name forms), and one of a process that still runs, and a file of
  // someone else's with a name like them.
  std::set<std::string> names = {"DISK.INF", "HARDDISK.INF"};
  for (int i = 0; i < 20; ++i) {
    test::Child child(test::CopyOfThisProcess([] { return 0; }));
    ASSERT_TRUE(child.WaitForExit().exited);
    const std::string pid = std::to_string(child.pid());
    WriteFile(d.pkg() / (i % 2 ? ".DISK.INF." + pid + ".a1B2c3" : ".DISK.INF." + pid + ".3.tmp"),
              "half");
  }
  const std::string live = ".DISK.INF." + std::to_string(::getpid()) + ".Zz9yY8";
  for (const std::string& name : {live, std::string(".DISK.INF.notes")}) {
    WriteFile(d.pkg() / name, "keep");
    names.insert(name);
  }

  const RunResult r = RunQuillon(Options(d, ChangeMonitorScript(d.work() / "after.txt")));
  const std::optional<Screen> after = Screen::Load(d.work() / "after.txt");
  ASSERT_TRUE(after) << r.Describe();
  EXPECT_TRUE(after->IsMenu()) << after->Dump();
  EXPECT_EQ(ReadFile(disk_inf), kFloppyDiskInfMonitor1);
  EXPECT_EQ(Listing(d.pkg()), names);
  struct stat st {};
  ASSERT_EQ(::stat(disk_inf.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 02775u);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNobody);
  EXPECT_EQ(Attribute(disk_inf, "user.origin"), "kept");
  if (acls) {
    EXPECT_TRUE(Attribute(disk_inf, "system.posix_acl_access") == acl) << "ACL not kept";
  }
}

TEST(SaveSafety, ChainsOfSymbolicLinksStayAndTheLastFileIsReplaced) {
  // DISK.INF -> mid.INF -> store/real.INF; HARDDISK.INF -> hd.INF ->
  // store/hd.INF, which is missing: the save creates it.
  CaseDir d;
  const fs::path pkg = d.pkg();
  fs::create_directory(pkg / "store");
  WriteFile(pkg / "store" / "real.INF", kFloppyDiskInf);
  fs::create_symlink("store/real.INF", pkg / "mid.INF");
  fs::create_symlink("mid.INF", pkg / "DISK.INF");
  fs::create_symlink("store/hd.INF", pkg / "hd.INF");
  fs::create_symlink("hd.INF", pkg / "HARDDISK.INF");
  RunResult r = RunQuillon(Options(d, ChangeMonitorScript(d.work() / "after.txt")));
  std::optional<Screen> after = Screen::Load(d.work() / "after.txt");
  ASSERT_TRUE(after) << r.Describe();
  EXPECT_TRUE(after->IsMenu()) << after->Dump();
  EXPECT_EQ(fs::read_symlink(pkg / "DISK.INF"), "mid.INF");
  EXPECT_EQ(fs::read_symlink(pkg / "mid.INF"), "store/real.INF");
  EXPECT_EQ(fs::read_symlink(pkg / "HARDDISK.INF"), "hd.INF");
  EXPECT_EQ(ReadFile(pkg / "store" / "real.INF"), kFloppyDiskInfMonitor1);
  EXPECT_EQ(ReadFile(pkg / "store" / "hd.INF"), kHardDiskInfMonitor1);
  EXPECT_EQ(Listing(pkg / "store"), (std::set<std::string>{"real.INF", "hd.INF"}));

  // The last target's folder is missing: error 76, DISK.INF already saved.
  fs::remove(pkg / "hd.INF");
  fs::create_symlink("gone/hd.INF", pkg / "hd.INF");
  WriteFile(pkg / "store" / "real.INF", kFloppyDiskInf);
  r = RunQuillon(Options(d, ChangeMonitorScript(d.work() / "error.txt")));
  std::optional<Screen> error = Screen::Load(d.work() / "error.txt");
  ASSERT_TRUE(error) << r.Describe();
  EXPECT_EQ(error->ErrorNumber(), 76) << error->Dump();
  EXPECT_EQ(ReadFile(pkg / "store" / "real.INF"), kFloppyDiskInfMonitor1);
  EXPECT_FALSE(fs::exists(pkg / "gone"));

  // A loop of links: error 76, as the system's "too many levels".
  fs::remove(pkg / "hd.INF");
  fs::create_symlink("HARDDISK.INF", pkg / "hd.INF");
  r = RunQuillon(Options(d, ChangeMonitorScript(d.work() / "error.txt")));
  error = Screen::Load(d.work() / "error.txt");
  ASSERT_TRUE(error) << r.Describe();
  EXPECT_EQ(error->ErrorNumber(), 76) << error->Dump();
  EXPECT_EQ(fs::read_symlink(pkg / "HARDDISK.INF"), "hd.INF");

  // A dangling DISK.INF chain: error 53 at start and from the re-read of
  // the save, and nothing is created.
  fs::remove(pkg / "store" / "real.INF");
  r = RunQuillon(Options(d, ChangeMonitorScript(d.work() / "error.txt")));
  error = Screen::Load(d.work() / "error.txt");
  ASSERT_TRUE(error) << r.Describe();
  EXPECT_EQ(error->ErrorNumber(), 53) << error->Dump();
  EXPECT_EQ(Listing(pkg / "store"), (std::set<std::string>{"hd.INF"}));
}

TEST(SaveSafety, AnotherInstancesLockHoldsTheSaveBack) {
  // While another instance holds the lock the save waits; it goes on once
  // the lock is given up.
  CaseDir d;
  WriteFile(d.pkg() / "DISK.INF", kFloppyDiskInf);
  const int dir = ::open(d.pkg().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  ASSERT_EQ(::flock(dir, LOCK_EX), 0);
  ScreenFifo fifo(d.work() / "held.fifo");
  RunOptions o = Options(
      d, "snapshot " + fifo.path().string() + "\n" + ChangeMonitorScript(d.work() / "after.txt"));
  QuillonRun started(o);
  std::string why, text;
  ASSERT_TRUE(fifo.WaitHeld(started.pid(), why) && fifo.Drain(text, why)) << why;
  // Blocked in flock (the system call number shows in /proc).
  const auto waiting =
      test::WaitUntil([&] { return test::WaitingInSyscall(started.pid()) == SYS_flock; },
                      test::kDeadline, "the save to wait in flock");
  const std::string during = ReadFile(d.pkg() / "DISK.INF");
  ::close(dir);
  const RunResult r = started.Finish();
  EXPECT_TRUE(waiting) << "the save did not wait for the lock";
  EXPECT_EQ(during, kFloppyDiskInf);
  EXPECT_EQ(r.status, 3) << r.Describe();
  EXPECT_EQ(ReadFile(d.pkg() / "DISK.INF"), kFloppyDiskInfMonitor1);
}

}  // namespace
}  // namespace quillon::faults
