#!/usr/bin/env bash
# Takes the picture of the scanning widget while the server captures: under Xvfb,
# the simulated arm holds the QZ3 scanner probe still with its capture button
# pressed, the camera simulated inside the server sees a sphere in front of the
# scanner, a console client is registered (the scanner runs only for a client),
# and the server, which has a desktop, shows its scanning widget. The picture of
# the screen is saved as scanning.png. All traffic stays on 127.0.0.1.
#   ./scripts/scanning-screenshot.sh [folder]    default: docs/pictures
set -euo pipefail
cd "$(dirname "$0")/.."

# Runs on the Xvfb display that xvfb-run opens (the script calls itself there).
arm_pid="" server_pid="" client_pid=""
capture() {
  local port="" line=""
  cleanup() {
    for pid in "$client_pid" "$server_pid" "$arm_pid"; do
      if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
    done
    wait 2>/dev/null || true
  }
  trap cleanup EXIT
  coproc SIMARM { exec build/sim/arm/program/kelt-sim-arm --wired 0 --rate 100 --probe 7301 \
    --pose 0.5,0.5,0.5,0.5,0.5,0.5,0.5 --buttons 2; }
  arm_pid=$SIMARM_PID
  read -r -t 10 line <&"${SIMARM[0]}" && port="${line#wired=}"
  case "$port" in
    '' | *[!0-9]*) echo "The simulated arm did not tell its port (\"$line\")."; exit 1 ;;
  esac
  KELT_ARM_PORTS="23=$port" QT_QPA_PLATFORM=xcb build/service/app/kelt-service -debug &
  server_pid=$!
  build/tools/console/kelt-console --seconds 30 >/dev/null &
  client_pid=$!
  # Time for the connection, the scanner's start and some stripes.
  sleep 12
  QT_QPA_PLATFORM=xcb build/tools/gallery/kelt-gallery --grab "$KELT_PICTURE"
  build/service/app/kelt-service -stop || true
}
if [ "${1:-}" = "--on-display" ]; then
  capture
  exit 0
fi

out="${1:-docs/pictures}"
./scripts/install-deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/kelt-ccache}"
export CCACHE_BASEDIR="$PWD"
[ -f build/CMakeCache.txt ] ||
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Test -DCMAKE_CXX_FLAGS_TEST="-O0" >/dev/null
cmake --build build -j "${KELT_JOBS:-$(nproc)}" --target kelt-service kelt-console kelt-sim-arm kelt-gallery

work="$(mktemp -d "${TMPDIR:-/tmp}/kelt-scanning-XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
export KELT_ROOT="$work/root" KELT_RUNTIME_DIR="$work/run" KELT_PICTURE="$(readlink -f "$out")/scanning.png"
# The current arm over TCP at 127.0.0.1, as in the demo, the QZ scanner
# capturing while its button is held (CaptureMode 1), and the scanning widget
# placed whole on the screen, 24 pixels in from its corner (its own default is
# the bottom-right corner for its normal size, which its large layout overflows).
source scripts/arm-registry.sh
write_arm_registry "$KELT_ROOT/registry/HKLM.reg"
cat >>"$KELT_ROOT/registry/HKLM.reg" <<'REG'

[HKEY_LOCAL_MACHINE\Software\Halvik\Kelt\Scanning\Orx.Qz]
"CaptureMode"=dword:00000001

[HKEY_LOCAL_MACHINE\Software\Halvik\Kelt\Service\ScanningWidgetFrame]
"Position"="24,24"
REG
# The sphere 310 mm in front of the scanner held at these joint angles.
export KELT_QZX_SURFACE="sphere:567.275,372.045,1016.169,100"

# The screen holds the widget's large layout (520 x 540) with a margin around it.
xvfb-run -a -s "-screen 0 568x588x24" "$PWD/scripts/scanning-screenshot.sh" --on-display
echo "Picture in $out/scanning.png"
