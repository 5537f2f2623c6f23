#!/usr/bin/env bash
# Installs what is missing, builds everything, then runs the server in debug mode
# with a fresh KELT_ROOT and KELT_RUNTIME_DIR, lets the console client register
# and print what the server sends for a few seconds, and stops the server with
# "-stop".
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/kelt-ccache}"
# Cache hits across clones of the repository in other folders.
export CCACHE_BASEDIR="$PWD"
# Its own build folder: the test suite's build (scripts/test.sh) keeps "build".
cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-demo -j "$(nproc)"

server=build-demo/service/app/kelt-service
console=build-demo/tools/console/kelt-console
if [ ! -x "$server" ] || [ ! -x "$console" ]; then
  echo "Everything is built; the server itself is not built yet, so there is nothing to run."
  exit 0
fi

demo="$(mktemp -d "${TMPDIR:-/tmp}/kelt-demo-XXXXXX")"
# A fresh root: the server lays it out from the shipped data (data/) itself.
export KELT_ROOT="$demo/root" KELT_RUNTIME_DIR="$demo/run"
log="$KELT_ROOT/documents/Halvik/Kelt/LogFiles/kelt.log"
marker="$(readlink -f "$server").run"

server_pid=""
cleanup() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then kill "$server_pid" 2>/dev/null || true; fi
  rm -rf "$demo"
}
trap cleanup EXIT

echo "== Starting the server in debug mode (KELT_ROOT=$KELT_ROOT)"
# Until the arm mover reads from the arm link, the simulated mover stands in for
# the arm, so the demo never reaches for a device.
KELT_MOVER=simulated "$server" -debug &
server_pid=$!

# The simulated arm (build-demo/sim/arm/program/kelt-sim-arm) joins here once the server's
# arm mover reads from the arm link: start it on loopback and point the Arm
# settings of the registry at it before the server starts.

echo "== Console client: registers, asks for the probe list and prints the first 40 messages"
"$console" --seconds 5 --request 2010 --chunks 40

echo "== Stopping the server with -stop"
"$server" -stop
wait "$server_pid"
server_pid=""
if [ -e "$marker" ]; then
  echo "The run marker $marker is still there."
  exit 1
fi
echo "The server has stopped; its run marker $marker is gone."
echo "== The server's log ($log)"
grep -v -e "Used Operating System" -e "Process architecture" "$log" | cut -d'|' -f3- | head -40
