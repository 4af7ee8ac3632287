#!/usr/bin/env bash
# Text recognition beside Tesseract 5 (chi_sim) on pages no template or rule
# was made from. The texts (bench/fixtures/ocr-texts: prose, program
# messages, forms, mixed Chinese-English) are split in two: odd-numbered ones
# are the development half, which recognition may be tuned on; even-numbered
# ones the held-out half, which is only measured. "ocrpages pages" prints
# each text of the half in the evaluation faces (AR PL UMing, AR PL UKai,
# Droid Sans Fallback) as
#   clean-28, clean-40        clean pages;
#   photo-24, -30, -36        photographed: perspective, light from a corner,
#                             defocus, noise, JPEG, a darker desk around;
#   tilted                    clean 30 px pages turned 1.5, 3 and 4.5 degrees;
#   desk                      1920x1080 frames, the page on a darker desk,
#                             turned 2 to 3 degrees, photographed;
#   bold, bold-photo          30 px in Noto Sans/Serif CJK SC Bold and the
#                             evaluation faces emboldened by Qt;
#   light, light-photo        30 px in Noto Sans/Serif CJK SC Light and Noto
#                             Serif CJK SC ExtraLight.
# Every page is read by ocrprobe and by Tesseract with --psm 6 and with its
# default layout analysis (the better reading of the two counts, with its
# CPU), each process on a core of its own. Both readings are counted alike by
# "ocrpages cer" (NFKC, curly and straight quotes and 。/. alike, whitespace
# ignored, every other character counted). CPU seconds are user + system of
# the whole process, the template's load included.
#
# Goals, per class of the half: mean CER at most Tesseract's, and at most
# 1 % on clean pages, 5 % on photographed, tilted, desk, bold and light
# pages; at most 1 s CPU on every page; orientation right on every page and
# quarter turn of clean-28 and photo-30; template load at most 0.2 s CPU.
#
#   scripts/ocrbench.sh [--half dev|held-out] [--quick] [--no-tesseract]
#                       [--cores LIST] [--pages DIR] [--list FILE] [BIN]
#     --half          which texts (default held-out)
#     --quick         each text in one face of each list (the next face for
#                     the next text), a third of the pages, for tuning
#     --no-tesseract  ocrprobe alone
#     --cores LIST    cores to run on, one process each, e.g. 0-3,6
#                     (default every core: 0 to nproc - 1)
#     --pages DIR     keep the pages and both readings of each there
#     --list FILE     the per-page listing (default ocrbench-HALF.txt, or
#                     ocrbench-HALF-quick.txt, beside BIN)
#     BIN             the built programs (default build-release/bin)
set -euo pipefail
cd "$(dirname "$0")/.."

half=held-out quick=0 tesseract=1 cores="" pages="" list="" bin=build-release/bin
while [ $# -gt 0 ]; do
  case $1 in
    --half) half=${2:?}; shift ;;
    --quick) quick=1 ;;
    --no-tesseract) tesseract=0 ;;
    --cores) cores=${2:?}; shift ;;
    --pages) pages=${2:?}; shift ;;
    --list) list=${2:?}; shift ;;
    -*) echo "ocrbench: unknown option $1" >&2; exit 2 ;;
    *) bin=$1 ;;
  esac
  shift
done
case $half in
  dev) parity=1 ;;
  held-out) parity=0 ;;
  *) echo "ocrbench: --half is dev or held-out" >&2; exit 2 ;;
esac
suffix=""
[ "$quick" = 0 ] || suffix=-quick
list=${list:-$(dirname "$bin")/ocrbench-$half$suffix.txt}

# Tesseract, its simplified-Chinese model, the evaluation and weight faces
# and GNU time serve this comparison only; the program never uses them.
scripts/deps.sh tesseract-ocr tesseract-ocr-chi-sim fonts-droid-fallback fonts-arphic-ukai fonts-noto-cjk \
  fonts-noto-cjk-extra time
for f in ocrprobe ocrpages OCR_RLDA_LN_Gra.tpl; do
  if [ ! -e "$bin/$f" ]; then
    echo "ocrbench: $bin/$f is missing (build the release tree)" >&2
    exit 1
  fi
done
readonly FACES=(/usr/share/fonts/truetype/arphic/uming.ttc /usr/share/fonts/truetype/arphic/ukai.ttc
                /usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf)
readonly NOTO=/usr/share/fonts/opentype/noto
readonly BOLD=("$NOTO/NotoSansCJK-Bold.ttc" "$NOTO/NotoSerifCJK-Bold.ttc")
readonly LIGHT=("$NOTO/NotoSansCJK-Light.ttc" "$NOTO/NotoSerifCJK-Light.ttc" "$NOTO/NotoSerifCJK-ExtraLight.ttc")
readonly CLASSES=(clean-28 clean-40 photo-24 photo-30 photo-36 tilted desk bold bold-photo light light-photo)
readonly ORIENTED=" clean-28 photo-30 "

if [ -n "$cores" ]; then
  core_list=()
  IFS=, read -ra parts <<<"$cores"
  for part in "${parts[@]}"; do
    if [[ $part == *-* ]]; then core_list+=($(seq "${part%-*}" "${part#*-}")); else core_list+=("$part"); fi
  done
else
  mapfile -t core_list < <(seq 0 $(($(nproc) - 1)))
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Qt's place for its sockets, when the session gives none.
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work}
if [ -n "$pages" ]; then mkdir -p "$pages"; else pages=$work/pages; mkdir -p "$pages"; fi

texts=()
for f in bench/fixtures/ocr-texts/*-[0-9]*.txt; do
  n=${f##*-}; n=${n%.txt}
  [ $((n % 2)) = "$parity" ] && texts+=("$f")
done
start=$EPOCHREALTIME

# The pages, a text per process. In a quick run the i-th text takes the
# i-th face of each list.
font_args=()
for f in "${FACES[@]}"; do font_args+=(--font "$f"); done
for f in "${BOLD[@]}"; do font_args+=(--bold "$f"); done
for f in "${LIGHT[@]}"; do font_args+=(--light "$f"); done
make_pages() {
  local face_arg=()
  [ "$quick" = 1 ] && face_arg=(--only-face "$1")
  "$bin/ocrpages" pages "$pages" --text "$2" "${face_arg[@]}" "${font_args[@]}" >"$work/pages.$1" &&
    touch "$work/made.$1"
}
running=0
for i in "${!texts[@]}"; do
  if [ "$running" -ge "${#core_list[@]}" ]; then wait -n || true; running=$((running - 1)); fi
  make_pages "$i" "${texts[$i]}" &
  running=$((running + 1))
done
wait
if [ "$(ls "$work"/made.* 2>/dev/null | wc -l)" != "${#texts[@]}" ]; then
  echo "ocrbench: the pages were not all made" >&2
  exit 1
fi
cat "$work"/pages.* >"$work/pages.txt"

# CPU seconds (user + system) of one command; its standard output into the
# file named first.
cpu() {
  local out=$1; shift
  OMP_THREAD_LIMIT=1 /usr/bin/time -o "$out.time" -f "%U %S" "$@" >"$out" 2>/dev/null || true
  awk '{ printf "%.2f", $1 + $2 }' "$out.time"
}

# One worker a core, each taking every k-th page: reads the page unturned,
# and finds the orientation of every turn of the oriented classes.
worker() {
  local slot=$1 core=$2
  taskset -cp "$core" "$BASHPID" >/dev/null
  local n=0 file class pixels turn face text
  while read -r file class pixels turn face text; do
    n=$((n + 1))
    [ $((n % ${#core_list[@]})) = "$slot" ] || continue
    local page=${file%.*}
    if [ "$turn" = 0 ]; then
      local ours_cpu ours theirs=- theirs_cpu=- psm=- cpu6 cpu3 cer6 cer3
      ours_cpu=$(cpu "$page.ours.txt" "$bin/ocrprobe" "$file")
      if [ "$tesseract" = 1 ]; then
        cpu6=$(cpu "$page.psm6.txt" tesseract "$file" stdout -l chi_sim --psm 6)
        cpu3=$(cpu "$page.psm3.txt" tesseract "$file" stdout -l chi_sim)
        { read -r ours; read -r cer6; read -r cer3; } < <("$bin/ocrpages" cer "$text" "$page.ours.txt" \
          "$page.psm6.txt" "$page.psm3.txt" | awk '{ print $3 }')
        read -r theirs theirs_cpu psm < <(awk -v a="$cer6" -v b="$cer3" -v ca="$cpu6" -v cb="$cpu3" \
          'BEGIN { if (b < a) print b, cb, "default"; else print a, ca, 6 }')
      else
        ours=$("$bin/ocrpages" cer "$text" "$page.ours.txt" | awk '{ print $3 }')
      fi
      echo "$(basename "$file") $class $face $pixels $ours $ours_cpu $theirs $theirs_cpu $psm" >>"$work/read.$slot"
    fi
    if [[ $ORIENTED == *" $class "* ]]; then
      local answer
      answer=$("$bin/ocrprobe" --orientation "$file" 2>/dev/null || echo none)
      echo "$(basename "$file") $class $turn $answer" >>"$work/orient.$slot"
    fi
  done <"$work/pages.txt"
}
for slot in "${!core_list[@]}"; do
  worker "$slot" "${core_list[$slot]}" &
done
wait
read_pages=$(cat "$work"/read.* | wc -l)

{
  echo "# page class face pixels ocrprobe-CER% ocrprobe-CPU-s tesseract-CER% tesseract-CPU-s tesseract-psm"
  cat "$work"/read.* | sort
} >"$list"

echo
echo "Text recognition, $half half: ${#texts[@]} texts, $read_pages pages$([ "$quick" = 1 ] && echo ", one face per text and list"), one process a core on ${#core_list[@]} cores"
echo "(mean CER %, CPU s a page mean/max; goals: CER <= Tesseract's, <= 1 % clean, <= 5 % other classes, <= 1 s CPU)"
printf '  %-12s %5s %9s %11s %10s %11s  %s\n' class pages ocrprobe cpu tesseract cpu verdict
misses=0
for class in "${CLASSES[@]}"; do
  goal=5
  [[ $class == clean-* ]] && goal=1
  line=$(awk -v c="$class" -v g="$goal" -v t="$tesseract" '
    $2 == c { n++; o += $5; oc += $6; if ($6 > om) om = $6; th += $7; tc += $8; if ($8 > tm) tm = $8 }
    END {
      if (!n) exit
      o /= n; th /= n
      ok = o <= g && om <= 1.0 && (!t || o <= th)
      if (t) printf "%5d %8.2f%% %5.2f/%-5.2f %9.2f%% %5.2f/%-5.2f  %s\n", n, o, oc / n, om, th, tc / n, tm, ok ? "met" : "MISSED"
      else printf "%5d %8.2f%% %5.2f/%-5.2f %10s %11s  %s\n", n, o, oc / n, om, "-", "-", ok ? "met" : "MISSED"
    }' "$list")
  [ -n "$line" ] || continue
  printf '  %-12s %s\n' "$class" "$line"
  [[ $line == *MISSED ]] && misses=$((misses + 1))
done

echo
echo "Orientation (ocrprobe --orientation as the orientation thread reads a frame):"
cat "$work"/orient.* | awk '
  { n[$2]++; if ($3 == $4) right[$2]++; else wrong[$2] = wrong[$2] " " $1 "->" $4 }
  END { for (c in n) printf "  %-12s %d of %d right%s\n", c, right[c], n[c], wrong[c] ? ":" wrong[c] : "" }' | sort
wrong=$(cat "$work"/orient.* | awk '$3 != $4' | wc -l)
[ "$wrong" = 0 ] || misses=$((misses + 1))

echo
first=$(awk '$2 == "clean-28" && $4 == 0 { print $1; exit }' "$work/pages.txt")
loads=(); load_cpus=()
for i in 1 2 3 4 5; do
  taskset -c "${core_list[0]}" "$bin/ocrprobe" --orientation "$first" >/dev/null 2>"$work/stderr" || true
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
awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "\nPer-page listing: %s; %.0f s wall\n", "'"$list"'", b - a }'
echo "ocrbench: $misses goal(s) missed"
