// The names the terminal tests had before the support library: new tests
// include pty.hpp and scratch_package.hpp (tests/support) and use the names
// there.
#pragma once

#include <filesystem>

#include "pty.hpp"
#include "scratch_package.hpp"

namespace quillon::e2e {

using test::OpenUtf8Pty;
using test::PtyProcess;
using test::ScreenCell;
using test::VtScreen;
using namespace std::chrono_literals;

// A fresh copy of a directory, removed again at the end.
class ScratchCopy : public test::ScratchDir {
 public:
  explicit ScratchCopy(const std::filesystem::path& from) {
    std::filesystem::copy(from, path(), std::filesystem::copy_options::recursive);
  }
};

}  // namespace quillon::e2e
