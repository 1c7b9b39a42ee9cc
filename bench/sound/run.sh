#!/bin/sh
# The speaker with a real sound server: a private PulseAudio on a null sink.
# Measures, for the idle menu in a terminal (tmux), the CPU of Quillon and of
# the server over 10 s, with sound and with --no-sound; the time to the first
# frame with the server stopped (SIGSTOP); and the spacing of the title's
# clicks as the server played them, recorded in real time from the sink's
# monitor.
#   bench/sound/run.sh [quillon binary]     (default: build/release/quillon)
# SECONDS_IDLE (default 20) sets the idle measurement's length.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
quillon=${1:-$root/build/release/quillon}
[ -x "$quillon" ] || { echo "no $quillon: cmake --build build/release" >&2; exit 2; }
for tool in pulseaudio pactl parec tmux python3; do
  command -v $tool >/dev/null || { echo "needs $tool (packages pulseaudio pulseaudio-utils tmux)" >&2; exit 2; }
done

work=$(mktemp -d)
tm="tmux -L quillon-sound-bench"
pa=
cleanup() {
  $tm kill-server 2>/dev/null || true
  [ -n "$pa" ] && { kill -CONT "$pa" 2>/dev/null; kill "$pa" 2>/dev/null; wait "$pa" 2>/dev/null; } || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --log-target=file:"$work/pulse.log" \
  -L "module-null-sink sink_name=null rate=48000 channels=1" \
  -L "module-native-protocol-unix socket=$work/native auth-anonymous=1" 2>/dev/null &
pa=$!
export PULSE_SERVER="unix:$work/native"
i=0
until pactl info >/dev/null 2>&1; do
  i=$((i + 1)); [ $i -lt 100 ] || { echo "PulseAudio did not start" >&2; cat "$work/pulse.log" >&2; exit 1; }
  sleep 0.1
done
# CPU time in ns of all the threads of a process.
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ns += $1} END {printf "%d", ns}'; }

# Starts quillon in a fresh copy of the demo package on an 80 x 25 tmux pane.
start() {
  rm -rf "$work/pkg"; cp -r "$root/demo" "$work/pkg"
  $tm kill-server 2>/dev/null || true
  $tm new-session -d -x 80 -y 25 -c "$work/pkg" \
    "exec env PULSE_SERVER=$PULSE_SERVER TERM=xterm-256color $quillon --display=terminal $*"
  qpid=$($tm list-panes -F '#{pane_pid}')
}
screen() { $tm capture-pane -p; }
wait_for() {  # text, timeout in tenths of a second
  n=0
  until screen | grep -q "$1"; do
    n=$((n + 1)); [ $n -lt "$2" ] || return 1
    sleep 0.1
  done
}

idle=${SECONDS_IDLE:-20}
echo "idle menu, CPU of one core over $idle s (after 2 s on the menu):"
for mode in sound no-sound; do
  if [ $mode = sound ]; then start; else start --no-sound; fi
  wait_for "T" 100
  $tm send-keys " "
  wait_for "EXIT to DOS" 100
  sleep 2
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
