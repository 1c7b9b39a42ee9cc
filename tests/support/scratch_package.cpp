/*
 * Makes and removes the directories the tests work in, and fills them from the demo package or
 * with the probe program. The constructor throws when it fails, while the destructor passes over
 * errors so that cleaning up cannot end the test run.
 */
#include "scratch_package.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "files.hpp"

namespace quillon::test {

namespace fs = std::filesystem;

ScratchDir::ScratchDir(Enter enter) {
  std::string tmpl = (fs::temp_directory_path() / "quillon-test-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr)
    throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
  // mkdtemp has written the real name over the X's.
  path_ = tmpl;
  if (enter == Enter::kYes) {
    old_cwd_ = fs::current_path();
    fs::current_path(path_);
  }
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // Left before it is removed, so that the process does not stay in a deleted directory.
  if (!old_cwd_.empty()) fs::current_path(old_cwd_, ec);
  // A case may have taken the write permission away.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  for (const auto& e :
       fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec)) {
    // Removing entries needs write permission on their directory. Links are passed over, as the
    // change would reach their target outside.
    if (e.is_directory(ec) && !e.is_symlink(ec))
      fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

void ScratchDir::Write(const std::string& name, std::string_view bytes) const {
  WriteFile(path_ / name, bytes);
}

std::string ScratchDir::Read(const std::string& name) const {
  return ReadFile(path_ / name);
}

bool ScratchDir::Exists(const std::string& name) const {
  // Looks at the link itself, so a dangling one exists too.
  return fs::exists(fs::symlink_status(path_ / name));
}

fs::path DemoDir() {
  return fs::path(QUILLON_TEST_SOURCE_DIR) / "demo";
}

fs::path ProbeProgram() {
  return QUILLON_TEST_PROBE;
}

ScratchPackage::ScratchPackage() {
  fs::copy(DemoDir(), path(), fs::copy_options::recursive);
}

void InstallProbe(const fs::path& file) {
  // copy_file fails on an existing file.
  fs::remove(file);
  fs::copy_file(ProbeProgram(), file);
  fs::permissions(file, fs::perms(0755));
}

}  // namespace quillon::test
