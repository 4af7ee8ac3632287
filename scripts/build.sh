#!/usr/bin/env bash
# Configures and builds one tree: "test" (sanitizers, build/) or "release" (build-release/).
set -euo pipefail
cd "$(dirname "$0")/.."
kind="${1:-test}"
jobs="${JOBS:-$(nproc)}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/lumicor-ccache}"
export CCACHE_BASEDIR="$PWD"
case "$kind" in
  test)
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMICOR_SANITIZE=ON \
          -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DLUMICOR_BENCH=OFF >/dev/null
    cmake --build build -j "$jobs"
    ;;
  release)
    cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMICOR_TESTS=OFF >/dev/null
    cmake --build build-release -j "$jobs"
    ;;
  tsan)
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMICOR_TSAN=ON \
          -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DLUMICOR_BENCH=OFF >/dev/null
    cmake --build build-tsan -j "$jobs"
    ;;
  *) echo "usage: $0 [test|release|tsan]" >&2; exit 2 ;;
esac
