// The program as the window tests run it: in a scratch copy of the demo
// package, on a display, straight or inside a terminal emulator.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "child.hpp"
#include "scratch_package.hpp"
#include "wait.hpp"

namespace quillon::e2e {

struct QuillonRun {
  // The program's command line after its name.
  std::vector<std::string> args{};
  // DISPLAY for the run; the test's own when empty.
  std::string display{};
  // The program to run: the one built here, or a copy of it.
  std::string binary = test::QuillonBinary();
  // A terminal emulator's command that runs the program (its words up to
  // and with "-e"), searched in PATH; empty to run the program straight.
  std::vector<std::string> terminal{};
  // More of the environment, "NAME=VALUE".
  std::vector<std::string> env{};
};

// Another program the tests run (Xvfb, openbox, xdotool, a decoder),
// searched in PATH, with more of the environment.
test::ChildOptions Tool(std::vector<std::string> argv, std::vector<std::string> env = {});

// A wait's options: what its failure message adds, and how often it looks.
test::WaitOptions Describing(std::function<std::string()> describe,
                             std::chrono::milliseconds poll = std::chrono::milliseconds(20));

// Starts the program in the package's directory, its standard output and
// error (or the emulator's) captured. Every window test starts the program
// here.
std::unique_ptr<test::Child> StartQuillon(const test::ScratchPackage& package, QuillonRun run);

}  // namespace quillon::e2e
