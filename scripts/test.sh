#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/kelt-ccache}"
# Cache hits across clones of the repository in other folders.
export CCACHE_BASEDIR="$PWD"
jobs="$(nproc)"

# The test build favours compile time: no optimisation, no debug information.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Test -DCMAKE_CXX_FLAGS_TEST="-O0" >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
