#!/usr/bin/env bash
# Installs what is missing, builds the release tree and starts the program:
# on the cameras discovery finds, else on the simulated network camera.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh program
bin=build-release/bin

# camprobe slots: 0 a camera in some slot, 1 none, 2 the probe failed.
if ! "$bin/camprobe" slots >/dev/null 2>&1; then
  echo "No camera found: showing the simulated network camera (LUMICOR_FAKE_KOLT=1)."
  export LUMICOR_FAKE_KOLT=1
fi
exec "$bin/lumicor" "$@"
