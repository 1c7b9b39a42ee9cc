// The wall time of starting a program and waiting for its end, from the
// start of the child to the collected exit status.
//
//   quillon_spawn_bench [--runs=N] [--warmup=N] -- PROGRAM [ARGUMENT]...
//
// Standard input comes from /dev/null and standard output goes to it, as in
// a script. Prints the minimum, median, mean, 95th percentile and maximum in
// milliseconds, and fails when the program does not end with status 0.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "child.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// One run; its wall time in milliseconds, or a negative value on failure.
double RunOnce(const std::vector<std::string>& command) {
  quillon::test::ChildOptions o;
  o.argv = command;
  o.search_path = true;
  o.out = quillon::test::Stream::Null();
  o.err = quillon::test::Stream::Inherit();
  o.close_other_fds = false;
  const auto start = Clock::now();
  quillon::test::Child child(std::move(o));
  const quillon::test::ExitStatus& status = child.WaitForExit(std::chrono::minutes(10));
  const auto end = Clock::now();
  if (!status.exited || status.code != 0) return -1;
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
  const std::vector<std::string> command(argv + i, argv + argc);
  for (int k = 0; k < warmup; ++k) RunOnce(command);
  std::vector<double> ms;
  for (int k = 0; k < runs; ++k) {
    const double t = RunOnce(command);
    if (t < 0) {
      std::fprintf(stderr, "%s did not end with status 0\n", command[0].c_str());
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
