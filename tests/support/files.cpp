/*
 * Reads and writes whole files with plain system calls that are retried when a signal interrupts
 * them, and builds directory listings, line splitting and the loader's log on top. ReadFile and
 * Listing give an empty result for what they cannot open, while WriteFile throws.
 */
#include "files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace quillon::test {

std::string ReadFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes, int mode) {
  // The umask may reduce this mode, and a file that already exists keeps its old one, hence the
  // fchmod at the end.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0)
    throw std::runtime_error("cannot create " + path.string() + ": " + std::strerror(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    // One write may take only part of the bytes, so the next goes on from done.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Kept before close, which may change errno.
      const std::string why = std::strerror(errno);
      ::close(fd);
      throw std::runtime_error("cannot write " + path.string() + ": " + why);
    }
    done += static_cast<std::size_t>(n);
  }
  ::fchmod(fd, static_cast<mode_t>(mode));
  ::close(fd);
}

std::set<std::string> Listing(const std::filesystem::path& dir) {
  std::set<std::string> names;
  std::error_code ec;
  // With ec, a directory that cannot be opened yields no entries instead of an exception.
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    names.insert(e.path().filename().string());
  return names;
}

// An empty line is kept, but a final line end adds none: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> LoaderLogEnv(const std::filesystem::path& dir) {
  return {"LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + (dir / "ld-files").string()};
}

std::string LoaderLog(const std::filesystem::path& dir) {
  std::string loaded;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // True only for names that begin with the prefix, one file per process.
    if (entry.path().filename().string().rfind("ld-files", 0) == 0)
      loaded += ReadFile(entry.path());
  }
  return loaded;
}

}  // namespace quillon::test
