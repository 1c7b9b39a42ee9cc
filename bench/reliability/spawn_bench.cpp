// The wall time of starting a program and waiting for its end, from fork to
// the collected exit status.
//
//   quillon_spawn_bench [--runs=N] [--warmup=N] -- PROGRAM [ARGUMENT]...
//
// Standard input comes from /dev/null and standard output goes to it, as in
// a script. Prints the minimum, median, mean, 95th percentile and maximum in
// milliseconds, and fails when the program does not end with status 0.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One run; its wall time in milliseconds, or a negative value on failure.
double RunOnce(char** argv) {
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::execvp(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  const auto end = Clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double, std::milli>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 200, warmup = 10, i = 1;
  for (; i < argc; ++i) {
    if (std::strncmp(argv[i], "--runs=", 7) == 0) {
      runs = std::atoi(argv[i] + 7);
    } else if (std::strncmp(argv[i], "--warmup=", 9) == 0) {
      warmup = std::atoi(argv[i] + 9);
    } else if (std::strcmp(argv[i], "--") == 0) {
      ++i;
      break;
    } else {
      break;
    }
  }
  if (i >= argc || runs < 1) {
    std::fputs("usage: quillon_spawn_bench [--runs=N] [--warmup=N] -- PROGRAM [ARGUMENT]...\n",
               stderr);
    return 2;
  }
  char** command = argv + i;
  for (int k = 0; k < warmup; ++k) RunOnce(command);
  std::vector<double> ms;
  for (int k = 0; k < runs; ++k) {
    const double t = RunOnce(command);
    if (t < 0) {
      std::fprintf(stderr, "%s did not end with status 0\n", command[0]);
      return 1;
    }
    ms.push_back(t);
  }
  std::sort(ms.begin(), ms.end());
  const double mean = std::accumulate(ms.begin(), ms.end(), 0.0) / ms.size();
  const auto at = [&](double q) { return ms[static_cast<std::size_t>(q * (ms.size() - 1))]; };
  std::printf("%d runs: min %.3f ms, median %.3f ms, mean %.3f ms, p95 %.3f ms, max %.3f ms\n",
              runs, ms.front(), at(0.5), mean, at(0.95), ms.back());
  return 0;
}
