#!/usr/bin/env bash
# Configures and builds one tree: "test" (sanitizers, build/), "release"
# (build-release/; "program": only the program's part of it) or "tsan"
# (build-tsan/). The sanitizer trees compile each
# target's sources in batches (unity builds): every file compiled alone
# generates the same Qt, OpenCV and GoogleTest inline code again under the
# sanitizers, most of a cold build's time. The release tree compiles files
# one by one, the tests' too (built, not run: scripts/test.sh runs them), so a
# file that lacks an include of its own still fails there.
set -euo pipefail
cd "$(dirname "$0")/.."
kind="${1:-test}"
jobs="${JOBS:-$(nproc)}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/lumicor-ccache}"
export CCACHE_BASEDIR="$PWD"
case "$kind" in
  test)
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMICOR_SANITIZE=ON \
          -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DLUMICOR_BENCH=OFF \
          -DCMAKE_UNITY_BUILD=ON >/dev/null
    cmake --build build -j "$jobs"
    ;;
  release)
    cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMICOR_TESTS=ON >/dev/null
    cmake --build build-release -j "$jobs"
    ;;
  program)
    # The release tree's program and what it loads and reads at run time
    # only: what scripts/run.sh needs, without the tests' build.
    cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMICOR_TESTS=ON >/dev/null
    cmake --build build-release -j "$jobs" --target lumicor camprobe Encodra Sonalink Kolt_WMP ocr_full_template
    ;;
  tsan)
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMICOR_TSAN=ON \
          -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DLUMICOR_BENCH=OFF \
          -DCMAKE_UNITY_BUILD=ON >/dev/null
    cmake --build build-tsan -j "$jobs"
    ;;
  *) echo "usage: $0 [test|release|program|tsan]" >&2; exit 2 ;;
esac
