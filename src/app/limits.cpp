/*
 * Probes the descriptor table against the soft limit, so a session short of descriptors ends
 * before its front end is created.
 */
#include "app/limits.hpp"

#include <fcntl.h>
#include <sys/resource.h>

#include <string>

#include "app/session.hpp"

namespace quillon {

void CheckDescriptors(const FrontEndKind& kind) {
  rlimit limit{};
  // A failed query passes unchecked, as does 256 or more, which keeps the probing below to 255
  // calls.
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur >= 256)
    return;
  const int max = static_cast<int>(limit.rlim_cur);
  int open = 0;
  for (int fd = 0; fd < max; ++fd)
    if (fcntl(fd, F_GETFD) != -1) ++open;
  const int needed = kind.descriptors;
  // With a limit of 20 and 5 open, a need of 15 passes and 16 throws.
  if (max - open >= needed) return;
  throw SessionError("too few file descriptors: the limit (ulimit -n) is " + std::to_string(max) +
                     " with " + std::to_string(open) + " open, and the " + kind.name + " needs " +
                     std::to_string(needed) + " more");
}

}  // namespace quillon
