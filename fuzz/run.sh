#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz and runs each one on
# its corpus (fuzz/corpus/<target>/, kept as it is; new inputs go to
# build/fuzz/corpus/<target>/).
#
#   fuzz/run.sh                       every target for 3 seconds
#   fuzz/run.sh --time=600 val        one target for 10 minutes
#   fuzz/run.sh --runs=1000000        every target for a million inputs
#
# A finding (crash, hang, leak, sanitizer report) is kept in
# build/fuzz/findings/<target>/ and ends the script with status 1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz"

limit=(-max_total_time=3)
targets=()
for a in "$@"; do
  case "$a" in
    --time=*) limit=(-max_total_time="${a#--time=}") ;;
    --runs=*) limit=(-runs="${a#--runs=}") ;;
    -*) echo "usage: fuzz/run.sh [--time=SECONDS | --runs=N] [TARGET]..." >&2; exit 2 ;;
    *) targets+=("$a") ;;
  esac
done

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ is not installed" >&2
  exit 1
fi
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLON_FUZZ=ON -DQUILLON_SANITIZE=ON -DQUILLON_TESTS=OFF >/dev/null
cmake --build "$build" --target quillon_fuzz_targets -j "$jobs" >/dev/null

if [ ${#targets[@]} -eq 0 ]; then
  for f in "$build"/fuzz/fuzz_*; do targets+=("${f##*/fuzz_}"); done
fi

status=0
for t in "${targets[@]}"; do
  exe="$build/fuzz/fuzz_$t"
  if [ ! -x "$exe" ]; then
    echo "fuzz: no target $t" >&2
    status=1
    continue
  fi
  mkdir -p "$build/corpus/$t" "$build/findings/$t" "$root/fuzz/corpus/$t"
  log="$build/findings/$t/last.log"
  # A target's dictionary of words, where it has one: fuzz/<target>.dict.
  dict=()
  [ -f "$root/fuzz/$t.dict" ] && dict=(-dict="$root/fuzz/$t.dict")
  if "$exe" "$build/corpus/$t" "$root/fuzz/corpus/$t" "${limit[@]}" "${dict[@]}" -timeout=10 \
       -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/findings/$t/" \
       >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    secs=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    echo "fuzz $t: ${runs:-?} inputs (${secs:-?} a second), no finding"
  else
    echo "fuzz $t: FINDING, see $log and $build/findings/$t/" >&2
    grep -E "ERROR|==[0-9]+==|SUMMARY|Test unit written" "$log" | head -5 >&2 || true
    status=1
  fi
done
exit $status
