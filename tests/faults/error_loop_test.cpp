// Ten thousand error screens in a row (module 3 missing: item 3, error 53,
// a key, the menu again) leave the program with the descriptors and the
// resident memory it had after the first hundred.
//
// The program is measured from outside while it stands still: the script
// writes the screen to a FIFO after error 100 and after error 10,000, and
// the FIFO's buffer is smaller than a screen, so the program waits inside
// that write until this test has read /proc/<pid> and drains the FIFO.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "quillon_run.hpp"
#include "sandbox.hpp"

namespace quillon::faults {
namespace {

namespace fs = std::filesystem;

constexpr int kWarmUpErrors = 100;
constexpr int kErrors = 10000;

struct Sample {
  long rss_kb = -1;
  std::set<std::string> fds;  // "N -> target", the FIFO left out
};

long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

std::set<std::string> Descriptors(pid_t pid, const fs::path& fifo) {
  std::set<std::string> fds;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const fs::path target = fs::read_symlink(e.path(), ec);
    if (target == fifo) continue;
    fds.insert(e.path().filename().string() + " -> " + target.string());
  }
  return fds;
}

// Measures the program while it is held at the screen, then reads the
// screen out.
bool SampleAtScreen(ScreenFifo& fifo, pid_t pid, Sample& s, std::string& screen, std::string& why) {
  if (!fifo.WaitHeld(pid, why)) return false;
  s.rss_kb = ResidentKb(pid);
  s.fds = Descriptors(pid, fifo.path());
  return fifo.Drain(screen, why);
}

std::string ErrorRounds(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "key 3\nkey ENTER\n";
  return s;
}

// One run of ten thousand errors with binary; the samples after error 100
// and after error 10,000.
void RunErrorLoop(const std::string& binary) {
  CaseDir d;
  WriteFile(d.pkg() / "DISK.INF", kFloppyDiskInf);  // and no orbanth.mod
  ScreenFifo fifo(d.work() / "screen.fifo");

  RunOptions o;
  o.binary = binary;
  o.cwd = d.pkg();
  o.work = d.work();
  o.script = ErrorRounds(kWarmUpErrors) + "snapshot " + fifo.path().string() + "\n" +
             ErrorRounds(kErrors - kWarmUpErrors) + "snapshot " + fifo.path().string() + "\n";
  // Under the address sanitizer, freed memory is given back for reuse at
  // once instead of being held back to catch a use after free.
  o.env = {"ASAN_OPTIONS=quarantine_size_mb=0:thread_local_quarantine_size_kb=0"};
  o.deadline = std::chrono::seconds(180);
  QuillonRun started(o);

  Sample early, late;
  std::string early_screen, late_screen, why;
  const bool sampled = SampleAtScreen(fifo, started.pid(), early, early_screen, why) &&
                       SampleAtScreen(fifo, started.pid(), late, late_screen, why);
  if (!sampled) ::kill(started.pid(), SIGKILL);
  const RunResult r = started.Finish();
  ASSERT_TRUE(sampled) << why << "\n" << r.Describe();

  std::printf("%s\n  after error %d: %ld kB resident, %zu descriptors\n", binary.c_str(),
              kWarmUpErrors, early.rss_kb, early.fds.size());
  std::printf("  after error %d: %ld kB resident, %zu descriptors\n", kErrors, late.rss_kb,
              late.fds.size());

  // Both times the menu is back, after the error screen of the last round.
  for (const std::string* text : {&early_screen, &late_screen}) {
    const std::optional<Screen> s = Screen::Parse(*text);
    ASSERT_TRUE(s) << *text;
    EXPECT_TRUE(s->IsMenu()) << s->Dump();
  }
  EXPECT_EQ(r.status, 3) << r.Describe();
  EXPECT_EQ(early.fds, late.fds);
  EXPECT_GT(early.rss_kb, 0);
  // Growth is what a leak would show; resident memory may also fall when the
  // allocator hands pages back (the sanitizers' allocator does), which is no
  // fault.
  EXPECT_LE(late.rss_kb - early.rss_kb, 1024)
      << "resident kB after error " << kWarmUpErrors << ": " << early.rss_kb << ", after "
      << kErrors << ": " << late.rss_kb;
}

TEST(ErrorLoop, TenThousandErrorScreensKeepDescriptorsAndMemory) {
  // The binary under test, and the same program without the sanitizers (in
  // a sanitizer build), whose memory is what a user's copy uses.
  std::set<std::string> binaries{test::QuillonBinary(), test::UnsanitizedBinary()};
  for (const std::string& binary : binaries) {
    SCOPED_TRACE(binary);
    RunErrorLoop(binary);
  }
}

}  // namespace
}  // namespace quillon::faults
