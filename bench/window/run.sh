#!/bin/sh
# Builds quillon without sanitizers (Release, with the tests' support library
# that the driver runs on) and measures its window front end under Xvfb
# beside a baseline X client:
#   bench/window/run.sh [build-dir] [bench options]
# Extra CMake arguments for that build may come in QUILLON_BENCH_CMAKE_ARGS,
# the screen's size in QUILLON_BENCH_SCREEN (1280x1024).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/bench-window}
[ $# -gt 0 ] && shift
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (apt-get install xvfb)" >&2; exit 1; }
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_SANITIZE=OFF \
  -DQUILLON_TESTS=ON ${QUILLON_BENCH_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j8 --target quillon_window_benches >/dev/null
exec xvfb-run -a -s "-noreset -screen 0 ${QUILLON_BENCH_SCREEN:-1280x1024}x24" "$build/bench/window/quillon_window_bench" \
  --quillon="$build/quillon" --client="$build/bench/window/quillon_window_bench_client" "$@"
