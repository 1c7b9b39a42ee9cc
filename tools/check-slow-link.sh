#!/bin/sh
# Runs the program in real terminals that show images (xterm -ti vt340 and
# kitty) on a private X server, behind a link that delays what the terminal
# sends by DELAY seconds (tools/slow-link.py), and tells from what the
# program wrote whether the title came in true pixels and how long it lasted.
#   tools/check-slow-link.sh PROGRAM [DELAY]
set -eu
program=$(realpath "$1")
delay=${2:-0.3}
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
cp -r "$here/../demo" "$work/package"
display=:$((200 + $$ % 500))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for i in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
run() {
  name=$1; shift
  log="$work/$name.log"
  # The menu is left by killing the link; 30 s is well past the title.
  DISPLAY=$display LIBGL_ALWAYS_SOFTWARE=1 timeout 30 "$@" \
    python3 "$here/slow-link.py" --delay "$delay" --log "$log" -- \
    sh -c "cd '$work/package' && exec '$program' --display=terminal --no-sound" >/dev/null 2>&1 || true
  python3 - "$name" "$log" <<'PY'
import re, sys
name, path = sys.argv[1], sys.argv[2]
data = open(path, 'rb').read()
t = 0.0; first_image = menu = None; images = 0; pos = 0
while pos < len(data):
    nl = data.index(b'\n', pos)
    m = re.match(rb'@([0-9.]+) ([0-9]+)', data[pos:nl])
    t, n = float(m.group(1)), int(m.group(2))
    chunk = data[nl + 1:nl + 1 + n]; pos = nl + 1 + n
    k = len(re.findall(rb'\x1bP[0-9;]*q', chunk)) + chunk.count(b'\x1b_Ga=T')
    if k and first_image is None: first_image = t
    images += k
    if menu is None and b'EXIT' in chunk: menu = t
print(f"{name}: {images} images, first at {first_image} s; menu at {menu} s")
PY
}
run xterm xterm -ti vt340 -fa "DejaVu Sans Mono" -fs 10 -geometry 80x25+0+0 -e
run kitty kitty --config NONE -o font_family="DejaVu Sans Mono" -o font_size=10 \
  -o initial_window_width=80c -o initial_window_height=25c -o window_padding_width=0
