/*
 * Checks a program file in the current directory and then replaces this process with it through
 * execve. CheckProgram throws the run-time error for a file that cannot be started; ExecProgram
 * returns an error number instead, since it comes back only after a failure. Two pieces of shared
 * state shape what the new program inherits: the names given to KeepFromPrograms, filtered out of
 * its environment, and the SIGXFSZ action saved by IgnoreFileSizeSignal, put back just before the
 * exec. Both have to be set before ExecProgram to count.
 */
#include "pc/program_loader.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/dos_files.hpp"
#include "pc/error.hpp"

extern char** environ;

namespace quillon::pc {
namespace {

// SIGXFSZ as it was before IgnoreFileSizeSignal, for a started program.
struct sigaction g_file_size_before {};
bool g_file_size_ignored = false;

// Variables a started program does not get.
std::vector<std::string>& KeptFromPrograms() {
  static std::vector<std::string> names;
  return names;
}

// The environment for a started program: this one's, less what is kept
// from it.
std::vector<char*> ProgramEnvironment() {
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) {
    bool kept = false;
    for (const std::string& name : KeptFromPrograms()) {
      // The test for '=' right after the prefix makes the match exact: for the name AB, "AB=1" is
      // dropped and "ABC=1" stays.
      kept = kept || (std::strncmp(*e, name.c_str(), name.size()) == 0 && (*e)[name.size()] == '=');
    }
    if (!kept) env.push_back(*e);
  }
  // execve finds the end of the list by this null. The other pointers still refer to the strings
  // of environ, which are not copied.
  env.push_back(nullptr);
  return env;
}

std::string LocalPath(const std::string& name) {
  return "./" + name;
}

// Marks every descriptor above standard error close-on-exec.
void CloseOthersOnExec() {
#ifdef SYS_close_range
  if (::syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */) == 0) return;
#endif
  if (DIR* d = ::opendir("/proc/self/fd")) {
    const int self = ::dirfd(d);
    while (dirent* e = ::readdir(d)) {
      const int fd = std::atoi(e->d_name);
      // atoi gives 0 for "." and "..", so the test against 2 skips them too. The directory's own
      // descriptor is closed below.
      if (fd > 2 && fd != self) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    ::closedir(d);
  }
}

}  // namespace

void CheckProgram(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) throw RuntimeError(err::kBadFileName);
  const std::string path = LocalPath(name);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw RuntimeError(ErrorFromErrno(errno));
  // Only a regular file can be a program; a FIFO, socket or device would
  // also make the open below wait.
  if (!S_ISREG(st.st_mode) || ::access(path.c_str(), X_OK) != 0)
    throw RuntimeError(err::kPathFileAccessError);
  // The name may have come to mean another file since stat, so the type is tested again on the
  // open descriptor.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) throw RuntimeError(ErrorFromErrno(errno));
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw RuntimeError(err::kPathFileAccessError);
  }
  char magic[4] = {};
  const ssize_t n = ::read(fd, magic, sizeof magic);
  // Taken before close, which may change errno.
  const int read_error = n < 0 ? errno : 0;
  ::close(fd);
  // A file whose read would wait cannot be used, as a FIFO cannot.
  if (read_error == EAGAIN || read_error == EWOULDBLOCK)
    throw RuntimeError(err::kPathFileAccessError);
  const bool elf = n == 4 && std::memcmp(magic,
                                         "\x7f"
                                         "ELF",
                                         4) == 0;
  const bool script = n >= 2 && magic[0] == '#' && magic[1] == '!';
  if (!elf && !script) throw RuntimeError(err::kBadFileMode);
}

int ExecProgram(const std::string& name) {
  const std::string path = LocalPath(name);
  CloseOthersOnExec();
  char* argv[] = {const_cast<char*>(name.c_str()), nullptr};
  struct sigaction ours {};
  // An ignored signal stays ignored across exec, so the earlier action must be back first; ours is
  // kept for a failed exec.
  if (g_file_size_ignored) ::sigaction(SIGXFSZ, &g_file_size_before, &ours);
  std::vector<char*> env = ProgramEnvironment();
  ::execve(path.c_str(), argv, env.data());
  const int e = errno;
  if (g_file_size_ignored) ::sigaction(SIGXFSZ, &ours, nullptr);
  return e == ENOEXEC ? err::kBadFileMode : ErrorFromErrno(e);
}

void KeepFromPrograms(const std::string& name) {
  KeptFromPrograms().push_back(name);
}

void IgnoreFileSizeSignal() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction before {};
  if (::sigaction(SIGXFSZ, &ignore, &before) != 0) return;
  // A second call would find SIG_IGN in before, so only the first result is saved.
  if (!g_file_size_ignored) g_file_size_before = before;
  g_file_size_ignored = true;
}

std::filesystem::path OwnDirectory() {
  char buf[PATH_MAX];
  // readlink writes no terminating null; the string is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::filesystem::path(std::string(buf, static_cast<std::size_t>(n))).parent_path();
}

}  // namespace quillon::pc
