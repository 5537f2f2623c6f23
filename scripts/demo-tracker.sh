#!/usr/bin/env bash
# Installs what is missing, builds the programs in build-demo, starts the simulated
# tracker server on loopback streaming single reflector measurements, writes the
# tracker's specs file ("LT.sb") with the specs generator, and runs the server in
# debug mode on a fresh KELT_ROOT whose mover is the tracker-server tracker (mover
# type 20) at that loopback port. The console client then registers and prints
# what the server streams for a few seconds; the server and the simulated tracker
# are stopped at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/kelt-ccache}"
export CCACHE_BASEDIR="$PWD"
cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-demo -j "${KELT_JOBS:-$(nproc)}" \
  --target kelt-service kelt-console kelt-sim-tracker kelt-make-specs

server=build-demo/service/app/kelt-service
console=build-demo/tools/console/kelt-console
simtracker=build-demo/sim/tracker/program/kelt-sim-tracker
makespecs=build-demo/sim/specs/make_specs/kelt-make-specs

demo="$(mktemp -d "${TMPDIR:-/tmp}/kelt-tracker-demo-XXXXXX")"
export KELT_ROOT="$demo/root" KELT_RUNTIME_DIR="$demo/run"
log="$KELT_ROOT/documents/Halvik/Kelt/LogFiles/kelt.log"

server_pid=""
tracker_pid=""
cleanup() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then kill "$server_pid" 2>/dev/null || true; fi
  if [ -n "$tracker_pid" ] && kill -0 "$tracker_pid" 2>/dev/null; then kill "$tracker_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$demo"
}
trap cleanup EXIT

echo "== Starting the simulated tracker server on loopback ($simtracker --stream 2 --rate 50)"
# It prints "kelt-sim-tracker listening on 127.0.0.1:<port>".
coproc SIMTRACKER { exec "$simtracker" --stream 2 --rate 50; }
tracker_pid=$SIMTRACKER_PID
port=""
read -r -t 10 line <&"${SIMTRACKER[0]}" && port="${line##*:}"
case "$port" in
  '' | *[!0-9]*) echo "The simulated tracker did not tell its port (\"$line\")."; exit 1 ;;
esac
echo "$line"

# The tracker's kinematic model comes from "LT.sb" in the ArmSpecs folder of the
# program data.
"$makespecs" "$KELT_ROOT/programdata/Halvik/Kelt/ArmSpecs" >/dev/null

# The mover type 20 at the simulated tracker's loopback port (the default address
# would be a real tracker server's), with the other values the server requires.
mkdir -p "$KELT_ROOT/registry"
cat >"$KELT_ROOT/registry/HKLM.reg" <<EOF
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\Software\\Halvik\\Kelt\\Arm]
"Type"="VentrelTracker (Morlex)"
"CommType"="TCP"
"IPAddress"="127.0.0.1"
"IPMask"="255.255.255.0"
"NumberOfReadings"=dword:00000001
"DelayBetweenReadings"=dword:00000000
"TakeDataOnMouse"=dword:00000004

[HKEY_LOCAL_MACHINE\\Software\\Halvik\\Kelt\\ArmModel]
"UseDirectionsGeneration"=dword:00000001
"UseStandardDeviation"=dword:00000001
"StandardDeviationThreshold"=dword:00000002

[HKEY_LOCAL_MACHINE\\Software\\Halvik\\Kelt\\LaserTracker]
"IPAddress"="127.0.0.1"
"IPPort"=dword:$(printf '%08x' "$port")

[HKEY_LOCAL_MACHINE\\Software\\Halvik\\Kelt\\Directories]
EOF

echo "== Starting the server in debug mode (KELT_ROOT=$KELT_ROOT)"
"$server" -debug &
server_pid=$!

echo "== Console client: registers and prints what it receives for 5 seconds (one position in 25)"
"$console" --seconds 5 | awk '
  /KELTCI_POSITION/ { if (positions++ % 25 != 0) next }
  { print }
  END { printf "(%d positions received in 5 seconds)\n", positions }'

echo "== Stopping the server with -stop"
"$server" -stop
wait "$server_pid"
server_pid=""
kill -TERM "$tracker_pid"
wait "$tracker_pid" || true
tracker_pid=""
echo "== The tracker mover's lines of the server's log"
grep -e "cVentrelTrackerMoverMX" -e "Profile changed" -e "Probe status" "$log" | cut -d'|' -f3- | head -20
