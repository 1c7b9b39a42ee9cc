// Starting a module through the real binary: module files that cannot be
// started each give an error number and the menu comes back; a module that
// can is started as ./name in place of the program, with no PATH search and
// no shell.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "quillon_run.hpp"
#include "sandbox.hpp"

namespace quillon::faults {
namespace {

namespace fs = std::filesystem;

RunOptions ChooseItem3(const CaseDir& d) {
  WriteFile(d.pkg() / "DISK.INF", kFloppyDiskInf);
  RunOptions o;
  o.cwd = d.pkg();
  o.work = d.work();
  o.script = "key 3\nsnapshot " + (d.work() / "error.txt").string() + "\nkey ESC\n";
  return o;
}

TEST(LaunchFaults, ModulesThatCannotStartGiveAnErrorAndTheMenuComesBack) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;  // makes orbanth.mod
    int error;
    const char* text;
  };
  const auto file = [](std::string bytes, int mode) {
    return [bytes, mode](const fs::path& p) { WriteFile(p, bytes, mode); };
  };
  for (const Case& c : {
           Case{"no run permission", file(ReadFile(test::ProbeProgram()), 0644), 75, kNoText},
           Case{"a directory", [](const fs::path& p) { fs::create_directory(p); }, 75, kNoText},
           // Opening it to look at its start would wait for a writer.
           Case{"a FIFO that may be run",
                [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0755), 0); }, 75, kNoText},
           Case{"not a program", file("MZ\x90\0 an old DOS program\r\n", 0755), 54, kNoText},
           Case{"an empty file", file("", 0755), 54, kNoText},
           Case{"symbolic link to nothing",
                [](const fs::path& p) { fs::create_symlink("gone.mod", p); }, 53, kNotFoundText},
           Case{"a script whose interpreter is missing", file("#!/nonexistent/sh\n", 0755), 53,
                kNotFoundText},
       }) {
    SCOPED_TRACE(c.name);
    CaseDir d;
    RunOptions o = ChooseItem3(d);
    c.make(d.pkg() / "orbanth.mod");
    const RunResult r = RunQuillon(o);
    const std::optional<Screen> error = Screen::Load(d.work() / "error.txt");
    ASSERT_TRUE(error) << r.Describe();
    EXPECT_TRUE(error->IsErrorScreen()) << error->Dump();
    EXPECT_EQ(error->ErrorNumber(), c.error) << error->Dump();
    EXPECT_EQ(error->Message(), c.text);
    EXPECT_EQ(r.status, 3) << r.Describe();
    ASSERT_TRUE(r.screen) << r.Describe();
    EXPECT_TRUE(r.screen->IsMenu()) << r.screen->Dump();
  }
}

// The report the probe module writes: its pid, parent, argv[0], the
// descriptors it inherited and its environment.
struct ProbeReport {
  std::map<std::string, std::string> fields;
  std::set<int> fds;
  std::set<std::string> env;
};

ProbeReport ReadReport(const fs::path& path) {
  ProbeReport r;
  std::string text = ReadFile(path);
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    start = end == std::string::npos ? text.size() : end + 1;
    const std::size_t blank = line.find(' ');
    const std::string key = line.substr(0, blank), value = line.substr(blank + 1);
    if (key == "fd") {
      r.fds.insert(std::stoi(value));
    } else if (key == "env") {
      r.env.insert(value);
    } else {
      r.fields[key] = value;
    }
  }
  return r;
}

TEST(LaunchFaults, NoPathSearchWhenTheModuleIsMissingHere) {
  CaseDir d;
  RunOptions o = ChooseItem3(d);
  // A directory on PATH holds a module of that name; the program must not
  // find it there.
  const fs::path bin = d.root() / "bin";
  fs::create_directory(bin);
  test::InstallProbe(bin / "orbanth.mod");
  o.env = {"PATH=" + bin.string() + ":/usr/bin:/bin",
           "QUILLON_PROBE_OUT=" + (d.work() / "probe.txt").string()};

  const RunResult r = RunQuillon(o);
  const std::optional<Screen> error = Screen::Load(d.work() / "error.txt");
  ASSERT_TRUE(error) << r.Describe();
  EXPECT_EQ(error->ErrorNumber(), 53) << error->Dump();
  EXPECT_EQ(error->Message(), kNotFoundText);
  ASSERT_TRUE(r.screen) << r.Describe();
  EXPECT_TRUE(r.screen->IsMenu());
  EXPECT_FALSE(fs::exists(d.work() / "probe.txt")) << "the module on PATH was started";
}

// Puts the probe in place of /bin/sh (in this process's own mounts), so that
// any shell started meanwhile leaves a mark.
class ShellTrap {
 public:
  ShellTrap(const fs::path& copy, std::string& why) {
    std::error_code ec;
    target_ = fs::canonical("/bin/sh", ec);
    if (ec) {
      why = "no /bin/sh";
      return;
    }
    test::InstallProbe(copy);
    if (::mount(copy.c_str(), target_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      why = "cannot put a trap over " + target_.string() + ": " + std::strerror(errno);
      target_.clear();
    }
  }
  ~ShellTrap() {
    if (!target_.empty()) ::umount2(target_.c_str(), MNT_DETACH);
  }
  bool armed() const { return !target_.empty(); }

 private:
  fs::path target_;
};

TEST(LaunchFaults, TheModuleRunsAsDotSlashNameInThisProcessWithoutAShell) {
  QUILLON_REQUIRE(CanMount(), "no private mounts for the shell trap: " + TheSandbox().why_not);
  CaseDir d;
  RunOptions o = ChooseItem3(d);
  test::InstallProbe(d.pkg() / "orbanth.mod");
  std::string why;
  ShellTrap trap(d.root() / "sh", why);
  QUILLON_REQUIRE(trap.armed(), why);
  const fs::path report = d.work() / "probe.txt";
  const fs::path trapped = d.work() / "shell.txt";
  // A PATH without "." and a clean environment, to see it arrive unchanged.
  o.clean_env = true;
  o.env = {"PATH=/usr/bin:/bin", "QUILLON_PROBE_OUT=" + report.string(),
           "QUILLON_SHELL_TRAP=" + trapped.string()};
  // A descriptor the program inherits and must not hand on.
  o.in_child = [] {
    const int fd = ::open("/dev/null", O_RDONLY);
    if (fd < 0 || ::dup2(fd, 50) != 50) _exit(125);
  };

  const RunResult r = RunQuillon(o);
  EXPECT_EQ(r.status, 0) << r.Describe();
  EXPECT_FALSE(fs::exists(trapped)) << ReadFile(trapped);
  ASSERT_TRUE(fs::exists(report)) << r.Describe();
  const ProbeReport p = ReadReport(report);
  // The module replaced the program: same process, same parent.
  EXPECT_EQ(p.fields.at("pid"), std::to_string(r.pid));
  EXPECT_EQ(p.fields.at("ppid"), std::to_string(::getpid()));
  EXPECT_EQ(p.fields.at("argv0"), "orbanth.mod");
  // Standard input, output and error, nothing else.
  EXPECT_EQ(p.fds, (std::set<int>{0, 1, 2}));
  EXPECT_EQ(p.env, std::set<std::string>(o.env.begin(), o.env.end()));
}

}  // namespace
}  // namespace quillon::faults
