# Sourced: start_pulse starts a private PulseAudio on a null sink at 48 kHz
# mono, with its own socket, HOME and XDG_RUNTIME_DIR in $work, and points
# PULSE_SERVER at it; its pid is $pa. Ends the caller when it does not come up.
start_pulse() {
  export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --log-target=file:"$work/pulse.log" \
    -L "module-null-sink sink_name=null rate=48000 channels=1" \
    -L "module-native-protocol-unix socket=$work/native auth-anonymous=1" 2>/dev/null &
  pa=$!
  export PULSE_SERVER="unix:$work/native"
  local i=0
  until pactl info >/dev/null 2>&1; do
    i=$((i + 1)); [ $i -lt 100 ] || { echo "PulseAudio did not start" >&2; cat "$work/pulse.log" >&2; exit 1; }
    sleep 0.1
  done
}
