// What the benchmarks read of a running process from /proc.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <fstream>
#include <string>

namespace quillon::bench {

// CPU time of the living threads of a process, in nanoseconds (from their
// schedstat, finer than the clock ticks of /proc/PID/stat).
inline double CpuNanos(pid_t pid) {
  double total = 0;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream in(dir + "/" + e->d_name + "/schedstat");
      double ns = 0;
      if (in >> ns) total += ns;
    }
    closedir(d);
  }
  return total;
}

}  // namespace quillon::bench
