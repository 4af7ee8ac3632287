#!/usr/bin/env bash
# Fuzzes the picture loader with libFuzzer, built by Debian's clang in a tree
# of its own, and holds every input to the loader's goals: read or refused
# within 3 s and 1 GB. Not part of the tests or CI.
#
#   scripts/fuzz.sh [SECONDS] [more libFuzzer options]   (default 1800 s)
#
# build-fuzz/ is optimised as the release tree is. Memory is held to the goal
# itself; time, which a busy machine stretches, is held to 10 s as a hang,
# and every input that is the slowest so far past 2 s is written out
# (slow-unit-*) to be timed alone with docprobe. FUZZ_ASAN=1 builds
# build-fuzz-asan/ with AddressSanitizer and UndefinedBehaviorSanitizer
# instead, to look for memory faults (30 s, 2 GB). Two workers (FUZZ_JOBS)
# share one corpus in the tree; seeds are small files of every kind the
# loader reads, written by docprobe, and the small files of the cost table.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh clang libclang-rt-14-dev
seconds=${1:-1800}
shift || true
jobs=${FUZZ_JOBS:-2}
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/lumicor-ccache}"
export CCACHE_BASEDIR="$PWD"

if [ "${FUZZ_ASAN:-0}" = 1 ]; then
  tree=build-fuzz-asan sanitize=ON timeout=30 rss=2048
else
  tree=build-fuzz sanitize=OFF timeout=10 rss=1024
fi
cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
      -DLUMICOR_SANITIZE=$sanitize -DLUMICOR_FUZZ=ON -DLUMICOR_TESTS=OFF >/dev/null
cmake --build "$tree" -j "${JOBS:-3}" --target fuzzpicture docprobe costfiles

seeds="$tree/seeds"
corpus="$tree/corpus"
if [ ! -d "$seeds" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  # A small noisy picture, colour and grey, saved in every kind docprobe writes
  # that the loader reads (OpenCV here writes no GIF: costfiles gives one).
  awk 'BEGIN { printf "P6\n23 17\n255\n"; s = 7; for (i = 0; i < 23 * 17 * 3; ++i) { s = (s * 1103515245 + 12345) % 2147483648; printf "%c", int(s / 65536) % 256 } }' >"$work/colour.ppm"
  awk 'BEGIN { printf "P5\n23 17\n255\n"; for (i = 0; i < 23 * 17; ++i) printf "%c", (i * 37) % 256 }' >"$work/grey.pgm"
  mkdir -p "$seeds"
  for source in colour.ppm grey.pgm; do
    cp "$work/$source" "$seeds/"
    for kind in jpg png bmp ras; do
      "$tree/bin/docprobe" save "$work/$source" "$seeds/${source%.*}.$kind" >/dev/null
    done
    for mode in 0 1 2; do
      "$tree/bin/docprobe" save "$work/$source" "$seeds/${source%.*}-$mode.tif" --mode "$mode" >/dev/null
    done
  done
  "$tree/bin/costfiles" "$work/cost" >/dev/null
  find "$work/cost" -type f -size -1024k -exec cp {} "$seeds/" \;
fi
mkdir -p "$corpus"
cd "$tree"
ASAN_OPTIONS=quarantine_size_mb=16:detect_leaks=0:allocator_may_return_null=1 \
  bin/fuzzpicture -max_len=1048576 -timeout="$timeout" -rss_limit_mb="$rss" -malloc_limit_mb="$rss" \
  -report_slow_units=2 -max_total_time="$seconds" -jobs="$jobs" -workers="$jobs" -print_final_stats=1 "$@" corpus seeds
