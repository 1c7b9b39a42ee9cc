// The pair a save writes stays whole, and the save goes where writing is
// allowed: SIGINT, SIGTERM and SIGHUP during a save (injected at its system
// calls, and at random moments of six hundred saves), folders sharing one
// store through links, a sticky shared folder, a disk without inodes, a
// DISK.INF whose read would wait, and memory that runs out at start-up.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "mounts.hpp"
#include "pty.hpp"
#include "quillon_run.hpp"
#include "sandbox.hpp"

namespace quillon::faults {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

std::string Pair(const char* label, int monitor, int printer) {
  return std::string(label) + "\r\nabc\r\n " + std::to_string(monitor) + " \r\n " +
         std::to_string(printer) + " \r\n";
}
std::string Floppy(int monitor, int printer) {
  return Pair("QUILLON 5", monitor, printer);
}
std::string HardDisk(int monitor, int printer) {
  return Pair("QUILLON", monitor, printer);
}

// Lines 2 to 4: what DISK.INF and HARDDISK.INF of one save share.
std::string AfterLabel(const std::string& file) {
  const auto end = file.find("\r\n");
  return end == std::string::npos ? "(one line) " + file : file.substr(end);
}

std::string Strace() {
  for (const char* p : {"/usr/bin/strace", "/bin/strace"})
    if (::access(p, X_OK) == 0) return p;
  return {};
}

RunOptions Options(const fs::path& pkg, const fs::path& work, std::string script) {
  RunOptions o;
  o.cwd = pkg;
  o.work = work;
  o.script = std::move(script);
  o.binary = test::UnsanitizedBinary();
  return o;
}

RunOptions Options(const CaseDir& d, std::string script) {
  return Options(d.pkg(), d.work(), std::move(script));
}

void FreshPair(const fs::path& dir) {
  WriteFile(dir / "DISK.INF", Floppy(0, 0));
  WriteFile(dir / "HARDDISK.INF", HardDisk(0, 0));
}

const std::set<std::string> kPairOnly = {"DISK.INF", "HARDDISK.INF"};

// True while another process holds the save lock of dir.
bool Locked(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // gives a lock taken here back at once
  return taken;
}

TEST(WholeSave, SignalsDuringASaveWaitForItsLastFile) {
  // strace sends the signal as the save makes one of its calls: the sync
  // of DISK.INF's temporary file (fsync 1), of the folder (2), of
  // HARDDISK.INF's temporary file (3), DISK.INF's rename; or makes one of
  // them fail too, so that the save ends in an error with the signal held.
  const std::string strace = Strace();
  QUILLON_REQUIRE(!strace.empty(), "strace is not installed");
  struct Case {
    const char* call;
    int when;
    const char* error;  // or none
    std::string disk, hard;
  };
  const Case cases[] = {
      {"fsync", 1, nullptr, Floppy(0, 2), HardDisk(0, 2)},
      {"fsync", 2, nullptr, Floppy(0, 2), HardDisk(0, 2)},
      {"fsync", 3, nullptr, Floppy(0, 2), HardDisk(0, 2)},
      {"rename", 1, nullptr, Floppy(0, 2), HardDisk(0, 2)},
      // Error 57 on DISK.INF: nothing changes; on HARDDISK.INF: DISK.INF
      // keeps its new content.
      {"fsync", 1, "EIO", Floppy(0, 0), HardDisk(0, 0)},
      {"fsync", 3, "EIO", Floppy(0, 2), HardDisk(0, 0)},
  };
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(strsignal(sig)) + " at " + c.call + " " + std::to_string(c.when) +
                   (c.error ? std::string(" failing with ") + c.error : ""));
      CaseDir d;
      FreshPair(d.pkg());
      RunOptions o = Options(d, "key 5\nkey 3\n");
      std::string inject = std::string("inject=") + c.call + ":signal=SIG" + sigabbrev_np(sig) +
                           ":when=" + std::to_string(c.when);
      if (c.error) inject += std::string(":error=") + c.error;
      o.under = {strace, "-f",  "-o", "/dev/null", "-e", std::string("trace=") + c.call,
                 "-e",   inject};
      const RunResult r = RunQuillon(o);
      EXPECT_EQ(r.status, 128 + sig) << r.Describe();
      EXPECT_EQ(ReadFile(d.pkg() / "DISK.INF"), c.disk);
      EXPECT_EQ(ReadFile(d.pkg() / "HARDDISK.INF"), c.hard);
      EXPECT_EQ(Listing(d.pkg()), kPairOnly) << "a temporary file was left";
    }
  }
}

TEST(WholeSave, SignalDuringASaveAtTheTerminalWaitsForItsLastFile) {
  // The terminal front end has handlers of its own: the signal, sent as
  // HARDDISK.INF's temporary file is synced, ends the run once that file
  // is in place, the terminal given back.
  const std::string strace = Strace();
  QUILLON_REQUIRE(!strace.empty(), "strace is not installed");
  for (const int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    CaseDir d;
    FreshPair(d.pkg());
    test::PtyProcess::Options o;
    o.args = {strace,
              "-f",
              "-o",
              "/dev/null",
              "-e",
              "trace=fsync",
              "-e",
              std::string("inject=fsync:signal=SIG") + sigabbrev_np(sig) + ":when=3",
              test::UnsanitizedBinary(),
              "--display=terminal",
              "--no-sound"};
    o.cwd = d.pkg();
    test::PtyProcess p(o);
    ASSERT_TRUE(p.WaitForText(0, 5, "T")) << p.Describe();
    p.Send(" ");
    // (Under strace the program's idleness cannot be seen: its screens are.)
    ASSERT_TRUE(p.WaitForText(19, 19, "or press number to make your selection.")) << p.Describe();
    p.Send("5");
    ASSERT_TRUE(
        p.WaitUntil([&] { return p.screen().Dump().find("ASCII Laser") != std::string::npos; },
                    test::kDeadline, "the printer screen"))
        << p.Describe();
    p.Send("3");
    const std::optional<int> status = p.WaitForExit();
    ASSERT_TRUE(status) << p.Describe();
    EXPECT_EQ(*status, 128 + sig) << p.Describe();
    EXPECT_TRUE(p.TerminalRestored());
    EXPECT_EQ(ReadFile(d.pkg() / "DISK.INF"), Floppy(0, 2));
    EXPECT_EQ(ReadFile(d.pkg() / "HARDDISK.INF"), HardDisk(0, 2));
    EXPECT_EQ(Listing(d.pkg()), kPairOnly) << "a temporary file was left";
  }
}

TEST(WholeSave, RandomSignalsDuringSixHundredSavesLeaveAWholePair) {
  // Each run saves 600 times (monitor and printer codes by turns) and gets
  // one SIGINT, SIGTERM or SIGHUP right after a random one of its first 450
  // DISK.INF renames (as this process sees them: a busy machine may let it
  // miss some), the moment between the two files of a save.
  QUILLON_REQUIRE(CanMount(), "no private mounts: " + TheSandbox().why_not);
  CaseDir d;
  Mounted disk;
  std::string why;
  ASSERT_TRUE(MountTmpfs(d.pkg(), 1024 * 1024, disk, why)) << why;
  std::string script;
  for (int i = 0; i < 150; ++i)
    script += "key 4\nkey 2\nkey 5\nkey 3\nkey 4\nkey 1\nkey 5\nkey 1\n";
  std::mt19937 random(20261226);
  std::uniform_int_distribution<int> save(1, 450);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  std::uniform_int_distribution<int> which(0, 2);
  int killed = 0;
  for (int run = 0; run < 300; ++run) {
    FreshPair(d.pkg());
    const fs::path disk_inf = d.pkg() / "DISK.INF";
    const auto inode = [&disk_inf] {
      struct stat st {};
      return ::stat(disk_inf.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    ino_t last = inode();
    QuillonRun started(Options(d, script));
    const int renames = save(random), sig = signals[which(random)];
    int seen = 0;
    test::WaitOptions spin;
    spin.step = [](std::chrono::milliseconds) { std::this_thread::yield(); };
    ASSERT_TRUE(test::WaitUntil(
        [&] {
          if (const ino_t now = inode(); now != last) last = now, ++seen;
          return seen >= renames || !started.Running();
        },
        std::chrono::seconds(120), "the run to reach its save", spin));
    ::kill(started.pid(), sig);
    const RunResult r = started.Finish();
    ASSERT_TRUE(r.status == 3 || r.status == 128 + sig) << "run " << run << "\n" << r.Describe();
    killed += r.status == 128 + sig;
    const std::string a = ReadFile(disk_inf), b = ReadFile(d.pkg() / "HARDDISK.INF");
    ASSERT_EQ(AfterLabel(a), AfterLabel(b)) << "run " << run << " split the pair";
    ASSERT_EQ(Listing(d.pkg()), kPairOnly) << "run " << run << " left a temporary file";
  }
  // Enough of them to mean something: on a busy machine a run may well end
  // before its signal comes.
  EXPECT_GT(killed, 30) << "only " << killed << " of 300 runs were ended by their signal";
}

TEST(WholeSave, StoresLinkedCrosswiseAreLockedInOneOrder) {
  // Folder a: DISK.INF -> one/, HARDDISK.INF -> two/; folder b the other
  // way round. The first instance is held up a tenth of a second once it
  // has its first lock: taken in the order of the names, each would then
  // hold one lock and wait for the other's.
  const std::string strace = Strace();
  QUILLON_REQUIRE(!strace.empty(), "strace is not installed");
  CaseDir d;
  const fs::path one = d.root() / "one", two = d.root() / "two", a = d.root() / "a",
                 b = d.root() / "b";
  for (const fs::path& p : {one, two, a, b}) fs::create_directories(p);
  fs::create_symlink("../one/DISK.INF", a / "DISK.INF");
  fs::create_symlink("../two/HARDDISK.INF", a / "HARDDISK.INF");
  fs::create_symlink("../two/DISK.INF", b / "DISK.INF");
  fs::create_symlink("../one/HARDDISK.INF", b / "HARDDISK.INF");
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    FreshPair(one);
    FreshPair(two);
    fs::remove(d.work() / "a.fifo");
    fs::remove(d.work() / "b.fifo");
    ScreenFifo fifo_a(d.work() / "a.fifo"), fifo_b(d.work() / "b.fifo");
    RunOptions oa =
        Options(a, d.work() / "a", "snapshot " + fifo_a.path().string() + "\nkey 4\nkey 2\n");
    RunOptions ob =
        Options(b, d.work() / "b", "snapshot " + fifo_b.path().string() + "\nkey 5\nkey 3\n");
    fs::create_directories(oa.work);
    fs::create_directories(ob.work);
    oa.deadline = ob.deadline = std::chrono::seconds(60);
    oa.under = {strace,
                "-o",
                "/dev/null",
                "-e",
                "trace=flock",
                "-e",
                "inject=flock:delay_exit=100000:when=1"};
    QuillonRun sa(oa), sb(ob);
    std::string why, screen;
    bool held = fifo_a.WaitHeld(sa.pid(), why) && fifo_b.WaitHeld(sb.pid(), why) &&
                fifo_a.Drain(screen, why);
    // The second is let go while the first holds its first lock.
    const auto first = test::WaitUntil([&] { return Locked(one) || Locked(two); }, test::kDeadline,
                                       "the first instance to take a lock",
                                       test::WaitOptions::Every(std::chrono::milliseconds(1)));
    if (held && !first) why = first.message();
    held = held && first && fifo_b.Drain(screen, why);
    if (!held) ::kill(sa.pid(), SIGKILL), ::kill(sb.pid(), SIGKILL);
    const RunResult ra = sa.Finish(), rb = sb.Finish();
    ASSERT_TRUE(held) << why;
    ASSERT_EQ(ra.status, 3) << ra.Describe();
    ASSERT_EQ(rb.status, 3) << rb.Describe();
    EXPECT_EQ(ReadFile(one / "DISK.INF"), Floppy(1, 0));
    EXPECT_EQ(ReadFile(two / "HARDDISK.INF"), HardDisk(1, 0));
    EXPECT_EQ(ReadFile(two / "DISK.INF"), Floppy(0, 2));
    EXPECT_EQ(ReadFile(one / "HARDDISK.INF"), HardDisk(0, 2));
  }
}

TEST(WholeSave, StickyFolderOfAnotherUserIsSavedInPlace) {
  // A shared folder (mode 1777) with the files root's and writable by all:
  // the unprivileged user may write them but not rename over them.
  QUILLON_REQUIRE(IsRealRoot(), "a second user needs root");
  CaseDir d;
  FreshPair(d.pkg());
  for (const char* name : {"DISK.INF", "HARDDISK.INF"})
    ASSERT_EQ(::chmod((d.pkg() / name).c_str(), 0666), 0);
  ASSERT_EQ(::chmod(d.pkg().c_str(), 01777), 0);
  ASSERT_EQ(::chown(d.work().c_str(), kNobody, kNobody), 0);
  RunOptions o = Options(d, ChangeMonitorScript(d.work() / "after.txt"));
  o.binary = d.root() / "quillon";
  fs::copy_file(test::UnsanitizedBinary(), o.binary);
  fs::permissions(o.binary, fs::perms(0755));
  o.in_child = [] {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
        ::setresuid(kNobody, kNobody, kNobody) != 0)
      _exit(126);
  };
  const RunResult r = RunQuillon(o);
  const std::optional<Screen> after = Screen::Load(d.work() / "after.txt");
  ASSERT_TRUE(after) << r.Describe();
  EXPECT_TRUE(after->IsMenu()) << after->Dump();
  EXPECT_EQ(ReadFile(d.pkg() / "DISK.INF"), Floppy(1, 0));
  EXPECT_EQ(ReadFile(d.pkg() / "HARDDISK.INF"), HardDisk(1, 0));
  EXPECT_EQ(Listing(d.pkg()), kPairOnly) << "a temporary file was left";
  struct stat st {};
  ASSERT_EQ(::stat((d.pkg() / "DISK.INF").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u) << "the file changed hands";
}

TEST(WholeSave, DiskWithoutInodesIsSavedInPlace) {
  QUILLON_REQUIRE(CanMount(), "no private mounts: " + TheSandbox().why_not);
  CaseDir d;
  if (::mount("quillon-faults", d.pkg().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
              "size=256k,nr_inodes=8,mode=0755") != 0)
    FAIL() << "mounting a tmpfs with 8 inodes: " << std::strerror(errno);
  Mounted disk(d.pkg());
  FreshPair(d.pkg());
  // Every inode left taken.
  int n = 0;
  for (;; ++n) {
    const int fd = ::open((d.pkg() / ("f" + std::to_string(n))).c_str(),
                          O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) {
      ASSERT_EQ(errno, ENOSPC) << std::strerror(errno);
      break;
    }
    ::close(fd);
  }
  std::set<std::string> names = kPairOnly;
  for (int i = 0; i < n; ++i) names.insert("f" + std::to_string(i));
  const RunResult r = RunQuillon(Options(d, ChangeMonitorScript(d.work() / "after.txt")));
  const std::optional<Screen> after = Screen::Load(d.work() / "after.txt");
  ASSERT_TRUE(after) << r.Describe();
  EXPECT_TRUE(after->IsMenu()) << after->Dump();
  EXPECT_EQ(ReadFile(d.pkg() / "DISK.INF"), Floppy(1, 0));
  EXPECT_EQ(ReadFile(d.pkg() / "HARDDISK.INF"), HardDisk(1, 0));
  EXPECT_EQ(Listing(d.pkg()), names);
}

TEST(WholeSave, DiskInfWhoseReadWouldWaitIsError75) {
  // The kernel's trace pipe is a regular file whose read waits for trace
  // data that never comes: at start-up and in an "HD" run alike.
  QUILLON_REQUIRE(IsRealRoot(), "mounting tracefs needs root");
  CaseDir d;
  const fs::path trace = d.root() / "trace";
  fs::create_directories(trace);
  const bool mounted = ::mount("nodev", trace.c_str(), "tracefs", 0, nullptr) == 0;
  QUILLON_REQUIRE(mounted, std::string("mounting tracefs: ") + std::strerror(errno));
  Mounted tracefs(trace);
  fs::create_symlink(trace / "trace_pipe", d.pkg() / "DISK.INF");
  for (const bool hd : {false, true}) {
    SCOPED_TRACE(hd ? "HD" : "menu");
    const fs::path error_txt = d.work() / "error.txt";
    fs::remove(error_txt);
    RunOptions o = Options(d, "snapshot " + error_txt.string() + "\nkey ESC\n");
    if (hd) o.tail = {"HD"};
    o.deadline = std::chrono::seconds(60);
    const RunResult r = RunQuillon(o);
    ASSERT_FALSE(r.timed_out) << "the read waited\n" << r.Describe();
    const std::optional<Screen> error = Screen::Load(error_txt);
    ASSERT_TRUE(error) << r.Describe();
    EXPECT_EQ(error->ErrorNumber(), 75) << error->Dump();
  }
}

TEST(WholeSave, MemoryShortAtStartUpIsAMessageNeverAnAbort) {
  // From 2 MB of address space (less than the C library needs, so the
  // loader refuses at first) in steps of 100 KB up to where the run goes
  // through (and to 8 MB in any case), then in steps of 4 KB between the
  // last limit the loader refused and the first that ran: the loader may
  // refuse (127), the program says it is out of memory (2), or it runs
  // (3); never an abort, another signal or a core.
  CaseDir d;
  FreshPair(d.pkg());
  long refused = 0, ran = 0;
  int out_of_memory = 0;
  const auto run_at = [&](long kb) {
    SCOPED_TRACE("ulimit -v " + std::to_string(kb));
    RunOptions o = Options(d, "key 4\nkey 2\n");
    o.in_child = [kb] {
      const rlim_t bytes = static_cast<rlim_t>(kb) * 1024;
      const rlimit core{0, 0}, space{bytes, bytes};
      if (::setrlimit(RLIMIT_CORE, &core) != 0 || ::setrlimit(RLIMIT_AS, &space) != 0) _exit(125);
    };
    const RunResult r = RunQuillon(o);
    EXPECT_TRUE(r.status == 127 || r.status == 2 || r.status == 3) << r.Describe();
    EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err;
    if (r.status == 2) {
      ++out_of_memory;
      EXPECT_EQ(r.err, "quillon: out of memory\n");
    }
    if (r.status == 127) refused = kb;
    if (r.status == 3 && ran == 0) ran = kb;
  };
  for (long kb = 2000; kb <= 8000 || (ran == 0 && kb <= 64000); kb += 100) run_at(kb);
  ASSERT_NE(refused, 0) << "the loader refused no limit";
  ASSERT_NE(ran, 0) << "no limit let the program run";
  for (long kb = refused + 4; kb < ran; kb += 4) run_at(kb);
  EXPECT_GT(out_of_memory, 0) << "no limit fell between the loader and the program";
}

}  // namespace
}  // namespace quillon::faults
