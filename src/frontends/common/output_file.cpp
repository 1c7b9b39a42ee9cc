#include "frontends/common/output_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quillon::frontends {

int OpenOutput(const std::string& path, bool append) {
  const int fd = ::open(
      path.c_str(),
      O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (append ? O_APPEND : 0),
      0666);
  if (fd < 0) return -1;
  // Non-blocking for the open only: a reader that is there but slow is
  // waited for.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
  // SIGPIPE held while writing: a pipe whose reader left gives EPIPE. A
  // SIGPIPE that was already waiting stays for the mask's return, and only
  // the one this write raised is taken away.
  sigset_t pipe_set, old;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
  sigset_t waiting;
  sigemptyset(&waiting);
  sigpending(&waiting);
  const bool was_waiting = sigismember(&waiting, SIGPIPE) == 1;
  const char* p = static_cast<const char*>(data);
  bool ok = true;
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      ok = false;
      break;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  const int e = errno;
  if (!ok && e == EPIPE && !was_waiting) {
    const timespec now{};
    while (sigtimedwait(&pipe_set, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = e;
  return ok;
}

std::string OutputReason(const std::string& path, int error) {
  const std::string text = std::strerror(error != 0 ? error : EIO);
  struct stat st {};
  if (error == ENXIO && ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode))
    return "a FIFO with no reader (" + text + ")";
  return text;
}

}  // namespace quillon::frontends
