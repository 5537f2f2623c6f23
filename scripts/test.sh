#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite twice:
# plainly, then under AddressSanitizer and UndefinedBehaviorSanitizer (so the fuzz
# corpora and soak tests also run with memory and undefined-behaviour checks);
# then runs the tests of the threads beside the main loop under ThreadSanitizer.
#   ./scripts/test.sh          all three runs
#   ./scripts/test.sh plain    the plain run only
#   ./scripts/test.sh asan     the AddressSanitizer run only
#   ./scripts/test.sh tsan     the ThreadSanitizer run only
set -euo pipefail
cd "$(dirname "$0")/.."

runs="${1:-all}"
case "$runs" in
  all | plain | asan | tsan) ;;
  *) echo "usage: $0 [all|plain|asan|tsan]" >&2; exit 2 ;;
esac

./scripts/install-deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/kelt-ccache}"
# Cache hits across clones of the repository in other folders.
export CCACHE_BASEDIR="$PWD"
# KELT_JOBS limits the parallel jobs on a machine shared with other work.
jobs="${KELT_JOBS:-$(nproc)}"

# The test builds favour compile time: clang (it compiles this code base about 1.7
# times faster than GCC at -O0, and its UndefinedBehaviorSanitizer checks more), no
# optimisation, no debug information, and sources compiled in batches of a folder's
# files (unity builds), which parses the shared headers once per batch instead of
# once per file.
configure() {
  local folder="$1"
  shift
  cmake -S . -B "$folder" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Test -DCMAKE_CXX_FLAGS_TEST="-O0" \
    -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 "$@" >/dev/null
}

if [ "$runs" = all ] || [ "$runs" = plain ]; then
  configure build
  cmake --build build -j "$jobs"
  ctest --test-dir build --output-on-failure -j "$jobs"
fi

if [ "$runs" = all ] || [ "$runs" = asan ]; then
  # The benchmarks measure speed, which the sanitizers distort: they are not built.
  configure build-asan -DKELT_SANITIZE=ON -DKELT_BUILD_BENCHMARKS=OFF
  cmake --build build-asan -j "$jobs"
  # Any finding ends the test that made it, with a stack trace.
  # Reports and leaks inside libraries we do not build are listed in
  # cmake/asan.supp and cmake/lsan.supp.
  export ASAN_OPTIONS="abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0:strict_string_checks=1:suppressions=$PWD/cmake/asan.supp"
  export LSAN_OPTIONS="suppressions=$PWD/cmake/lsan.supp"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
fi

if [ "$runs" = all ] || [ "$runs" = tsan ]; then
  # Every suite whose code runs on more than one thread, one line each: the test
  # program and, where only some of its tests need the checker, a filter of them.
  tsan_suites=(
    # the arm mover
    "arm_mover_tests"
    # the QZx scanner driver with the camera library's threads
    "scanner_qzx_tests"
    "qz_api_tests"
    # the translation engine's look-ups from many threads
    "foundation_tests ^TransEngine\\."
    # the BRX scanner driver, and the mover's scanner loop
    "scanners_brx_tests"
    "movers_tests ^ScannerLoop"
    # the QBK tracker mover with the tracker library's event threads
    "qbk_tracker_tests"
    # the MX tracker mover and the tracker link with its receive thread
    "trackers_tests"
    "trackerlink_tests"
    # the older arms: the armspecs save thread, the operator's questions answered
    # on other threads, the Quolla library's calls from requests beside the cycles
    "legacyarms_tests ^(Tavero|Quolla)"
    # the server program and its main loop with the requests beside it, the live
    # scenario (the server against the simulated arm while a client sends every
    # request) and live scanning (QZ3 and BRX33, while a client sends the settings
    # requests 2015 and 2016 and profile selections 5040)
    "service_tests ^(ServerProcessTest|ServerHostilePeersTest|SimulatedArmServerTest|LiveRequestsTest|MainLoopTest|RequestExecutionTest|RequestsBesideLoopTest|SettingsRequestsTest|ReferenceRequests|ArmReferenceRequests|TaveroServerTest|Scanners/ScanningRequestsServerTest)\\."
    # self-monitoring: its thread's loop and the statements other threads share
    "monitoring_tests ^(SmartLoopTest|StatementsTest)\\."
    # the references' holder, whose signals run on a worker of their own
    "references_tests ^(Holder|LockCheck)\\."
    # the ui logic without Qt: the companion launcher and the data collector's starts
    "ui_launcher_tests"
    # a client's queue lanes between the producers and its delivery thread
    "api_tests ^(ClientQueueTest|ClientThreadTest)\\."
    # the copy-data room that the fd watcher takes and the owner threads give back
    "platform_tests ^(CopyDataRoomTest|RemoteWindowsTest)\\."
  )
  # The programs those tests start, besides the test programs themselves.
  tsan_programs=(kelt-sim-arm)
  configure build-tsan -DKELT_SANITIZE=thread -DKELT_BUILD_BENCHMARKS=OFF
  targets=("${tsan_programs[@]}")
  for suite in "${tsan_suites[@]}"; do targets+=("${suite%% *}"); done
  cmake --build build-tsan -j "$jobs" --target "${targets[@]}"
  # Any report fails the test that made it (the server's own reports fail its exit).
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
  # The whole suites run in one go, so that their tests share the cores; each
  # filtered one runs on its own.
  whole=()
  for suite in "${tsan_suites[@]}"; do
    program="${suite%% *}"
    if [ "$program" = "$suite" ]; then
      whole+=("$program")
    else
      ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L "^${program}\$" -R "${suite#* }"
    fi
  done
  labels="$(IFS='|'; echo "${whole[*]}")"
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L "^(${labels})\$"
fi
