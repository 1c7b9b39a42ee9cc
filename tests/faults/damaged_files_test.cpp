// Hand-edited and damaged DISK.INF files, read by the real binary at
// start-up: none crashes or hangs, each ends in the menu or in the error
// screen (and ESC brings the menu), the file is left as it was, and reading
// an endless line stops at the 64 KB limit with error 6, memory bounded; a
// file that would block (a FIFO, a socket) is error 75 at once.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "quillon_run.hpp"
#include "sandbox.hpp"
#include "wait.hpp"

namespace quillon::faults {
namespace {

namespace fs = std::filesystem;

struct Case {
  const char* name;
  std::string bytes;  // the content of DISK.INF
  int error;          // 0: the menu comes at once
  // What the menu shows (after the error screen, if any).
  const char* monitor;
  const char* printer;
};

std::string Repeat(char c, std::size_t n) {
  return std::string(n, c);
}

constexpr std::size_t kLimit = 64 * 1024;  // the longest item or line read
constexpr std::size_t kTwoMegabytes = 2 * 1024 * 1024;

std::vector<Case> Cases() {
  const std::string a = "QUILLON 5\r\nabc\r\n";  // lines 1 and 2
  return {
      {"well-formed", a + " 1 \r\n 2 \r\n", 0, "EGA/VGA", "Text (ASCII) Laser"},
      {"empty", "", 62, "CGA/hercules", "ASCII Text"},
      {"one line", "QUILLON 5\r\n", 62, "CGA/hercules", "ASCII Text"},
      {"no line ends", "QUILLON 5abc 1  2 ", 62, "CGA/hercules", "ASCII Text"},
      {"LF only", "QUILLON 5\nabc\n 1 \n 2 \n", 62, "CGA/hercules", "ASCII Text"},
      {"CR only", "QUILLON 5\rabc\r 1 \r 2 \r", 0, "EGA/VGA", "Text (ASCII) Laser"},
      {"code 26 first", "\x1a" + a + " 1 \r\n 2 \r\n", 62, "CGA/hercules", "ASCII Text"},
      {"code 26 in line 1", "QUIL\x1aLON 5\r\nabc\r\n 1 \r\n 2 \r\n", 62, "CGA/hercules",
       "ASCII Text"},
      {"code 26 in line 2",
       "QUILLON 5\r\nab\x1a"
       "c\r\n 1 \r\n 2 \r\n",
       62, "CGA/hercules", "ASCII Text"},
      // Line 3 reads as an empty number (0); line 4 is past the end.
      {"code 26 in line 3",
       a + " \x1a"
           "1 \r\n 2 \r\n",
       62, "CGA/hercules", "ASCII Text"},
      {"code 26 in line 4", a + " 1 \r\n 2\x1a \r\n", 0, "EGA/VGA", "Text (ASCII) Laser"},
      {"code 26 at the end", a + " 1 \r\n 2 \r\n\x1a", 0, "EGA/VGA", "Text (ASCII) Laser"},
      {"NUL in line 1", std::string("QUIL\0LON 5\r\nabc\r\n 1 \r\n 2 \r\n", 27), 0, "EGA/VGA",
       "Text (ASCII) Laser"},
      {"NUL in line 3", a + std::string(" 1\0 \r\n 2 \r\n", 10), 0, "EGA/VGA",
       "Text (ASCII) Laser"},
      {"quote never closed", "\"QUILLON 5\r\nabc\r\n 1 \r\n 2 \r\n", 62, "CGA/hercules",
       "ASCII Text"},
      // Codes outside 16 bits are error 6, as an overflow of the rounding.
      {"monitor code 32768", a + " 32768 \r\n 2 \r\n", 6, "CGA/hercules", "ASCII Text"},
      {"printer code -32769", a + " 1 \r\n-32769 \r\n", 6, "EGA/VGA", "ASCII Text"},
      {"monitor code 32767.5 rounds to 32768", a + " 32767.5 \r\n 2 \r\n", 6, "CGA/hercules",
       "ASCII Text"},
      // A number has no exponent: it ends at the E or D.
      {"monitor code 1E10", a + " 1E10 \r\n 2 \r\n", 0, "EGA/VGA", "Text (ASCII) Laser"},
      {"printer code 1E1", a + " 1 \r\n1E1\r\n", 0, "EGA/VGA", "Postscript Laser"},
      {"printer code 1D1", a + " 1 \r\n1D1\r\n", 0, "EGA/VGA", "Postscript Laser"},
      {"codes at the 16-bit ends", a + " 32767 \r\n-32768.5 \r\n", 0, "EGA/VGA", ""},
      // Long lines: up to the limit is read, one more character is error 6.
      {"line 2 at the limit", "QUILLON 5\r\n" + Repeat('x', kLimit) + "\r\n 1 \r\n 2 \r\n", 0,
       "EGA/VGA", "Text (ASCII) Laser"},
      {"line 2 one past the limit",
       "QUILLON 5\r\n" + Repeat('x', kLimit + 1) + "\r\n 1 \r\n 2 \r\n", 6, "CGA/hercules",
       "ASCII Text"},
      {"2 MB line 2", "QUILLON 5\r\n" + Repeat('x', kTwoMegabytes) + "\r\n 1 \r\n 2 \r\n", 6,
       "CGA/hercules", "ASCII Text"},
      {"2 MB line 1", Repeat('Q', kTwoMegabytes) + "\r\nabc\r\n 1 \r\n 2 \r\n", 6, "CGA/hercules",
       "ASCII Text"},
      {"2 MB quoted line 1", "\"" + Repeat('Q', kTwoMegabytes), 6, "CGA/hercules", "ASCII Text"},
      {"2 MB number", a + Repeat('1', kTwoMegabytes) + "\r\n 2 \r\n", 6, "CGA/hercules",
       "ASCII Text"},
      // Blanks before an item are skipped, and count against the limit.
      {"2 MB of blanks before line 1", Repeat(' ', kTwoMegabytes) + a + " 1 \r\n 2 \r\n", 6,
       "CGA/hercules", "ASCII Text"},
      {"2 MB of blanks before the monitor code", a + Repeat(' ', kTwoMegabytes) + "1 \r\n 2 \r\n",
       6, "CGA/hercules", "ASCII Text"},
  };
}

const char* TextOf(int error) {
  switch (error) {
    case 6:
      return kOverflowText;
    case 53:
      return kNotFoundText;
    default:
      return kNoText;
  }
}

// The peak resident memory of the program itself (since its exec), in kB.
long PeakResidentKb(pid_t pid) {
  return quillon::test::ProcStatus(pid, "VmHWM");
}

// Runs o, whose script then ends by writing the screen to a FIFO, and
// measures the program's peak memory while it is held there.
RunResult RunMeasured(const CaseDir& d, RunOptions o, long& peak_kb) {
  ScreenFifo fifo(d.work() / "end.fifo");
  o.script += "snapshot " + fifo.path().string() + "\n";
  QuillonRun started(o);
  std::string why, screen;
  peak_kb = -1;
  if (fifo.WaitHeld(started.pid(), why)) {
    peak_kb = PeakResidentKb(started.pid());
    fifo.Drain(screen, why);
  }
  if (peak_kb < 0) ::kill(started.pid(), SIGKILL);
  RunResult r = started.Finish();
  if (peak_kb < 0) r.err += "not measured: " + why;
  return r;
}

RunOptions StartOnly(const CaseDir& d) {
  RunOptions o;
  o.cwd = d.pkg();
  o.work = d.work();
  o.script = "snapshot " + (d.work() / "first.txt").string() + "\nkey ESC\n";
  o.deadline = std::chrono::seconds(60);
  return o;
}

// The first screen shows error (or the menu for 0), and the last screen is
// the menu with the given status texts.
void ExpectScreens(const CaseDir& d, const RunResult& r, int error, const char* monitor,
                   const char* printer) {
  EXPECT_EQ(r.status, 3) << r.Describe();
  const std::optional<Screen> first = Screen::Load(d.work() / "first.txt");
  ASSERT_TRUE(first) << r.Describe();
  if (error == 0) {
    EXPECT_TRUE(first->IsMenu()) << first->Dump();
  } else {
    EXPECT_TRUE(first->IsErrorScreen()) << first->Dump();
    EXPECT_EQ(first->ErrorNumber(), error) << first->Dump();
    EXPECT_EQ(first->Message(), TextOf(error));
  }
  ASSERT_TRUE(r.screen) << r.Describe();
  EXPECT_TRUE(r.screen->IsMenu()) << r.screen->Dump();
  EXPECT_EQ(r.screen->Monitor(), monitor);
  EXPECT_EQ(r.screen->Printer(), printer);
}

// Reading stops at the limit: no case needs much more memory than a
// well-formed file.
constexpr long kMemorySlackKb = 4 * 1024;

TEST(DamagedDiskInf, EndsInTheMenuOrTheErrorScreenAndStaysAsItWas) {
  long baseline_kb = -1;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    CaseDir d;
    WriteFile(d.pkg() / "DISK.INF", c.bytes);
    long peak_kb = 0;
    const RunResult r = RunMeasured(d, StartOnly(d), peak_kb);
    ExpectScreens(d, r, c.error, c.monitor, c.printer);
    EXPECT_TRUE(ReadFile(d.pkg() / "DISK.INF") == c.bytes) << "DISK.INF was changed";
    EXPECT_EQ(Listing(d.pkg()), (std::set<std::string>{"DISK.INF"}));
    ASSERT_GT(peak_kb, 0) << r.Describe();
    if (baseline_kb < 0) baseline_kb = peak_kb;  // the well-formed file
    EXPECT_LT(peak_kb, baseline_kb + kMemorySlackKb)
        << "peak resident kB, against " << baseline_kb << " for a well-formed file";
  }
}

TEST(DamagedDiskInf, LinkedToDevZeroStopsAtTheLimitWithBoundedMemory) {
  CaseDir base_dir;
  WriteFile(base_dir.pkg() / "DISK.INF", kFloppyDiskInf);
  RunOptions base_options = StartOnly(base_dir);
  base_options.script += ChangeMonitorScript(base_dir.work() / "after.txt");
  long base_kb = 0;
  const RunResult base = RunMeasured(base_dir, base_options, base_kb);
  ASSERT_EQ(base.status, 3) << base.Describe();

  CaseDir d;
  fs::create_symlink("/dev/zero", d.pkg() / "DISK.INF");
  // Saving reads lines 1 and 2 again first: error 6 before anything is
  // written.
  RunOptions o = StartOnly(d);
  o.script += ChangeMonitorScript(d.work() / "error.txt");
  long peak_kb = 0;
  const RunResult r = RunMeasured(d, o, peak_kb);
  ExpectScreens(d, r, 6, "EGA/VGA", "ASCII Text");
  const std::optional<Screen> error = Screen::Load(d.work() / "error.txt");
  ASSERT_TRUE(error) << r.Describe();
  EXPECT_EQ(error->ErrorNumber(), 6);
  EXPECT_EQ(fs::read_symlink(d.pkg() / "DISK.INF"), "/dev/zero");
  EXPECT_TRUE(fs::is_character_file(d.pkg() / "DISK.INF"));
  EXPECT_EQ(Listing(d.pkg()), (std::set<std::string>{"DISK.INF"}));
  ASSERT_GT(peak_kb, 0) << r.Describe();
  EXPECT_LT(peak_kb, base_kb + kMemorySlackKb)
      << "peak resident kB, against " << base_kb << " for a well-formed file";
}

// Makes a FIFO or a listening socket at path.
void MakeFifo(const fs::path& path) {
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
}

void MakeSocket(const fs::path& path, int& fd) {
  fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un at{};
  at.sun_family = AF_UNIX;
  ASSERT_LT(path.string().size(), sizeof at.sun_path);
  std::strcpy(at.sun_path, path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(::listen(fd, 1), 0);
}

TEST(DamagedDiskInf, FilesThatWouldBlockAreAccessDenied) {
  // An "HD" run reaches the error screen at once (the two seconds are a
  // watchdog: opening such a file used to wait forever); the empty script
  // then ends the run at the error screen.
  for (const bool socket : {false, true}) {
    SCOPED_TRACE(socket ? "socket" : "FIFO");
    CaseDir d;
    int socket_fd = -1;
    if (socket) {
      MakeSocket(d.pkg() / "DISK.INF", socket_fd);
    } else {
      MakeFifo(d.pkg() / "DISK.INF");
    }
    RunOptions o;
    o.cwd = d.pkg();
    o.work = d.work();
    o.tail = {"HD"};
    o.binary = test::UnsanitizedBinary();
    o.deadline = std::chrono::seconds(30);
    const RunResult r = RunQuillon(o);
    if (socket_fd >= 0) ::close(socket_fd);
    EXPECT_FALSE(r.timed_out) << r.Describe();
    EXPECT_EQ(r.status, 3) << r.Describe();
    ASSERT_TRUE(r.screen) << r.Describe();
    EXPECT_EQ(r.screen->ErrorNumber(), 75) << r.screen->Dump();
  }

  // A FIFO as HARDDISK.INF: DISK.INF is written, the FIFO stays.
  CaseDir d;
  WriteFile(d.pkg() / "DISK.INF", kFloppyDiskInf);
  MakeFifo(d.pkg() / "HARDDISK.INF");
  RunOptions o = StartOnly(d);
  o.script += ChangeMonitorScript(d.work() / "error.txt");
  const RunResult r = RunQuillon(o);
  const std::optional<Screen> error = Screen::Load(d.work() / "error.txt");
  ASSERT_TRUE(error) << r.Describe();
  EXPECT_EQ(error->ErrorNumber(), 75) << error->Dump();
  EXPECT_EQ(ReadFile(d.pkg() / "DISK.INF"), kFloppyDiskInfMonitor1);
  EXPECT_TRUE(fs::is_fifo(d.pkg() / "HARDDISK.INF"));
  EXPECT_EQ(Listing(d.pkg()), (std::set<std::string>{"DISK.INF", "HARDDISK.INF"}));
}

TEST(DamagedScript, ANumberOutOfRangeEndsWithStatus2NamingTheLine) {
  CaseDir d;
  WriteFile(d.pkg() / "DISK.INF", kFloppyDiskInf);
  RunOptions o = StartOnly(d);
  o.script = "key ESC\ncell 999999999 999999999\n";
  const RunResult r = RunQuillon(o);
  EXPECT_EQ(r.status, 2) << r.Describe();
  EXPECT_NE(r.err.find("quillon:"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(".script:2: number 999999999 out of range 1..25"), std::string::npos)
      << r.err;
  EXPECT_FALSE(r.screen) << "the program ran";
}

TEST(DamagedDiskInf, DirectoryNamedDiskInfIsAccessDenied) {
  CaseDir d;
  fs::create_directory(d.pkg() / "DISK.INF");
  RunOptions o = StartOnly(d);
  o.script += ChangeMonitorScript(d.work() / "error.txt");
  const RunResult r = RunQuillon(o);
  ExpectScreens(d, r, 75, "EGA/VGA", "ASCII Text");
  EXPECT_TRUE(fs::is_directory(d.pkg() / "DISK.INF"));
  EXPECT_TRUE(fs::is_empty(d.pkg() / "DISK.INF"));
  EXPECT_EQ(Listing(d.pkg()), (std::set<std::string>{"DISK.INF"}));
}

}  // namespace
}  // namespace quillon::faults
