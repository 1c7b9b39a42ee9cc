#include "app/limits.hpp"

#include <fcntl.h>
#include <sys/resource.h>

#include <string>
#include <string_view>

#include "app/session.hpp"

namespace quillon {
namespace {

// Descriptors a front end opens to start, and one for DISK.INF: the
// terminal's wake pipe and its two streams; the window's display
// connection and the files the library opens while it starts (seven at
// once on X).
int DescriptorsNeeded(const FrontEndKind& kind) {
  const std::string_view name = kind.name;
  if (name == "terminal") return 5;
  if (name == "window") return 8;
  return 1;
}

}  // namespace

void CheckDescriptors(const FrontEndKind& kind) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur >= 256)
    return;
  const int max = static_cast<int>(limit.rlim_cur);
  int open = 0;
  for (int fd = 0; fd < max; ++fd)
    if (fcntl(fd, F_GETFD) != -1) ++open;
  const int needed = DescriptorsNeeded(kind);
  if (max - open >= needed) return;
  throw SessionError("too few file descriptors: the limit (ulimit -n) is " + std::to_string(max) +
                     " with " + std::to_string(open) + " open, and the " + kind.name + " needs " +
                     std::to_string(needed) + " more");
}

}  // namespace quillon
