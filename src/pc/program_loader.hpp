// Starting a module program in place of this one.
#pragma once

#include <string>

namespace quillon::pc {

// Checks that ./name in the current directory can be started: missing (also
// a symbolic link to nothing) is error 53, a directory or a file without run
// permission 75, a file that is no program (neither an executable image nor
// a script with "#!") 54.
void CheckProgram(const std::string& name);

// Replaces this process with ./name (no PATH search, no shell). Every
// descriptor but standard input, output and error is closed on exec. Returns
// only when exec failed, with the run-time error number for its errno.
int ExecProgram(const std::string& name);

}  // namespace quillon::pc
