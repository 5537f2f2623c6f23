#!/usr/bin/env bash
# Takes pictures of the desktop without hardware or a display: the gallery
# (tools/gallery) runs under Xvfb and saves desktop.png (the skinned controls and
# a sample widget), message_box.png (a question in front of them) and tray.png
# (the notification-area menu, the status widget, the on-screen display and the
# notification-area icon connected and disconnected).
#   ./scripts/screenshots.sh [folder]    default: docs/pictures
set -euo pipefail
cd "$(dirname "$0")/.."

out="${1:-docs/pictures}"
./scripts/install-deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/kelt-ccache}"
export CCACHE_BASEDIR="$PWD"
[ -f build/CMakeCache.txt ] ||
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Test -DCMAKE_CXX_FLAGS_TEST="-O0" >/dev/null
cmake --build build -j "${KELT_JOBS:-$(nproc)}" --target kelt-gallery

# The gallery keeps nothing, but gets a root of its own all the same.
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
mkdir -p "$out"
KELT_ROOT="$root" KELT_RUNTIME_DIR="$root/run" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1024x640x24" build/tools/gallery/kelt-gallery --screenshots "$out"
echo "Pictures in $out"
