// The demo package. It is installed read-only beside the program, so it runs
// from a copy of its own in the user's data folder, where its saves work.
#pragma once

#include <optional>
#include <string>

namespace quillon {

// The directory of the user's copy of the demo package,
// $XDG_DATA_HOME/quillon/my-demo (by default ~/.local/share/quillon/my-demo,
// a folder no install writes), copied there on first use from the installed
// demo (../share/quillon/demo from the program's own directory), or in a
// build tree from the source tree's. A copy that is there already is used as
// it is. nullopt: no copy can be had, and error says why.
std::optional<std::string> PrepareDemo(std::string& error);

}  // namespace quillon
