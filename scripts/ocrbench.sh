#!/usr/bin/env bash
# Text recognition beside Tesseract 5 (chi_sim), on the same pages, one core
# each: ocrpages prints the benchmark text (Chinese with Latin words, digits,
# dates and punctuation) in fonts no template is trained on, clean (28 and
# 40 px) and as a camera sees it (22, 31 and 40 px: uneven light, a darker
# corner, blur, noise, JPEG), each also turned by quarters. Both readings are
# counted alike by "ocrpages cer" (NFKC, whitespace ignored, every character
# counted). Tesseract reads each page as one block of text (--psm 6): its
# automatic layout takes the gaps of these pages for columns and reads them
# out of order, which would count against it. CPU seconds are user + system of the whole process, the
# template's load included. Then orientation on every page and turn, and the
# template's load time. Goals: CER at most Tesseract's on every page, at most
# 1 % on clean pages and 5 % on camera pages at 31 and 40 px; at most 1 s
# CPU a page; orientation right on every page and turn; load at most 0.2 s.
#
#   scripts/ocrbench.sh [BIN]   (default build-release/bin, built already)
set -euo pipefail
cd "$(dirname "$0")/.."
# Tesseract, its simplified-Chinese model, a second unseen font and GNU time
# serve this comparison only; the program never uses them.
scripts/deps.sh tesseract-ocr tesseract-ocr-chi-sim fonts-droid-fallback time
bin=${1:-build-release/bin}
for f in ocrprobe ocrpages OCR_RLDA_LN_Gra.tpl; do
  if [ ! -e "$bin/$f" ]; then
    echo "ocrbench: $bin/$f is missing (build the release tree)" >&2
    exit 1
  fi
done
readonly CORE=${OCRBENCH_CORE:-0}
readonly FONTS=(/usr/share/fonts/truetype/arphic/uming.ttc /usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf)
readonly TEXT=bench/fixtures/camera-page-text.txt

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
font_args=()
for f in "${FONTS[@]}"; do font_args+=(--font "$f"); done
"$bin/ocrpages" pages "$work" --text "$TEXT" "${font_args[@]}" >"$work/pages.txt"

# CPU seconds (user + system) of one command on one core; its standard
# output into the file named first.
cpu() {
  local out=$1; shift
  OMP_THREAD_LIMIT=1 /usr/bin/time -o "$work/time" -f "%U %S" taskset -c "$CORE" "$@" >"$out" 2>"$work/stderr" || true
  awk '{ printf "%.2f", $1 + $2 }' "$work/time"
}

echo
echo "Text recognition, one core each (CER %, CPU s; goals: CER <= Tesseract's, <= 1 % clean, <= 5 % camera 31/40 px, <= 1 s CPU):"
printf '  %-40s %9s %7s %9s %7s  %s\n' page ocrprobe cpu tesseract cpu verdict
misses=0
while read -r file kind pixels turn family; do
  [ "$turn" = 0 ] || continue
  page=$(basename "$file")
  ours_cpu=$(cpu "$work/ours.txt" "$bin/ocrprobe" "$file")
  theirs_cpu=$(cpu "$work/theirs.txt" tesseract "$file" stdout -l chi_sim --psm 6)
  ours=$("$bin/ocrpages" cer "$TEXT" "$work/ours.txt" | awk '{ print $3 }')
  theirs=$("$bin/ocrpages" cer "$TEXT" "$work/theirs.txt" | awk '{ print $3 }')
  goal=100
  [ "$kind" = clean ] && goal=1
  [ "$kind" = camera ] && [ "$pixels" -ge 31 ] && goal=5
  verdict=$(awk -v o="$ours" -v t="$theirs" -v g="$goal" -v c="$ours_cpu" \
    'BEGIN { print (o <= t && o <= g && c <= 1.0) ? "met" : "MISSED" }')
  [ "$verdict" = met ] || misses=$((misses + 1))
  printf '  %-40s %8.2f%% %7s %8.2f%% %7s  %s\n' "$page" "$ours" "$ours_cpu" "$theirs" "$theirs_cpu" "$verdict"
done <"$work/pages.txt"

echo
echo "Orientation (ocrprobe --orientation as the orientation thread reads a frame; right of 4 turns):"
declare -A right
while read -r file kind pixels turn family; do
  key="$(basename "$file" | sed 's/-turned[0-9]*//; s/\.[a-z]*$//')"
  answer=$("$bin/ocrprobe" --orientation "$file" 2>/dev/null || echo none)
  [ "$answer" = "$turn" ] && right[$key]=$(( ${right[$key]:-0} + 1 )) || right[$key]=${right[$key]:-0}
  printf '  %-40s turned %3s: %s\n' "$(basename "$file")" "$turn" "$answer"
done <"$work/pages.txt"
for key in $(printf '%s\n' "${!right[@]}" | sort); do
  printf '  %-40s %d of 4\n' "$key" "${right[$key]}"
  [ "${right[$key]}" = 4 ] || misses=$((misses + 1))
done

echo
loads=(); load_cpus=()
first=$(head -n 1 "$work/pages.txt" | awk '{ print $1 }')
for i in 1 2 3 4 5; do
  taskset -c "$CORE" "$bin/ocrprobe" --orientation "$first" >/dev/null 2>"$work/stderr" || true
  loads+=("$(awk '/^load/ { print $2 }' "$work/stderr")")
  load_cpus+=("$(awk '/^load/ { print $5 }' "$work/stderr")")
done
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
load=$(printf '%s\n' "${loads[@]}" | median)
load_cpu=$(printf '%s\n' "${load_cpus[@]}" | median)
echo "Template load, ms wall: ${loads[*]}; ms CPU: ${load_cpus[*]}"
# Judged on CPU time: on a machine shared with other work the wall time
# measures the others too.
awk -v m="$load" -v c="$load_cpu" 'BEGIN {
  printf "  median %.0f ms wall, %.0f ms CPU (goal at most 200 ms): %s\n", m, c, c <= 200 ? "met" : "MISSED" }'
awk -v c="$load_cpu" 'BEGIN { exit c <= 200 ? 0 : 1 }' || misses=$((misses + 1))
echo "ocrbench: $misses goal(s) missed"
