// The program as the window tests run it: in a fresh copy of the demo
// package, on a display, straight or inside a terminal emulator.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "child.hpp"

namespace quillon::e2e {

// A fresh copy of the demo package in a scratch directory, removed with the
// object.
class Package {
 public:
  Package();
  ~Package();
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;
  const std::filesystem::path& dir() const { return dir_; }
  std::string Read(const std::string& name) const { return ReadFile(dir_ / name); }
  void Write(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path dir_;
};

struct QuillonRun {
  // The program's command line after its name.
  std::vector<std::string> args{};
  // DISPLAY for the run; the test's own when empty.
  std::string display{};
  // The program to run: the one built here, or a copy of it.
  std::string binary = QUILLON_BINARY;
  // A terminal emulator's command that runs the program (its words up to
  // and with "-e"); empty to run it straight.
  std::vector<std::string> terminal{};
  // More of the environment.
  std::vector<std::pair<std::string, std::string>> env{};
};

// Starts the program in the package's directory, its standard output and
// error (or the emulator's) in stdout.txt and stderr.txt there. Every window
// test starts the program here.
std::unique_ptr<Child> StartQuillon(const Package& package, QuillonRun run);

}  // namespace quillon::e2e
