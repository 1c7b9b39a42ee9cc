#!/usr/bin/env bash
# Installs the Debian packages Quillon needs to build, run and test; says
# what it installs and installs nothing when everything is there.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config python3
  libncurses-dev libsdl2-dev zlib1g-dev console-setup-linux
  googletest libgtest-dev libvterm-dev
  xvfb xauth clang clang-format libclang-rt-14-dev tmux util-linux e2fsprogs strace
  groff-base file dpkg-dev desktop-file-utils appstream lintian
  xterm libxtst-dev kitty fonts-dejavu-core mlterm xfonts-base
  openbox xdotool
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
SUDO=()
if [ "$(id -u)" -ne 0 ]; then SUDO=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
