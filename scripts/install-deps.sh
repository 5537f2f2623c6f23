#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need.
# Skips apt entirely when everything is already present, so repeated runs stay fast.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache mold pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libfmt-dev zlib1g-dev libeigen3-dev nlohmann-json3-dev
  libboost-dev libboost-serialization-dev libboost-iostreams-dev
  libsqlcipher-dev libsystemd-dev nettle-dev libusb-1.0-0-dev libnm-dev libasound2-dev libsndfile1-dev
  qt6-base-dev libxcb1-dev fonts-dejavu-core xvfb xauth libgif-dev libjpeg-dev linux-libc-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
