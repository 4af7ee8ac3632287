#!/usr/bin/env bash
# Installs what is missing, builds the release tree and starts the program.
# Until the main window lands it shows a camera live in camview instead: a
# camera that discovery finds in a slot, else the simulated network camera.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh release
bin=build-release/bin

found=0
slots=$("$bin/camprobe" slots 2>/dev/null) || found=$?
if [[ $found -ne 0 ]]; then  # 1: nothing found, 2: the probe failed
  echo "No camera found: showing the simulated network camera (LUMICOR_FAKE_KOLT=1)."
  export LUMICOR_FAKE_KOLT=1
  exec "$bin/camview" --kolt "$@"
fi
# The first slot with USB ids ("document   type 2  3C4D:A514 ..."); a network
# camera (type 100) has none and is shown through the camera module.
ids=$(awk '$2 == "type" && $4 ~ /^[0-9A-Fa-f]{4}:[0-9A-Fa-f]{4}$/ { print $4; exit }' <<<"${slots:-}")
if [[ -n "$ids" ]]; then
  exec "$bin/camview" --device "$ids" "$@"
fi
exec "$bin/camview" --kolt "$@"
