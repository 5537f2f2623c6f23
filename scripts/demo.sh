#!/usr/bin/env bash
# Installs what is missing, builds the programs in build-demo, starts a simulated arm
# on loopback, and runs the server in debug mode on a fresh KELT_ROOT whose Arm
# settings point at that arm (TCP, 127.0.0.1). The console client then registers
# and prints what the server streams for a few seconds: the arm's live positions.
# Then the arm takes the QZ3 scanner probe and sweeps its laser line over a sphere
# that a simulated camera inside the server sees; a privileged console client
# receives the stripes, writes their points to build-demo/stripes.ply and fits a
# sphere to them. Stops the server with "-stop", then the simulated arm; then runs the server once
# more with the simulated mover to show the reference events of the demo grid plate,
# followed by a two-line summary: how many locks and unlocks, and of which reference.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/kelt-ccache}"
# Cache hits across clones of the repository in other folders.
export CCACHE_BASEDIR="$PWD"
# Its own build folder: the test suite's build (scripts/test.sh) keeps "build".
# Builds the three programs it runs: the server, the console client, the simulated arm.
cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-demo -j "${KELT_JOBS:-$(nproc)}" --target kelt-service kelt-console kelt-sim-arm

server=build-demo/service/app/kelt-service
console=build-demo/tools/console/kelt-console
simarm=build-demo/sim/arm/program/kelt-sim-arm

demo="$(mktemp -d "${TMPDIR:-/tmp}/kelt-demo-XXXXXX")"
export KELT_ROOT="$demo/root" KELT_RUNTIME_DIR="$demo/run"
log="$KELT_ROOT/documents/Halvik/Kelt/LogFiles/kelt.log"
marker="$(readlink -f "$server").run"

server_pid=""
arm_pid=""
cleanup() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then kill "$server_pid" 2>/dev/null || true; fi
  if [ -n "$arm_pid" ] && kill -0 "$arm_pid" 2>/dev/null; then kill "$arm_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$demo"
}
trap cleanup EXIT

echo "== Starting the simulated arm on loopback ($simarm --wired 0 --rate 100 --probe 4401)"
# It prints "wired=<port>": the free loopback port it listens on for the arm's
# telnet port 23.
coproc SIMARM { exec "$simarm" --wired 0 --rate 100 --probe 4401; }
arm_pid=$SIMARM_PID
port=""
read -r -t 10 line <&"${SIMARM[0]}" && port="${line#wired=}"
case "$port" in
  '' | *[!0-9]*) echo "The simulated arm did not tell its port (\"$line\")."; exit 1 ;;
esac
echo "wired=$port"
# The arm link connects to this port instead of 23.
export KELT_ARM_PORTS="23=$port"

# The settings of the fresh root, written before the first start: the current arm
# over TCP at 127.0.0.1 (the default address would be a real arm's), the arm model
# settings, and a Directories area, so that the server reads these settings rather
# than writing its defaults. The server lays out the rest of the root (keys.conf,
# translations, Sounds/Melodies.dat) from the shipped data (data/) itself.
source scripts/arm-registry.sh
write_arm_registry "$KELT_ROOT/registry/HKLM.reg"
# The installation's own identifier, which the self-monitoring needs to start.
printf '\n[HKEY_LOCAL_MACHINE\\Software\\Halvik\\Kelt\\General]\n"Kelt Installation GUID"="{%s}"\n' \
  "$(tr '[:lower:]' '[:upper:]' </proc/sys/kernel/random/uuid)" >>"$KELT_ROOT/registry/HKLM.reg"
# The definitions of the indicators the simulated arm reports: the self-monitoring
# stores samples of defined indicators only, and no tool box runs here to define them.
smd="$KELT_ROOT/documents/Halvik/Kelt/Smd"
mkdir -p "$smd"
cp data/Smd/IndicatorDefinitions.txt "$smd/"
echo "== Settings of the fresh root ($KELT_ROOT/registry/HKLM.reg)"
sed -n '/Arm\]/,/^$/p' "$KELT_ROOT/registry/HKLM.reg"

# Runs the server in debug mode in the background; the arguments are extra
# environment settings ("NAME=value").
start_server() {
  env "$@" "$server" -debug &
  server_pid=$!
}

# Stops the server with "-stop" and checks that its run marker is gone.
stop_server() {
  echo "== Stopping the server with -stop"
  "$server" -stop
  wait "$server_pid"
  server_pid=""
  if [ -e "$marker" ]; then
    echo "The run marker $marker is still there."
    exit 1
  fi
  echo "The server has stopped; its run marker $marker is gone."
}

# The sphere the scanner will see (millimetres): 310 mm in front of the QZ3
# scanner probe held at the scanning pose below.
sphere="567.275,372.045,1016.169,100"
echo "== Starting the server in debug mode (KELT_ROOT=$KELT_ROOT)"
# The camera of a QZ scanner probe is simulated inside the server, fired by the
# arm's triggers; it sees the sphere.
start_server KELT_QZX_SURFACE="sphere:$sphere"

echo "== Console client: registers and prints what it receives for 5 seconds (one position in 50)"
# The server streams the arm's positions at the arm's event rate (100 a second):
# every other message is printed whole, and the positions are counted.
"$console" --seconds 5 | awk '
  /KELTCI_POSITION/ { if (positions++ % 50 != 0) next }
  { print }
  END { printf "(%d positions received in 5 seconds)\n", positions }'

echo "== Scanning: the arm takes the QZ3 scanner probe (ID 7301), holds its capture button and sweeps the sphere"
# The arm holds its first six joints still; the seventh, the wrist's rotation,
# keeps turning, so that the laser line sweeps the sphere. A client of the
# internal type (its token made from the key file) receives every stripe raw
# (chunk 5011) with the positions.
printf 'pose 0.5,0.5,0.5,0.5,0.5,0.5\nbuttons 2\nprobe 7301\n' >&"${SIMARM[1]}"
ply="$PWD/build-demo/stripes.ply"
"$console" --type 1 --seconds 6 --ply "$ply" --sphere "$sphere" | awk '
  /KELTCI_POSITION/ { if (positions++ % 100 != 0) next }
  { print }
  END { printf "(%d positions received with the stripes)\n", positions }'

stop_server
kill -TERM "$arm_pid"
wait "$arm_pid" || true
arm_pid=""
echo "The simulated arm has stopped."

echo "== References: the server again, with the simulated mover (KELT_MOVER=simulated)"
# The simulated mover holds the demo reference files, and its probe rests on
# three seats of the demo grid plate (a lock), then three times on one seat (an
# unlock).
start_server KELT_MOVER=simulated KELT_SIM_REFERENCES="$PWD/data/References" \
  KELT_SIM_PROBE_STREAM="$PWD/data/References/DemoGridLock.stream"
echo "== Console client: asks for the reference list and shows the reference events of a lock and an unlock"
references="$demo/references.txt"
"$console" --seconds 12 --request 5008 | grep -v KELTCI_POSITION | tee "$references"
stop_server
echo "== What the reference events say"
# Each event line reads "... locked: <kind> "<name>" (id ...)" or "... unlocked: ...".
awk '
  /KELTCI_REFERENCE_EVENT/ {
    what = $0; sub(/^.* size=[0-9]+ /, "", what)
    state = what; sub(/:.*/, "", state)
    which = what; sub(/^[a-z]+: /, "", which)
    count[state]++; names[which] = 1
  }
  END {
    printf "%d lock%s and %d unlock%s seen\n", count["locked"], count["locked"] == 1 ? "" : "s",
      count["unlocked"], count["unlocked"] == 1 ? "" : "s"
    list = ""
    for (n in names) list = list (list == "" ? "" : ", ") n
    printf "of %s\n", list == "" ? "no reference" : list
  }' "$references"

echo "== The server's log ($log)"
grep -v -e "Used Operating System" -e "Process architecture" "$log" | cut -d'|' -f3- | sed -n '1,60p'
