# Sourced by the sound benchmarks: a private PulseAudio on a null sink at
# 48 kHz mono, with its own socket, HOME and XDG_RUNTIME_DIR in $work (made
# here), PULSE_SERVER pointing at it, and $tm a private tmux server. The
# caller's EXIT trap is to call cleanup.
work=$(mktemp -d)
tm="tmux -L quillon-sound-bench-$$"
pa=
cleanup() {
  $tm kill-server 2>/dev/null || true
  [ -n "$pa" ] && { kill -CONT "$pa" 2>/dev/null; kill "$pa" 2>/dev/null; wait "$pa" 2>/dev/null; } || true
  rm -rf "$work"
}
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
