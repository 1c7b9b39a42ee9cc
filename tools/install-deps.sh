#!/usr/bin/env bash
# Installs the Debian packages Quillon needs; says what it installs and
# installs nothing when everything is there.
#
#   tools/install-deps.sh             what building and running need (./run)
#   tools/install-deps.sh --package   and what cpack -G DEB needs
#   tools/install-deps.sh --test      and what the tests need (./test)
#
# As root it runs apt-get; otherwise through sudo, when sudo works. Without
# either it prints the one apt-get line to run and ends with status 2.
set -euo pipefail

BUILD=(cmake ninja-build g++ pkg-config python3 libncurses-dev libsdl2-dev zlib1g-dev libunwind-14-dev
  console-setup-linux)
PACKAGE=(dpkg-dev file)
TEST=(
  googletest libgtest-dev libvterm-dev
  xvfb xauth clang clang-format libclang-rt-14-dev tmux util-linux e2fsprogs strace
  groff-base desktop-file-utils appstream lintian git
  xterm libxtst-dev kitty fonts-dejavu-core mlterm xfonts-base ncurses-term
  openbox xdotool
  ncurses-term
)

PACKAGES=("${BUILD[@]}")
case "${1:-}" in
  "") ;;
  --package) PACKAGES+=("${PACKAGE[@]}") ;;
  --test) PACKAGES+=("${PACKAGE[@]}" "${TEST[@]}") ;;
  *)
    echo "usage: $0 [--package | --test]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

install=(apt-get install -y --no-install-recommends "${missing[@]}")
SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  # sudo that works without asking, or that may ask at this terminal.
  if command -v sudo >/dev/null 2>&1 &&
    { sudo -n true 2>/dev/null || { [ -t 0 ] && sudo -v; }; }; then
    SUDO=(sudo)
  else
    echo "Quillon needs these Debian packages; as root, run:" >&2
    echo "apt-get update && ${install[*]}"
    exit 2
  fi
fi
echo "Installing missing packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" "${install[@]}" -qq
