#!/usr/bin/env bash
# Builds the release tree and runs the benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh release
if [ -x build-release/bin/lumicor_bench ]; then
  exec build-release/bin/lumicor_bench "$@"
fi
echo "bench: no benchmarks built yet"
