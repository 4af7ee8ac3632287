#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the program and the tests need,
# and any further packages named as arguments (tools one script alone uses).
# Idempotent: does nothing when every package is already installed.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  libopencv-dev
  libjpeg62-turbo-dev
  libtiff-dev
  libpng-dev libgif-dev
  libhpdf-dev
  libzbar-dev
  rapidjson-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
  qt6-base-dev qt6-translations-l10n
  libasound2-dev
  libudev-dev
  fonts-liberation2 fonts-dejavu-core
  fonts-wqy-zenhei fonts-wqy-microhei fonts-arphic-gbsn00lp fonts-arphic-gkai00mp
  fonts-arphic-bsmi00lp fonts-arphic-bkai00mp fonts-cns11643-sung fonts-cns11643-kai
  fonts-hanazono fonts-babelstone-han
  fonts-arphic-uming
  libfreetype-dev libzip-dev
  fontconfig
  libgtest-dev libgmock-dev libbenchmark-dev libqrencode-dev libpoppler-cpp-dev
  libtiff-tools poppler-utils
  "$@"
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
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
