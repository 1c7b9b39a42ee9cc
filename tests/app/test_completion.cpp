// The bash completion as readline calls it (the words split at bash's word
// breaks, "=" among them): values after an option however it is written
// (whole or abbreviated, "--opt=" or "--opt VALUE", -C with its directory
// joined), and "HD" only where the command tail may begin.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "child.hpp"
#include "files.hpp"
#include "scratch_package.hpp"

namespace quillon {
namespace {

const std::string kScript = QUILLON_SOURCE_DIR "/packaging/quillon.bash-completion";

// What the completion offers for words (the last is the one being
// completed), run in dir.
std::vector<std::string> Offers(const std::vector<std::string>& words,
                                const std::filesystem::path& dir) {
  test::ChildOptions o;
  o.argv = {"bash", "--norc", "--noprofile", "-c",
            // Only a completion that readline runs may set its options.
            "compopt() { :; }\n"
            "source \"$0\"\n"
            "COMP_WORDS=(quillon \"$@\"); COMP_CWORD=$#\n"
            "_quillon\n"
            "printf '%s\\n' \"${COMPREPLY[@]}\"\n",
            kScript};
  o.argv.insert(o.argv.end(), words.begin(), words.end());
  o.search_path = true;
  o.cwd = dir;
  const test::ChildResult r = test::RunChild(std::move(o));
  EXPECT_EQ(r.Status(), 0) << r.Describe();
  std::vector<std::string> offered;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) offered.push_back(line);
  std::sort(offered.begin(), offered.end());
  return offered;
}

TEST(Completion, OffersValuesInEveryFormAndHdOnlyAsTheTail) {
  test::ScratchDir dir;
  std::filesystem::create_directory(dir / "pkg");
  std::filesystem::create_directory(dir / "pkg" / "demo");
  dir.Write("notes", "");
  using Words = std::vector<std::string>;
  const Words displays = {"headless", "terminal", "window"};
  const Words scales = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
  const struct {
    Words words;
    Words offered;
  } cases[] = {
      // An abbreviated option, its value after "=" and as the next word.
      {{"--disp", "=", ""}, displays},
      {{"--disp", ""}, displays},
      {{"--dis", "=", "te"}, {"terminal"}},
      {{"--display", "h"}, {"headless"}},
      {{"--charset", "=", ""}, {"ascii", "utf-8"}},
      {{"--scale", "=", ""}, scales},
      {{"--scale", ""}, scales},
      {{"--sca", "=", ""}, {}},   // --scale or --scaling: getopt refuses it too
      {{"--demo", "=", ""}, {}},  // takes no value
      // Directories (not files) after -C, joined or not, and --directory.
      {{"-C", ""}, {"pkg/"}},
      {{"-Cp"}, {"-Cpkg"}},
      {{"-Cpkg/d"}, {"-Cpkg/demo"}},
      {{"--directory", "p"}, {"pkg"}},
      {{"--dir", "=", "p"}, {"pkg"}},
      // HD where the command tail begins, after the options and their values.
      {{""}, {"HD"}},
      {{"-C", "pkg", "H"}, {"HD"}},
      {{"--disp", "window", ""}, {"HD"}},
      {{"-Cpkg", ""}, {"HD"}},
      {{"--display", "=", "window", "h"}, {"HD"}},
      {{"--display", "H"}, {}},
      {{"HD", ""}, {}},
      {{"--", "--n"}, {}},
  };
  for (const auto& c : cases) {
    Words expected = c.offered;
    // compgen -d gives a directory as it is; the slash comes from readline.
    for (std::string& e : expected)
      if (e == "pkg/") e = "pkg";
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Offers(c.words, dir.path()), expected) << ::testing::PrintToString(c.words);
  }
}

}  // namespace
}  // namespace quillon
