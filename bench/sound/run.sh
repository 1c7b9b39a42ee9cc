#!/bin/sh
# The speaker with a real sound server: a private PulseAudio on a null sink.
# Measures, for the idle menu in a terminal (tmux), the CPU of Quillon and of
# the server over 20 s, with sound and with --no-sound; the time to the first
# frame with the server stopped (SIGSTOP); and the spacing of the title's
# clicks as the server played them, recorded in real time from the sink's
# monitor.
#   bench/sound/run.sh [quillon binary]     (default: build/release/quillon)
# SECONDS_IDLE (default 20) sets the idle measurement's length.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
quillon=${1:-$root/build/release/quillon}
. "$here/server.sh"
trap cleanup EXIT INT TERM
# CPU time in ns of all the threads of a process.
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ns += $1} END {printf "%d", ns}'; }

idle=${SECONDS_IDLE:-20}
echo "idle menu, CPU of one core over $idle s (from 7 s after the title's last click, when the device has closed):"
for mode in sound no-sound; do
  if [ $mode = sound ]; then start; else start --no-sound; fi
  wait_for "T" 100
  $tm send-keys " "
  wait_for "EXIT to DOS" 100
  sleep 7
  q0=$(cpu_ns "$qpid"); p0=$(cpu_ns "$pa")
  sleep "$idle"
  q1=$(cpu_ns "$qpid"); p1=$(cpu_ns "$pa")
  $tm send-keys 6
  python3 -c "import sys; q,p,s=map(int,sys.argv[1:4]); print(f'  {sys.argv[4]:9} quillon {q/1e7/s:5.2f} %   pulseaudio {p/1e7/s:5.2f} %')" \
    $((q1 - q0)) $((p1 - p0)) "$idle" $mode
done

# The title's first letter comes after its 1 s pause.
echo "time from the start to the title's first letter:"
for server in running stopped; do
  [ $server = stopped ] && kill -STOP "$pa"
  t0=$(date +%s%N)
  start
  if wait_for "T" 300; then
    t1=$(date +%s%N)
    echo "  server $server: $(( (t1 - t0) / 1000000 )) ms"
  else
    echo "  server $server: no letter within 30 s"
  fi
  $tm send-keys " "; wait_for "EXIT to DOS" 50 || true; $tm send-keys 6; sleep 0.7
  $tm kill-server 2>/dev/null || true
done
kill -CONT "$pa"

echo "the title's clicks as played, recorded from the null sink's monitor:"
parec -d null.monitor --raw --format=s16le --rate=48000 --channels=1 > "$work/title.raw" &
rec=$!
sleep 0.5
start
sleep 23
kill "$rec"; wait "$rec" 2>/dev/null || true
$tm send-keys 6
python3 "$here/click_spacing.py" "$work/title.raw"
