// The command line, GNU style: options first (getopt_long with "+", so the
// first non-option or "--" ends them), then the command tail the program
// sees, joined by single blanks.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "app/session.hpp"

namespace quillon {

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kUsageError };
  Action action = Action::kRun;
  SessionOptions options;
  // -C DIR: the package directory to run in; empty: the current one.
  std::string directory;
  // --demo: run in the user's own copy of the demo package.
  bool demo = false;
  // --script FILE, read once the command line is whole.
  std::string script;
};

// Parses argv. A usage error has been reported on err (GNU's wording, then
// the hint to --help) by the time kUsageError comes back.
CommandLine ParseCommandLine(int argc, char** argv, std::FILE* err);

// An option of the command line: the one table that the parsing, the help,
// the manual page's check and the shell completion's test all read.
struct OptionInfo {
  std::string name;
  char short_name = 0;  // 0: long only
  // The value's name in the help; empty: the option takes none.
  std::string value;
  std::string help;
  // The values it takes, when they are a fixed set.
  std::vector<std::string> choices;
};
std::vector<OptionInfo> OptionTable();

// The help text and the version text.
std::string HelpText();
std::string VersionText();

}  // namespace quillon
