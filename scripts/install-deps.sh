#!/usr/bin/env bash
# Installs every Debian package the build and the tests need, once. Packages
# already present are left alone; apt-get update runs only when something is
# missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  nlohmann-json3-dev libcli11-dev libssl-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-qpa-plugins libgl-dev libx11-dev fonts-dejavu-core
  xvfb xauth shared-mime-info desktop-file-utils libglib2.0-bin libxml2-utils
  clang libclang-rt-14-dev llvm
  ffmpeg libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  fitsverify python3-astropy libcfitsio-dev
  fonts-liberation
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
