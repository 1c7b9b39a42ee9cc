// The command line as a GNU tool's: options, abbreviations, both forms of a
// value, the command tail untouched, and the binary's statuses and messages.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line.hpp"
#include "app/version.hpp"

namespace quillon {
namespace {

namespace fs = std::filesystem;
using Action = CommandLine::Action;

CommandLine Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "/some/path/to/quillon");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data(), nullptr);
}

struct ParseCase {
  std::vector<std::string> args;
  Action action;
  std::string tail;
  std::string display;
  std::string script;
  std::string directory;
};

TEST(CommandLine, ParsesOptionsAsGnuToolsDo) {
  const ParseCase cases[] = {
      {{"-h"}, Action::kHelp, "", "", "", ""},
      {{"--he"}, Action::kHelp, "", "", "", ""},
      {{"-V"}, Action::kVersion, "", "", "", ""},
      {{"--script", "s.txt", "HD"}, Action::kRun, "HD", "", "s.txt", ""},
      {{"--script=s.txt"}, Action::kRun, "", "", "s.txt", ""},
      {{"--scr=s.txt"}, Action::kRun, "", "", "s.txt", ""},
      {{"-C", "pkg"}, Action::kRun, "", "", "", "pkg"},
      {{"-Cpkg"}, Action::kRun, "", "", "", "pkg"},
      {{"--directory=pkg"}, Action::kRun, "", "", "", "pkg"},
      {{"--dir", "pkg"}, Action::kRun, "", "", "", "pkg"},
      {{"--display", "terminal"}, Action::kRun, "", "terminal", "", ""},
      // The first non-option ends the options; "--" too. What follows is
      // the tail, as given.
      {{"  hd", "-h"}, Action::kRun, "  hd -h", "", "", ""},
      {{"--", "-V", "HD"}, Action::kRun, "-V HD", "", "", ""},
      {{"--bogus"}, Action::kUsageError, "", "", "", ""},
      {{"-x"}, Action::kUsageError, "", "", "", ""},
      {{"--s=x"}, Action::kUsageError, "", "", "", ""},  // --script or --snapshot
      {{"--script"}, Action::kUsageError, "", "", "", ""},
      {{"--display=none"}, Action::kUsageError, "", "", "", ""},
      {{"--no-sound=1"}, Action::kUsageError, "", "", "", ""},
  };
  for (const ParseCase& c : cases) {
    const std::string label = ::testing::PrintToString(c.args);
    const CommandLine got = Parse(c.args);
    EXPECT_EQ(got.action, c.action) << label;
    if (c.action != Action::kRun) continue;
    EXPECT_EQ(got.options.command_tail, c.tail) << label;
    EXPECT_EQ(got.options.display, c.display) << label;
    EXPECT_EQ(got.script, c.script) << label;
    EXPECT_EQ(got.directory, c.directory) << label;
  }
  EXPECT_EQ(Parse({"--graphics", "kitty"}).options.graphics, GraphicsStyle::kKitty);
  EXPECT_EQ(Parse({}).options.graphics, GraphicsStyle::kAuto);
  EXPECT_EQ(Parse({"--graphics=pixels"}).action, Action::kUsageError);
}

TEST(CommandLine, HelpNamesEveryOptionAndWhereToReportBugs) {
  const std::string help = HelpText();
  EXPECT_EQ(help.rfind("Usage: quillon [OPTION]... [HD]\n", 0), 0u);
  for (const char* option :
       {"-h, --help", "-V, --version", "-C, --directory=DIR", "--display=", "--script=FILE",
        "--snapshot=FILE", "--graphics=STYLE", "--no-mouse", "--no-sound"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  EXPECT_NE(help.find("Report bugs to: "), std::string::npos);
  EXPECT_EQ(help.back(), '\n');
  EXPECT_EQ(VersionText().rfind("quillon " QUILLON_VERSION "\nCopyright (C) ", 0), 0u);
  EXPECT_NE(VersionText().find("License MIT"), std::string::npos);
}

struct Outcome {
  int status = -1;
  std::string out, err;
  double seconds = 0;
};

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The real binary, standard input from /dev/null, stdout to out_path
// (a file of the test's unless given), in cwd, with env changes.
Outcome RunQuillon(const std::vector<std::string>& args, const fs::path& cwd,
                   const std::vector<std::pair<std::string, const char*>>& env = {},
                   const std::string& out_path = "") {
  const fs::path dir = fs::temp_directory_path() / ("quillon-cl-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path out = out_path.empty() ? dir / "out" : fs::path(out_path);
  const fs::path err = dir / "err";
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0 || chdir(cwd.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // SDL's own allocations
    for (const auto& [name, value] : env) {
      if (value) {
        setenv(name.c_str(), value, 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    std::vector<std::string> all{QUILLON_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Outcome r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (out_path.empty()) r.out = Slurp(out);
  r.err = Slurp(err);
  fs::remove_all(dir);
  return r;
}

const fs::path kDemo = fs::path(QUILLON_SOURCE_DIR) / "demo";

TEST(CommandLineBinary, HelpVersionAndUsageStatuses) {
  Outcome help = RunQuillon({"-h"}, kDemo);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: quillon", 0), 0u);
  Outcome version = RunQuillon({"-V"}, kDemo);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("quillon " QUILLON_VERSION "\n", 0), 0u) << version.out;
  for (const char* option : {"--help", "--version"}) {
    Outcome full = RunQuillon({option}, kDemo, {}, "/dev/full");
    EXPECT_EQ(full.status, 4) << option;
    EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
  }
  Outcome bad = RunQuillon({"--x"}, kDemo);
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err,
            "quillon: unrecognized option '--x'\nTry 'quillon --help' for more information.\n");
}

// A small package of the demo's with a script that ends on the menu: the
// screen text on standard output shows its monitor and printer.
class PackageRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quillon-pkg-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy(kDemo, dir_ / "pkg", fs::copy_options::recursive);
    std::ofstream(dir_ / "menu.script") << "key ESC\n";
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(PackageRun, DirectoryOptionRunsThereFromElsewhere) {
  const std::string disk = Slurp(dir_ / "pkg" / "DISK.INF");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-C", "pkg", "--script", "menu.script"},
        std::vector<std::string>{"--directory=pkg", "--script=menu.script"}}) {
    Outcome r = RunQuillon(args, dir_);
    EXPECT_EQ(r.status, 3) << r.err;  // the script used up on the menu
    EXPECT_NE(r.out.find("Quillon!"), std::string::npos) << r.out;
  }
  EXPECT_EQ(Slurp(dir_ / "pkg" / "DISK.INF"), disk);
  Outcome missing = RunQuillon({"-C", "/missing", "HD"}, dir_);
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err,
            "quillon: cannot change to directory '/missing': No such file or directory\n");
}

TEST_F(PackageRun, FilesThatCannotBeReadOrWrittenGiveTheReason) {
  Outcome script = RunQuillon({"--script=/nonexistent"}, dir_ / "pkg");
  EXPECT_EQ(script.status, 2);
  EXPECT_EQ(script.err,
            "quillon: cannot read script \"/nonexistent\": No such file or directory\n");
  Outcome snapshot =
      RunQuillon({"--script=../menu.script", "--snapshot=/missing/menu.png"}, dir_ / "pkg");
  EXPECT_EQ(snapshot.status, 4);
  EXPECT_EQ(snapshot.err,
            "quillon: cannot write snapshot \"/missing/menu.png\": No such file or directory\n");
}

// A display that cannot open, named by the user, ends at once with the
// reason; the default choice with no terminal to fall back on does too.
TEST(CommandLineBinary, DisplaysThatCannotOpenEndAtOnceNamingThem) {
  const struct {
    std::vector<std::pair<std::string, const char*>> env;
    std::vector<std::string> args;
    const char* named;
  } cases[] = {
      {{{"DISPLAY", ":987"}, {"WAYLAND_DISPLAY", nullptr}, {"SDL_VIDEODRIVER", nullptr}},
       {"--display=window"},
       "\":987\""},
      {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", "bogus-0"}, {"SDL_VIDEODRIVER", nullptr}},
       {"--display=window"},
       "\"bogus-0\""},
      {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", nullptr}, {"SDL_VIDEODRIVER", nullptr}},
       {"--display=window"},
       "DISPLAY"},
      {{{"DISPLAY", ":987"}, {"WAYLAND_DISPLAY", nullptr}, {"SDL_VIDEODRIVER", nullptr}},
       {},
       "\":987\""},
  };
  for (const auto& c : cases) {
    Outcome r = RunQuillon(c.args, kDemo, c.env);
    EXPECT_EQ(r.status, 2) << c.named << ": " << r.err;
    EXPECT_LT(r.seconds, 1.0) << c.named;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("SDL_"), std::string::npos) << r.err;
    // An "HD" run needs no display at all.
    EXPECT_EQ(RunQuillon({"HD"}, kDemo, c.env).status, 0) << c.named;
  }
}

}  // namespace
}  // namespace quillon
