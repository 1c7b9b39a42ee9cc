#!/bin/sh
# Builds quillon without sanitizers (Release) and measures its terminal front
# end beside a baseline: bench/terminal/run.sh [build-dir] [bench options]
# Extra CMake arguments for that build may come in QUILLON_BENCH_CMAKE_ARGS.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/bench-terminal}
[ $# -gt 0 ] && shift
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_SANITIZE=OFF \
  ${QUILLON_BENCH_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j8 --target quillon quillon_terminal_bench >/dev/null
exec "$build/bench/terminal/quillon_terminal_bench" --quillon="$build/quillon" "$@"
