/*
 * Moves the test process into a mount namespace of its own, so that the cases' mounts stay off the
 * host, and gives each case a directory tree. EnterSandbox comes first, as it sets the base
 * directory under which CaseDir builds; LeaveSandbox deletes that directory. If no namespace can
 * be had, the reason is kept in why_not and the run goes on, with CanMount telling cases whether
 * they may mount.
 */
#include "sandbox.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "scratch_package.hpp"

namespace quillon::faults {
namespace {

Sandbox g_sandbox;
std::unique_ptr<test::ScratchDir> g_base;  // removed at the end of the run

bool WriteProcFile(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The kernel takes an id map in a single write, so a short write counts as failure and is not
  // continued.
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

std::string Errno(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// Mounts made from here on stay in this process and its children.
bool MakeMountsPrivate(std::string& why) {
  // A new namespace starts with copies of the old mounts, and shared ones can still pass mounts
  // on; MS_REC covers the whole tree below /.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    why = Errno("making / private");
    return false;
  }
  return true;
}

// Call this before starting threads: unshare refuses CLONE_NEWUSER in a process with more than
// one.
void EnterNamespaces() {
  Sandbox& s = g_sandbox;
  if (::geteuid() == 0) {
    if (::unshare(CLONE_NEWNS) != 0) {
      s.why_not = Errno("unshare(CLONE_NEWNS)");
      return;
    }
    if (MakeMountsPrivate(s.why_not)) s.privilege = Privilege::kRealRoot;
    return;
  }
  // The ids are read before unshare, since afterwards they show as the overflow id until the maps
  // are written.
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
    s.why_not = Errno("unshare(CLONE_NEWUSER | CLONE_NEWNS)");
    return;
  }
  // Without privilege the kernel accepts gid_map only after setgroups is denied, so the order
  // matters. User 1000 writes "0 1000 1": root inside is 1000 outside, for one id.
  if (!WriteProcFile("/proc/self/setgroups", "deny") ||
      !WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
      !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
    s.why_not = Errno("mapping the user namespace");
    return;
  }
  if (MakeMountsPrivate(s.why_not)) s.privilege = Privilege::kUserNamespace;
}

}  // namespace

void EnterSandbox() {
  EnterNamespaces();
  g_base = std::make_unique<test::ScratchDir>();
  g_sandbox.base = g_base->path();
  // Traversable by the unprivileged user of the read-only cases.
  std::filesystem::permissions(g_sandbox.base, std::filesystem::perms(0755));
}

void LeaveSandbox() {
  g_base.reset();
}

const Sandbox& TheSandbox() {
  return g_sandbox;
}

bool CanMount() {
  return g_sandbox.privilege != Privilege::kNone;
}
bool IsRealRoot() {
  return g_sandbox.privilege == Privilege::kRealRoot;
}

bool UnderCi() {
  const char* ci = std::getenv("CI");
  return ci && (std::strcmp(ci, "true") == 0 || std::strcmp(ci, "1") == 0);
}

CaseDir::CaseDir() {
  static int counter = 0;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "case";
  // Parameterised tests have slashes in their names, which would make extra directory levels:
  // "A/B.C/0" becomes "A_B.C_0". The counter keeps two CaseDirs of one test apart.
  for (char& c : name)
    if (c == '/') c = '_';
  root_ = g_sandbox.base / (name + "." + std::to_string(++counter));
  std::filesystem::create_directories(pkg());
  std::filesystem::create_directories(work());
  // Set explicitly because the umask may have narrowed the modes at creation.
  std::filesystem::permissions(root_, std::filesystem::perms(0755));
  std::filesystem::permissions(work(), std::filesystem::perms(0777));
}

CaseDir::~CaseDir() {
  std::error_code ec;
  // Anything still mounted below the case goes first.
  ::umount2(pkg().c_str(), MNT_DETACH);
  // A case may have taken away write permission, which would stop remove_all for an ordinary user.
  // Errors go to ec, as a destructor must not throw.
  std::filesystem::permissions(pkg(), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(root_, ec);
}

}  // namespace quillon::faults
