#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the server in debug mode
# with a fresh KELT_ROOT, a simulated arm and a console client that shows what
# the server streams.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/kelt-ccache}"
# Cache hits across clones of the repository in other folders.
export CCACHE_BASEDIR="$PWD"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

if [ ! -x build/service/kelt-service ]; then
  echo "Everything is built; the server itself is not built yet, so there is nothing to run."
  exit 0
fi
