#!/usr/bin/env bash
# Builds the release tree, runs the benchmarks (arguments go to Google
# Benchmark), then times docprobe as whole processes against its goals:
#   - "docprobe save" of a 12 MP BMP to JPEG quality 80 takes at most 1.15x the
#     time of libjpeg-turbo's cjpeg on the same file (medians of nine
#     alternating runs);
#   - docprobe with no arguments peaks at most 25 MB resident;
# then reads or refuses every file of the picture loader's cost table within
# 3 s and 1 GB by docprobe save and pdf (scripts/picturecost.sh),
# then reads pages beside Tesseract 5 (scripts/ocrbench.sh: CER, CPU,
# orientation and template load against their goals),
# then runs three fake 1920x1080 MJPG cameras live in camview for 20 s,
# offscreen, which reports against its own goals (CPU per camera, frames
# dropped, peak resident memory, GUI-thread block per frame), and last records
# 1080p30 on a busy machine beside ffmpeg (scripts/recording-bench.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
# cjpeg and ffmpeg to compare with and GNU time for the peak resident size
# serve these comparisons only.
scripts/deps.sh libjpeg-turbo-progs time ffmpeg
scripts/build.sh release
bin=build-release/bin
if [ ! -x "$bin/lumicor_bench" ]; then
  echo "bench: no benchmarks built yet"
  exit 0
fi
"$bin/lumicor_bench" "$@"

readonly RUNS=9
readonly SAVE_RATIO_GOAL=1.15
readonly IDLE_RSS_GOAL_KB=$((25 * 1024))

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The writer benchmarks' desk frame (4160 x 3120), saved once as a BMP.
if ! LUMICOR_BENCH_FRAME="$work/frame.bmp" "$bin/lumicor_bench" --benchmark_filter='^BM_SaveJpegWithDpi/' \
     --benchmark_min_time=0.01 >"$work/frame.log" 2>&1 || [ ! -s "$work/frame.bmp" ]; then
  cat "$work/frame.log" >&2
  echo "bench: the frame was not written" >&2
  exit 1
fi

seconds() {  # wall time of one run of the command, in seconds
  local start=$EPOCHREALTIME
  "$@" >/dev/null
  local end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

probe=(); reference=()
for ((i = 0; i < RUNS; ++i)); do
  probe+=("$(seconds "$bin/docprobe" save "$work/frame.bmp" "$work/probe.jpg" --quality 80)")
  reference+=("$(seconds cjpeg -quality 80 -outfile "$work/cjpeg.jpg" "$work/frame.bmp")")
done
probe_median=$(printf '%s\n' "${probe[@]}" | median)
reference_median=$(printf '%s\n' "${reference[@]}" | median)
echo
echo "12 MP BMP to JPEG quality 80, $RUNS alternating runs (seconds):"
echo "  docprobe save: ${probe[*]}"
echo "  cjpeg:         ${reference[*]}"
awk -v p="$probe_median" -v c="$reference_median" -v goal="$SAVE_RATIO_GOAL" 'BEGIN {
  r = p / c
  printf "  medians %.3f / %.3f = %.2fx cjpeg (goal at most %.2fx): %s\n", p, c, r, goal, r <= goal ? "met" : "MISSED"
}'

rss=()
for ((i = 0; i < RUNS; ++i)); do
  /usr/bin/time -o "$work/time" -f %M "$bin/docprobe" >/dev/null 2>&1 || true  # usage: exit 2
  rss+=("$(tail -n 1 "$work/time")")
done
rss_median=$(printf '%s\n' "${rss[@]}" | median)
echo "docprobe with no arguments, peak resident KB: ${rss[*]}"
awk -v m="$rss_median" -v goal="$IDLE_RSS_GOAL_KB" 'BEGIN {
  printf "  median %.1f MB (goal at most %.0f MB): %s\n", m / 1024, goal / 1024, m <= goal ? "met" : "MISSED"
}'

# Every file of the picture loader's cost table read or refused by docprobe
# save and pdf within 3 s and 1 GB (see the script).
echo
scripts/picturecost.sh "$bin"

# Text recognition beside Tesseract on pages of its own (see the script).
scripts/ocrbench.sh "$bin"

echo
QT_QPA_PLATFORM=offscreen "$bin/camview" --fake --cameras 3 --seconds 20 --report

echo
scripts/recording-bench.sh "$bin"
