// A stand-in for a training module that reports how it was started.
//
// Started under a name ending in ".mod" it writes to $QUILLON_PROBE_OUT:
//   pid N, ppid N, argv0 NAME, one "fd N" line for each descriptor it
//   inherited, and one "env NAME=VALUE" line for each environment entry.
// Started under any other name (in place of a shell) it appends "shell" and
// its arguments to $QUILLON_SHELL_TRAP and fails.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

extern char** environ;

int main(int argc, char** argv) {
  const std::string name = argc > 0 ? argv[0] : "";
  const bool module = name.size() > 4 && name.compare(name.size() - 4, 4, ".mod") == 0;
  if (!module) {
    const char* trap = std::getenv("QUILLON_SHELL_TRAP");
    if (FILE* f = std::fopen(trap ? trap : "/tmp/quillon-shell-trap", "a")) {
      std::fputs("shell", f);
      for (int i = 0; i < argc; ++i) std::fprintf(f, " %s", argv[i]);
      std::fputc('\n', f);
      std::fclose(f);
    }
    return 99;
  }

  // The descriptors first, before this program opens any of its own.
  std::set<int> fds;
  if (DIR* d = opendir("/proc/self/fd")) {
    const int self = dirfd(d);
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      const int fd = std::atoi(e->d_name);
      if (fd != self) fds.insert(fd);
    }
    closedir(d);
  }
  const char* out = std::getenv("QUILLON_PROBE_OUT");
  FILE* f = out ? std::fopen(out, "w") : nullptr;
  if (!f) return 98;
  std::fprintf(f, "pid %d\nppid %d\nargv0 %s\n", static_cast<int>(getpid()),
               static_cast<int>(getppid()), name.c_str());
  for (int fd : fds) std::fprintf(f, "fd %d\n", fd);
  for (char** e = environ; *e; ++e) std::fprintf(f, "env %s\n", *e);
  std::fclose(f);
  return 0;
}
