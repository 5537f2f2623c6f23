#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite twice:
# plainly, then under AddressSanitizer and UndefinedBehaviorSanitizer (so the fuzz
# corpora and soak tests also run with memory and undefined-behaviour checks).
#   ./scripts/test.sh          both runs
#   ./scripts/test.sh plain    the plain run only
#   ./scripts/test.sh asan     the sanitizer run only
set -euo pipefail
cd "$(dirname "$0")/.."

runs="${1:-all}"
case "$runs" in
  all | plain | asan) ;;
  *) echo "usage: $0 [all|plain|asan]" >&2; exit 2 ;;
esac

./scripts/install-deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/kelt-ccache}"
# Cache hits across clones of the repository in other folders.
export CCACHE_BASEDIR="$PWD"
# KELT_JOBS limits the parallel jobs on a machine shared with other work.
jobs="${KELT_JOBS:-$(nproc)}"

# The test builds favour compile time: no optimisation, no debug information.
configure() {
  local folder="$1"
  shift
  cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Test -DCMAKE_CXX_FLAGS_TEST="-O0" "$@" >/dev/null
}

if [ "$runs" != asan ]; then
  configure build
  cmake --build build -j "$jobs"
  ctest --test-dir build --output-on-failure -j "$jobs"
fi

if [ "$runs" != plain ]; then
  # The benchmarks measure speed, which the sanitizers distort: they are not built.
  configure build-asan -DKELT_SANITIZE=ON -DKELT_BUILD_BENCHMARKS=OFF
  cmake --build build-asan -j "$jobs"
  # Any finding ends the test that made it, with a stack trace.
  export ASAN_OPTIONS="abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0:strict_string_checks=1"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
fi
