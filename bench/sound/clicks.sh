#!/bin/sh
# The title's clicks as a sound server plays them, in real time: RUNS (5)
# runs of the whole title in a terminal, each recorded from the monitor of a
# private PulseAudio's null sink (see server.sh), each checked by
# click_ticks.py: every click there (170 with the demo's texts), every onset
# within 1 ms of a whole timer tick from the first one's.
#   bench/sound/clicks.sh [quillon binary]     (default: build/release/quillon)
# IDLE (default 5) is how many seconds the sink is left idle before a run.
# KEEP=DIR keeps each recording there as title-N.raw. BUSY=1 keeps the
# server busy with another stream (silence from pacat) all the while.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
quillon=${1:-$root/build/release/quillon}
. "$here/server.sh"
trap cleanup EXIT INT TERM

if [ "${BUSY:-0}" = 1 ]; then
  pacat --raw --format=s16le --rate=48000 --channels=1 -d null < /dev/zero &
  busy=$!
  trap 'kill $busy 2>/dev/null || true; cleanup' EXIT INT TERM
fi

runs=${RUNS:-5}
clicks=${CLICKS:-170}
failed=0
for run in $(seq 1 "$runs"); do
  sleep "${IDLE:-5}"
  parec -d null.monitor --raw --format=s16le --rate=48000 --channels=1 > "$work/title.raw" &
  rec=$!
  sleep 0.5
  # The program's streams on the server, every 0.1 s from its start.
  base=$(pactl list short sink-inputs | grep -c . || true)
  t0=$(date +%s%N)
  (while :; do
    echo "$(( ($(date +%s%N) - t0) / 1000000 )) $(( $(pactl list short sink-inputs | grep -c .) - base ))"
    sleep 0.1
  done) > "$work/streams.txt" &
  watch=$!
  start
  # The whole title, and 8 s of the menu after it: the device closes.
  wait_for "EXIT to DOS" 400 || { echo "run $run: no menu within 40 s" >&2; failed=1; }
  menu=$(( ($(date +%s%N) - t0) / 1000000 ))
  sleep 8
  kill "$rec" "$watch"; wait "$rec" "$watch" 2>/dev/null || true
  $tm send-keys 6
  sleep 0.5
  echo "run $run:"
  awk -v menu="$menu" '
    $2 > 0 && !open { open = 1; opens++; from = $1 }
    $2 <= 0 && open { open = 0; to = $1 }
    END { printf "  stream opened %d time(s): from %.1f s to %s after the start; the menu came at %.1f s\n",
            opens, from / 1000, open ? "the end" : sprintf("%.1f s", to / 1000), menu / 1000 }' "$work/streams.txt"
  [ -n "${KEEP:-}" ] && cp "$work/title.raw" "$KEEP/title-$run.raw"
  python3 "$here/click_ticks.py" "$work/title.raw" "$clicks" || failed=1
done
exit $failed
