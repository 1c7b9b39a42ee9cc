// The place the fault cases run in: a private mount namespace (as root, or
// as the root of a new user namespace), a scratch directory per case, and
// the rule for cases that cannot run here: skipped with the reason, or a
// failure under CI.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace quillon::faults {

enum class Privilege {
  kRealRoot,       // root of the machine in a private mount namespace
  kUserNamespace,  // root of a new user namespace with its own mounts
  kNone,           // neither: no mounts
};

struct Sandbox {
  Privilege privilege = Privilege::kNone;
  std::string why_not;         // why no private mounts (kNone)
  std::filesystem::path base;  // scratch root of this run, removed at the end
};

// Enters the namespace and makes the scratch root. Call once, first thing
// in main, while the process has a single thread.
void EnterSandbox();
// Removes the scratch root; the mounts go with the process.
void LeaveSandbox();
const Sandbox& TheSandbox();

bool CanMount();
bool IsRealRoot();
bool UnderCi();

// A scratch directory for one case: pkg/ is the package directory (the
// program's current directory), work/ holds scripts and snapshots.
class CaseDir {
 public:
  CaseDir();
  ~CaseDir();
  CaseDir(const CaseDir&) = delete;
  CaseDir& operator=(const CaseDir&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path pkg() const { return root_ / "pkg"; }
  std::filesystem::path work() const { return root_ / "work"; }

 private:
  std::filesystem::path root_;
};

}  // namespace quillon::faults

// Skips the case with the reason, or fails it when CI=true.
#define QUILLON_REQUIRE(condition, reason)             \
  do {                                                 \
    if (!(condition)) {                                \
      if (::quillon::faults::UnderCi()) {              \
        FAIL() << "cannot run under CI: " << (reason); \
      } else {                                         \
        GTEST_SKIP() << (reason);                      \
      }                                                \
    }                                                  \
  } while (0)
