#!/bin/sh
# Builds quillon as run.sh does and ends it from its window N times in a row
# (to the menu, then item 6): on a bare Xvfb, on one with openbox, and on
# one with openbox and the sound on (a PulseAudio of its own, null sink):
#   bench/window/exits.sh [build-dir] [N]
# Every run must end with status 0 and write nothing on standard error.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/bench-window}
n=${2:-200}
for tool in xvfb-run openbox pulseaudio pactl; do
  command -v $tool >/dev/null || { echo "needs $tool (packages xvfb openbox pulseaudio pulseaudio-utils)" >&2; exit 2; }
done
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_SANITIZE=OFF \
  -DQUILLON_TESTS=ON ${QUILLON_BENCH_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j8 --target quillon_window_benches >/dev/null
bench="$build/bench/window/quillon_window_bench --exits=$n --quillon=$build/quillon"
screen="-noreset -screen 0 1366x768x24"
# openbox on the display, the bench once openbox has finished starting (it
# runs its --startup command then: a window mapped while it still starts can
# wait for ever for openbox to map it, and SDL waits for that inside
# SDL_CreateWindow).
with_wm="rm -f \"\$0.ready\"; openbox --startup \"touch \$0.ready\" >/dev/null 2>&1 & wm=\$!
  until [ -e \"\$0.ready\" ]; do sleep 0.05; done
  $bench \"\$@\"; rc=\$?; kill \$wm; exit \$rc"

work=$(mktemp -d)
pa=
cleanup() {
  [ -n "$pa" ] && { kill "$pa" 2>/dev/null; wait "$pa" 2>/dev/null; } || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

status=0
echo "without a window manager:"
xvfb-run -a -s "$screen" sh -c "$bench" || status=1
echo "with openbox:"
xvfb-run -a -s "$screen" sh -c "$with_wm" "$work/wm" || status=1

echo "with openbox and the sound on:"
. "$(dirname "$0")/../sound/pulse.sh"
start_pulse
xvfb-run -a -s "$screen" sh -c "$with_wm" "$work/wm" --sound || status=1
exit $status
