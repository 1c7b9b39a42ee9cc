# Sourced by the sound benchmarks, which set here, root and quillon (the
# binary to run): checks that quillon and the tools are there, then starts a
# private PulseAudio on a null sink at 48 kHz mono (pulse.sh) in $work (made
# here), and $tm a private tmux server. The caller's EXIT trap is to call
# cleanup.
[ -x "$quillon" ] || { echo "no $quillon: cmake --build build/release" >&2; exit 2; }
for tool in pulseaudio pactl parec tmux python3; do
  command -v $tool >/dev/null || { echo "needs $tool (packages pulseaudio pulseaudio-utils tmux)" >&2; exit 2; }
done
work=$(mktemp -d)
tm="tmux -L quillon-sound-bench-$$"
pa=
cleanup() {
  $tm kill-server 2>/dev/null || true
  [ -n "$pa" ] && { kill -CONT "$pa" 2>/dev/null; kill "$pa" 2>/dev/null; wait "$pa" 2>/dev/null; } || true
  rm -rf "$work"
}
. "$here/pulse.sh"
start_pulse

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
