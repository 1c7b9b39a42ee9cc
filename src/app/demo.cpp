#include "app/demo.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "frontends/common/output_file.hpp"
#include "pc/program_loader.hpp"

#ifndef QUILLON_DEMO_RELDIR
#define QUILLON_DEMO_RELDIR "../share/quillon/demo"
#endif

namespace quillon {
namespace {

namespace fs = std::filesystem;

// An absolute directory from the environment, or empty.
fs::path AbsoluteFromEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return {};
  return value;
}

// $XDG_DATA_HOME, which counts only when absolute; else ~/.local/share.
fs::path DataHome() {
  if (fs::path dir = AbsoluteFromEnv("XDG_DATA_HOME"); !dir.empty()) return dir;
  fs::path home = AbsoluteFromEnv("HOME");
  if (home.empty()) {
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir[0] == '/')
      home = pw->pw_dir;
  }
  if (home.empty()) return {};
  return home / ".local" / "share";
}

fs::path InstalledDemo() {
  std::error_code ec;
  const fs::path dir = pc::OwnDirectory();
  if (!dir.empty()) {
    const fs::path installed = (dir / QUILLON_DEMO_RELDIR).lexically_normal();
    if (fs::is_directory(installed, ec)) return installed;
  }
  // A program run from its build tree finds the source tree's demo through a
  // link the build puts beside it; an installed program has none.
  if (!dir.empty()) {
    const fs::path source = dir / "quillon-source-demo";
    if (fs::is_directory(source, ec)) return fs::canonical(source, ec);
  }
  return {};
}

// Copies the regular file from to the new file to, with from's mode.
void CopyFile(const fs::path& from, const fs::path& to, std::error_code& ec) {
  const auto failed = [&ec] { ec.assign(errno, std::generic_category()); };
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return failed();
  struct stat st {};
  int out = -1;
  if (::fstat(in, &st) != 0 ||
      (out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777)) < 0) {
    failed();
    ::close(in);
    return;
  }
  char piece[65536];
  for (;;) {
    const ssize_t n = ::read(in, piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (n > 0 && !frontends::WriteAll(out, piece, static_cast<std::size_t>(n)))) {
      failed();
      break;
    }
    if (n == 0) break;
  }
  if (::close(out) != 0 && !ec) failed();
  ::close(in);
}

// Copies the folder from, with all it holds, to the new folder to: links as
// links, folders and regular files with their modes.
void CopyTree(const fs::path& from, const fs::path& to, std::error_code& ec) {
  fs::create_directory(to, from, ec);
  for (auto it = fs::recursive_directory_iterator(from, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path& path = it->path();
    const fs::path copy = to / path.lexically_relative(from);
    const fs::file_status status = it->symlink_status(ec);
    if (ec) break;
    if (fs::is_symlink(status)) {
      fs::copy_symlink(path, copy, ec);
    } else if (fs::is_directory(status)) {
      fs::create_directory(copy, path, ec);
    } else if (fs::is_regular_file(status)) {
      CopyFile(path, copy, ec);
    } else {
      ec = std::make_error_code(std::errc::not_supported);
    }
  }
}

}  // namespace

std::optional<std::string> PrepareDemo(std::string& error) {
  const fs::path data = DataHome();
  if (data.empty()) {
    error = "cannot find a data folder for the demo (neither XDG_DATA_HOME nor HOME is set)";
    return std::nullopt;
  }
  // Not "demo": an install with the prefix ~/.local puts the installed demo
  // in ~/.local/share/quillon/demo, and the user's copy must never be that.
  const fs::path target = data / "quillon" / "my-demo";
  std::error_code ec;
  const fs::file_status status = fs::status(target, ec);
  if (fs::is_directory(status)) return target.string();
  if (fs::exists(status)) {
    error = target.string() + ": " + std::make_error_code(std::errc::not_a_directory).message();
    return std::nullopt;
  }
  const fs::path source = InstalledDemo();
  if (source.empty()) {
    error = "cannot find the demo package beside the program";
    return std::nullopt;
  }
  // The copy is made under a temporary name and renamed into place whole, so
  // that an interrupted first run leaves no half demo behind.
  const fs::path temporary = data / "quillon" / (".demo." + std::to_string(::getpid()) + ".tmp");
  const auto fail = [&](const fs::path& path) {
    error = "cannot copy the demo package to " + path.string() + ": " + ec.message();
    fs::remove_all(temporary, ec);
    return std::nullopt;
  };
  fs::create_directories(temporary.parent_path(), ec);
  if (ec) return fail(temporary.parent_path());
  fs::remove_all(temporary, ec);
  CopyTree(source, temporary, ec);
  if (ec) return fail(target);
  // The copy is the user's own, to change and save, whatever the installed
  // files' modes.
  for (auto it = fs::recursive_directory_iterator(temporary, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
  }
  if (ec) return fail(target);
  fs::rename(temporary, target, ec);
  if (ec) {
    // Another run made the copy in the meantime: use that one.
    std::error_code ignored;
    if (!fs::is_directory(target, ignored)) return fail(target);
    fs::remove_all(temporary, ignored);
  }
  return target.string();
}

}  // namespace quillon
