// Whole files for the tests: read one, write one, list a directory.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::test {

// The whole file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
// Creates or replaces the file with bytes and gives it mode; throws when it
// cannot.
void WriteFile(const std::filesystem::path& path, std::string_view bytes, int mode = 0644);
// The names in a directory, "." and ".." left out.
std::set<std::string> Listing(const std::filesystem::path& dir);
// The lines of a text, without their line ends.
std::vector<std::string> Lines(std::string_view text);

// The dynamic loader names every object it loads, also one loaded at the
// last moment before the exit. LoaderLogEnv: the environment entries that
// have a program write that log into files ld-files.PID of dir; LoaderLog:
// all of those files as one text.
std::vector<std::string> LoaderLogEnv(const std::filesystem::path& dir);
std::string LoaderLog(const std::filesystem::path& dir);

}  // namespace quillon::test
