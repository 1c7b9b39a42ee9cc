#!/bin/sh
# Builds quillon without sanitizers (Release) and measures what a user feels
# of its reliability work: bench/reliability/run.sh [build-dir]
#   - the wall time of an "HD" run against `true`;
#   - how closely real pauses keep the tick schedule of the PC timer;
#   - the whole title sequence on the real clock against its ideal length.
# With hyperfine installed, the HD figures are also taken with it.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/bench-reliability}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_SANITIZE=OFF >/dev/null
cmake --build "$build" -j8 --target quillon_reliability_bench >/dev/null
bin="$build/bench/reliability"

package=$(mktemp -d)
trap 'rm -rf "$package"' EXIT
cp -r "$root/demo/." "$package/"
cd "$package"

echo "== HD run (in a copy of demo/, output to /dev/null)"
printf 'true:                 '; "$bin/quillon_spawn_bench" --runs=500 -- true
printf 'quillon HD:           '; "$bin/quillon_spawn_bench" --runs=500 -- "$build/quillon" HD
printf 'quillon headless HD:  '
"$bin/quillon_spawn_bench" --runs=500 -- "$build/quillon" --display=headless HD
if command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 20 --runs 500 true "$build/quillon HD" 2>/dev/null | grep -E "Time|Range|±" || true
fi

echo "== pauses on the real clock"
"$bin/quillon_timing_bench" --pauses
echo "== title sequence on the real clock"
"$bin/quillon_timing_bench" --title --title-runs="${QUILLON_TITLE_RUNS:-2}"
