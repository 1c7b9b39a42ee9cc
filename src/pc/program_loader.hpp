// Starting a module program in place of this one.
#pragma once

#include <filesystem>
#include <string>

namespace quillon::pc {

// Checks that ./name in the current directory can be started: missing (also
// a symbolic link to nothing) is error 53, a directory or a file without run
// permission 75 (so is a FIFO, socket or device: anything but a regular
// file, which is opened without blocking), a file that is no program (neither an executable image
// nor a script with "#!") 54.
void CheckProgram(const std::string& name);

// Replaces this process with ./name (no PATH search, no shell). Every
// descriptor but standard input, output and error is closed on exec. Returns
// only when exec failed, with the run-time error number for its errno. The
// program gets the SIGXFSZ disposition this process started with.
int ExecProgram(const std::string& name);

// Leaves the environment variable name out of what a started program gets:
// for a variable this program set for itself only.
void KeepFromPrograms(const std::string& name);

// The directory of this program's own executable (files installed with it
// are found from there); empty when it cannot be told.
std::filesystem::path OwnDirectory();

// Ignores SIGXFSZ, so that a write past the file size limit fails (error
// 61) instead of ending the process.
void IgnoreFileSizeSignal();

}  // namespace quillon::pc
