// The command line as a GNU tool's: options, abbreviations, both forms of a
// value, the command tail untouched, and the binary's statuses and messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line.hpp"
#include "app/version.hpp"
#include "child.hpp"
#include "files.hpp"
#include "scratch_package.hpp"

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
      // --help and --version act when read: the first wins, and what comes
      // after it is not looked at; an error before it still counts.
      {{"-hV"}, Action::kHelp, "", "", "", ""},
      {{"-Vh"}, Action::kVersion, "", "", "", ""},
      {{"--version", "--help"}, Action::kVersion, "", "", "", ""},
      {{"--help", "--display=foo"}, Action::kHelp, "", "", "", ""},
      {{"-V", "--bogus", "-C"}, Action::kVersion, "", "", "", ""},
      {{"--bogus", "--help"}, Action::kUsageError, "", "", "", ""},
      // -C goes on from the -C before, as git, make and tar take it.
      {{"-C", "/usr/share", "-C", "quillon/demo"},
       Action::kRun,
       "",
       "",
       "",
       "/usr/share/quillon/demo"},
      {{"-Ca/", "-Cb", "--dir=c"}, Action::kRun, "", "", "", "a/b/c"},
      {{"-C", "a", "-C", "/b"}, Action::kRun, "", "", "", "/b"},
      {{"--demo", "-C", "pkg"}, Action::kUsageError, "", "", "", ""},
      // A value that is a name, in any letter case; kept as the name.
      {{"--display=TERMINAL"}, Action::kRun, "", "terminal", "", ""},
      {{"--disp", "Headless"}, Action::kRun, "", "headless", "", ""},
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
  EXPECT_EQ(Parse({"--graphics", "kitty"}).options.graphics, GraphicsChoice::kKitty);
  EXPECT_EQ(Parse({}).options.graphics, GraphicsChoice::kAuto);
  EXPECT_EQ(Parse({"--graphics=pixels"}).action, Action::kUsageError);
  EXPECT_EQ(Parse({"--graphics=Sixel"}).options.graphics, GraphicsChoice::kSixel);
  EXPECT_EQ(Parse({"--charset=UTF-8"}).options.charset, Charset::kUtf8);
  EXPECT_EQ(Parse({"--charset", "ASCII"}).options.charset, Charset::kAscii);
  EXPECT_TRUE(Parse({"--scaling=INTEGER"}).options.window.integer_scaling);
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
  // Within 80 columns, as a terminal shows it.
  std::size_t line_start = 0;
  for (std::size_t end; (end = help.find('\n', line_start)) != std::string::npos;
       line_start = end + 1) {
    EXPECT_LE(end - line_start, 80u) << help.substr(line_start, end - line_start);
  }
  EXPECT_EQ(help.back(), '\n');
  EXPECT_EQ(VersionText().rfind("quillon " QUILLON_VERSION "\nCopyright (C) ", 0), 0u);
  EXPECT_NE(VersionText().find("License MIT"), std::string::npos);
}

// The real binary, standard input from /dev/null, stdout to out_path
// (captured unless given), in cwd, with env changes ("NAME=VALUE" sets,
// "NAME" unsets).
test::ChildResult RunQuillon(const std::vector<std::string>& args, const fs::path& cwd,
                             const std::vector<std::string>& env = {},
                             const std::string& out_path = "") {
  test::ChildOptions o;
  o.argv = {test::QuillonBinary()};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.cwd = cwd;
  o.env = {"ASAN_OPTIONS=detect_leaks=0"};  // SDL's own allocations
  o.env.insert(o.env.end(), env.begin(), env.end());
  if (!out_path.empty()) o.out = test::Stream::Path(out_path);
  return test::RunChild(std::move(o));
}

const fs::path kDemo = test::DemoDir();

TEST(CommandLineBinary, HelpVersionAndUsageStatuses) {
  test::ChildResult help = RunQuillon({"-h"}, kDemo);
  EXPECT_EQ(help.Status(), 0);
  EXPECT_EQ(help.out.rfind("Usage: quillon", 0), 0u);
  test::ChildResult version = RunQuillon({"-V"}, kDemo);
  EXPECT_EQ(version.Status(), 0);
  EXPECT_EQ(version.out.rfind("quillon " QUILLON_VERSION "\n", 0), 0u) << version.out;
  for (const char* option : {"--help", "--version"}) {
    test::ChildResult full = RunQuillon({option}, kDemo, {}, "/dev/full");
    EXPECT_EQ(full.Status(), 4) << option;
    EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
  }
  test::ChildResult bad = RunQuillon({"--x"}, kDemo);
  EXPECT_EQ(bad.Status(), 2);
  EXPECT_EQ(bad.err,
            "quillon: unrecognized option '--x'\nTry 'quillon --help' for more information.\n");
  test::ChildResult paper = RunQuillon({"--display=paper"}, kDemo);
  EXPECT_EQ(paper.Status(), 2);
  EXPECT_EQ(paper.err,
            "quillon: invalid argument 'paper' for '--display'\n"
            "Valid arguments are: window, terminal or headless\n"
            "Try 'quillon --help' for more information.\n");
  test::ChildResult both = RunQuillon({"--demo", "-C", "pkg"}, kDemo);
  EXPECT_EQ(both.Status(), 2);
  EXPECT_EQ(both.err,
            "quillon: --demo and --directory name two packages; give one\n"
            "Try 'quillon --help' for more information.\n");
  // The help wins over an error after it.
  test::ChildResult help_first = RunQuillon({"--help", "--display=foo"}, kDemo);
  EXPECT_EQ(help_first.Status(), 0) << help_first.err;
  EXPECT_EQ(help_first.out, HelpText());
  EXPECT_EQ(help_first.err, "");
}

// A small package of the demo's with a script that ends on the menu: the
// screen text on standard output shows its monitor and printer.
class PackageRun : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(kDemo, dir_ / "pkg", fs::copy_options::recursive);
    test::WriteFile(dir_ / "menu.script", "key ESC\n");
  }
  test::ScratchDir scratch_;
  const fs::path& dir_ = scratch_.path();
};

TEST_F(PackageRun, DirectoryOptionRunsThereFromElsewhere) {
  const std::string disk = test::ReadFile(dir_ / "pkg" / "DISK.INF");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-C", "pkg", "--script", "menu.script"},
        std::vector<std::string>{"--directory=pkg", "--script=menu.script"}}) {
    test::ChildResult r = RunQuillon(args, dir_);
    EXPECT_EQ(r.Status(), 3) << r.err;  // the script used up on the menu
    EXPECT_NE(r.out.find("Quillon!"), std::string::npos) << r.out;
  }
  EXPECT_EQ(test::ReadFile(dir_ / "pkg" / "DISK.INF"), disk);
  test::ChildResult missing = RunQuillon({"-C", "/missing", "HD"}, dir_);
  EXPECT_EQ(missing.Status(), 2);
  EXPECT_EQ(missing.err,
            "quillon: cannot change to directory '/missing': No such file or directory\n");
}

TEST_F(PackageRun, FilesThatCannotBeReadOrWrittenGiveTheReason) {
  test::ChildResult script = RunQuillon({"--script=/nonexistent"}, dir_ / "pkg");
  EXPECT_EQ(script.Status(), 2);
  EXPECT_EQ(script.err, "quillon: cannot read script '/nonexistent': No such file or directory\n");
  test::ChildResult snapshot =
      RunQuillon({"--script=../menu.script", "--snapshot=/missing/menu.png"}, dir_ / "pkg");
  EXPECT_EQ(snapshot.Status(), 4);
  EXPECT_EQ(snapshot.err,
            "quillon: cannot write snapshot '/missing/menu.png': No such file or directory\n");
}

// A display that cannot open, named by the user, ends at once with the
// reason; the default choice with no terminal to fall back on does too.
TEST(CommandLineBinary, DisplaysThatCannotOpenEndAtOnceNamingThem) {
  const struct {
    std::vector<std::string> env;
    std::vector<std::string> args;
    const char* named;
  } cases[] = {
      {{"DISPLAY=:987", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}, {"--display=window"}, "\":987\""},
      {{"DISPLAY=", "WAYLAND_DISPLAY=bogus-0", "SDL_VIDEODRIVER"},
       {"--display=window"},
       "\"bogus-0\""},
      {{"DISPLAY=", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}, {"--display=window"}, "DISPLAY"},
      {{"DISPLAY=:987", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}, {}, "\":987\""},
  };
  for (const auto& c : cases) {
    test::ChildResult r = RunQuillon(c.args, kDemo, c.env);
    EXPECT_EQ(r.Status(), 2) << c.named << ": " << r.err;
    // At once, with no wait for a display that never answers (about 0.3 s
    // here; the benchmarks give the figure). A program that waits does so
    // on every run; a busy machine only now and then stalls a start, so
    // the quickest of up to five runs counts, against a bound a loaded
    // machine keeps.
    double quickest = r.seconds;
    for (int again = 0; again < 4 && quickest >= 3.0; ++again)
      quickest = std::min(quickest, RunQuillon(c.args, kDemo, c.env).seconds);
    EXPECT_LT(quickest, 3.0) << c.named;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("SDL_"), std::string::npos) << r.err;
    // An "HD" run needs no display at all.
    EXPECT_EQ(RunQuillon({"HD"}, kDemo, c.env).Status(), 0) << c.named;
  }
}

// Where neither a terminal nor a window can be had (standard input from
// /dev/null, output to a file, no display), a run that has to show something
// ends with status 2 naming the cause: for "HD", the error in reading
// DISK.INF that its error screen would have shown.
TEST(CommandLineBinary, WithNoScreenARunNamesWhatItHadToShow) {
  const std::vector<std::string> no_display = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
  const std::string needs = "; the error screen needs a terminal or a window\n";
  const struct {
    const char* name;
    const char* disk_inf;  // nullptr: none; "/": a directory in its place
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {"Missing",
       nullptr,
       {"HD"},
       2,
       "quillon: 'DISK.INF': No such file or directory (run-time error 53)" + needs},
      {"Short",
       "x\r\n 1 \r\n",
       {"hd"},
       2,
       "quillon: 'DISK.INF': fewer items than a configuration has (run-time error 62)" + needs},
      {"Directory",
       "/",
       {"--display=terminal", "Hd"},
       2,
       "quillon: 'DISK.INF': Is a directory (run-time error 75)" + needs},
      {"Good", "x\r\nx\r\n 1 \r\n 0 \r\n", {"HD"}, 0, ""},
      {"Title",
       "x\r\nx\r\n 1 \r\n 0 \r\n",
       {},
       2,
       "quillon: standard input and output are not a terminal; run it in a terminal, or use "
       "--display=headless\n"},
  };
  for (const auto& c : cases) {
    test::ScratchDir dir;
    if (c.disk_inf != nullptr && std::string(c.disk_inf) == "/") {
      fs::create_directory(dir / "DISK.INF");
    } else if (c.disk_inf != nullptr) {
      dir.Write("DISK.INF", c.disk_inf);
    }
    const test::ChildResult r = RunQuillon(c.args, dir.path(), no_display, (dir / "out").string());
    EXPECT_EQ(r.Status(), c.status) << c.name << ": " << r.err;
    EXPECT_EQ(r.err, c.err) << c.name;
  }
}

}  // namespace
}  // namespace quillon
