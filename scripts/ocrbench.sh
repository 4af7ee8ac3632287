#!/usr/bin/env bash
# Text recognition beside Tesseract 5 (chi_sim) on pages printed in faces no
# template is trained on. The texts (bench/fixtures/ocr-texts: prose, program
# messages, forms, mixed Chinese-English as running text; ruled tables,
# receipts, letters and notices as documents laid out by the texts' markup)
# are split in two: odd-numbered ones are the development half, which
# recognition may be tuned on and which is read by default; even-numbered
# ones the held-out half, which is only measured, and read only when asked
# for (--half held-out). "ocrpages pages" prints each text of the half in the
# evaluation faces (AR PL UMing, AR PL UKai, Droid Sans Fallback); running
# text as
#   clean-28, clean-40        clean pages;
#   photo-24, -30, -36        photographed: perspective, light from a corner,
#                             defocus, noise, JPEG, a darker desk around;
#   tilted                    clean 30 px pages turned 1.5, 3 and 4.5 degrees;
#   desk                      1920x1080 frames, the page on a darker desk,
#                             turned 2 to 3 degrees, photographed;
#   fullframe                 a 22 px page photographed filling the frame, no
#                             desk in view, light falling off to about half
#                             (mid grey paper) across it;
#   band-24, -30, -36         photographed and cut so that a thin dark band of
#                             desk (0.5 to 2 % of the page across) stays on
#                             one or two sides, paper to the edge elsewhere;
#   bold, bold-photo          30 px in Noto Sans/Serif CJK SC Bold and the
#                             evaluation faces emboldened by Qt;
#   light, light-photo        30 px in Noto Sans/Serif CJK SC Light and Noto
#                             Serif CJK SC ExtraLight;
# and each document, at 28 to 30 px, as
#   table, receipt, letter, notice   clean (a letter in colour: red heading,
#                             logo, red seal over its signature);
#   table-photo, receipt-photo, letter-photo, notice-photo   photographed
#                             on the desk, a letter in colour.
# Every page is read by ocrprobe and by Tesseract with --psm 6 and with its
# default layout analysis (the better reading of the two counts, with its
# CPU; for each count the better of the two), each process on a core of its
# own. Both readings are counted alike by "ocrpages cer" against the text's
# truth (the characters printed as text, in reading order), twice: folded
# (NFKC, curly and straight quotes and 。/. alike, whitespace ignored, every
# other character counted) and strict (marks as printed: a curly quote for
# a straight one, an ASCII comma for a full-width one are errors; letters
# and digits still NFKC), with the characters the reading inserts beyond the
# truth. CPU seconds are user + system of the whole process, the template's
# load included.
#
# Goals, per class of the half: mean strict CER at most Tesseract's; the
# running-text classes as before (folded mean CER at most 1 % clean, 5 %
# photographed, tilted, desk, bold and light); tables, receipts and notices
# at most 3 % strict CER clean and 6 % photographed; on the documents,
# fullframe and band pages at most 1 % of a page's characters inserted on
# every page; at most 1 s CPU on every page; orientation right on every page
# and quarter turn of clean-28 and photo-30; template load at most 0.2 s CPU.
#
# With --set elements the pages are the page-element benchmark's
# (bench/fixtures/ocr-elements, split by its texts' names: "ocrpages half"),
# drawn by "ocrpages elements" in one evaluation face a text:
#   flat, bent                a book's page photographed flat, and the same
#                             print curving toward the spine;
#   underline, checkbox, merged   values typed on underlines, check boxes,
#                             ruled tables with cells spanning rows, clean;
#   stamp, photo, hand        photographed with a red seal over two lines, a
#                             photograph among the text, a hand over a side
#                             or corner of the page;
#   desk                      the page small in a 1080p desk frame (13 to
#                             20 px text);
#   sideways                  photographed and turned by 90 or 270 degrees,
#                             read as it is;
#   mixed                     two or three of these on one page.
# Every page is read as it is, and a box read as □ or ☐ counts as nothing,
# as a box read as nothing does; so does a form's empty blank read as a run
# of underscores (the truth gives a drawn rule no character, and a reader
# cannot tell it from underscores typed as text; a lone underscore within a
# token is counted). On underline pages the values typed on
# the underlines are counted apart ("ocrpages fields": the folded
# alignment's edits on the values' characters over their number), for
# both readers (Tesseract's better reading by that count). Goals there:
# mean strict CER at most Tesseract's per class; bent at most 2 points of
# folded CER over flat; underline values at most 3 % field CER; photo,
# hand, desk and checkbox pages at most 1 % of a page's characters
# inserted on every page; at most 2 s CPU on every page and 1 s on
# average; orientation right on every sideways and mixed page.
#
#   scripts/ocrbench.sh [--set default|elements] [--half dev|held-out]
#                       [--quick] [--no-tesseract] [--cores LIST]
#                       [--classes LIST] [--texts FILE] [--pages DIR] [--list FILE] [BIN]
#     --set           which benchmark (default: the one above)
#     --half          which texts (default dev)
#     --texts FILE    only the texts FILE names (file names of the set's
#                     texts, one a line, e.g. a batch of them:
#                     bench/fixtures/ocr-elements/batch-2.txt), those of the
#                     half among them
#     --quick         each text in one face of each list (the next face for
#                     the next text), a third of the pages, for tuning; the
#                     element set prints each text in one face always
#     --no-tesseract  ocrprobe alone
#     --cores LIST    cores to run on, one process each, e.g. 0-3,6
#                     (default every core: 0 to nproc - 1)
#     --classes LIST  only these classes, commas between (e.g. table,band-30)
#     --pages DIR     keep the pages and both readings of each there
#     --list FILE     the per-page listing (default ocrbench-HALF.txt beside
#                     BIN; ocrbench-HALF-quick.txt, -classes.txt or
#                     -quick-classes.txt for a part; ocrbench-elements-HALF
#                     and so on for the element set; FILE's name without
#                     .txt added for --texts FILE: ocrbench-elements-HALF-
#                     batch-2.txt)
#     BIN             the built programs (default build-release/bin)
set -euo pipefail
cd "$(dirname "$0")/.."

set=default half=dev quick=0 tesseract=1 cores="" classes="" texts_file="" pages="" list="" bin=build-release/bin
while [ $# -gt 0 ]; do
  case $1 in
    --set) set=${2:?}; shift ;;
    --half) half=${2:?}; shift ;;
    --quick) quick=1 ;;
    --no-tesseract) tesseract=0 ;;
    --cores) cores=${2:?}; shift ;;
    --classes) classes=${2:?}; shift ;;
    --texts) texts_file=${2:?}; shift ;;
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
case $set in
  default|elements) ;;
  *) echo "ocrbench: --set is default or elements" >&2; exit 2 ;;
esac
suffix=""
[ "$quick" = 0 ] || suffix=-quick
[ -z "$classes" ] || suffix=$suffix-classes
if [ -n "$texts_file" ]; then
  [ -f "$texts_file" ] || { echo "ocrbench: no list of texts $texts_file" >&2; exit 2; }
  batch=$(basename "$texts_file"); suffix=$suffix-${batch%.txt}
fi
prefix=ocrbench
[ "$set" = default ] || prefix=ocrbench-$set
list=${list:-$(dirname "$bin")/$prefix-$half$suffix.txt}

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
if [ "$set" = elements ]; then
  readonly CLASSES=(flat bent underline checkbox merged stamp photo hand desk sideways mixed)
  readonly ORIENTED=" sideways mixed "
else
  readonly CLASSES=(clean-28 clean-40 photo-24 photo-30 photo-36 tilted desk fullframe band-24 band-30 band-36
                    bold bold-photo light light-photo table table-photo receipt receipt-photo letter letter-photo
                    notice notice-photo)
  readonly ORIENTED=" clean-28 photo-30 "
fi
if [ -n "$classes" ]; then
  for c in ${classes//,/ }; do
    [[ " ${CLASSES[*]} " == *" $c "* ]] || { echo "ocrbench: no class $c" >&2; exit 2; }
  done
fi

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

if [ "$set" = elements ]; then
  text_dir=bench/fixtures/ocr-elements/texts
else
  text_dir=bench/fixtures/ocr-texts
fi
# Every text of the set, or only those the list names.
candidates=()
if [ -n "$texts_file" ]; then
  while read -r name || [ -n "$name" ]; do
    [ -n "$name" ] || continue
    if [[ $name == */* ]] || [ ! -f "$text_dir/$name" ]; then
      echo "ocrbench: $texts_file names $name, which is no text in $text_dir" >&2
      exit 2
    fi
    candidates+=("$text_dir/$name")
  done <"$texts_file"
elif [ "$set" = elements ]; then
  candidates=("$text_dir"/*.txt)
else
  candidates=("$text_dir"/*-[0-9]*.txt)
fi
texts=()
if [ "$set" = elements ]; then
  # The element texts' halves by the rule committed before any of them.
  while read -r f h; do
    [ "$h" = "$half" ] && texts+=("$f")
  done < <("$bin/ocrpages" half "${candidates[@]}")
else
  for f in "${candidates[@]}"; do
    n=${f##*-}; n=${n%.txt}
    [[ $n =~ ^[0-9]+$ ]] || { echo "ocrbench: $f has no number to split by" >&2; exit 2; }
    [ $((n % 2)) = "$parity" ] && texts+=("$f")
  done
fi
if [ "${#texts[@]}" = 0 ]; then
  echo "ocrbench: no text of the $half half${texts_file:+ in $texts_file}" >&2
  exit 2
fi
start=$EPOCHREALTIME

# The pages, a text per process. In a quick run the i-th text takes the
# i-th face of each list.
font_args=()
[ -z "$classes" ] || font_args+=(--classes "$classes")
for f in "${FACES[@]}"; do font_args+=(--font "$f"); done
if [ "$set" = default ]; then
  for f in "${BOLD[@]}"; do font_args+=(--bold "$f"); done
  for f in "${LIGHT[@]}"; do font_args+=(--light "$f"); done
fi
make_pages() {
  local face_arg=()
  if [ "$set" = elements ]; then
    "$bin/ocrpages" elements "$pages" --text "$2" "${font_args[@]}" >"$work/pages.$1" && touch "$work/made.$1"
    return
  fi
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
  # The last line: time puts a line of its own before it for a nonzero exit.
  awk 'END { printf "%.2f", $1 + $2 }' "$out.time"
}

# A box read as □ or ☐ is a box read as nothing, and an empty blank read as
# a run of underscores a blank read as nothing; the reading as the reader
# gave it is kept beside (NAME.as-read.txt).
unbox() {
  local f
  for f in "$@"; do
    [ -e "$f" ] || continue
    cp "$f" "${f%.txt}.as-read.txt"
    perl -Mutf8 -CSD -pi -e 's/[□☐]//g; s/[_＿]{2,}//g' "$f"
  done
}

# One worker a core, each taking every k-th page: reads the page unturned
# (every element page as it is), and finds the orientation of every turn
# of the oriented classes.
worker() {
  local slot=$1 core=$2
  taskset -cp "$core" "$BASHPID" >/dev/null
  local n=0 file class pixels turn face text
  : >"$work/read.$slot"
  : >"$work/orient.$slot"
  while read -r file class pixels turn face text; do
    n=$((n + 1))
    [ $((n % ${#core_list[@]})) = "$slot" ] || continue
    local page=${file%.*}
    if [ "$turn" = 0 ] || [ "$set" = elements ]; then
      # ocrpages cer: EDITS LENGTH CER% STRICT_EDITS STRICT_CER% INSERTED.
      local ours_cpu counts theirs="- - - - -" cpu6 cpu3 length ours ours_strict ours_inserted theirs_cer theirs_cpu psm
      local theirs_strict theirs_inserted
      ours_cpu=$(cpu "$page.ours.txt" "$bin/ocrprobe" "$file")
      if [ "$tesseract" = 1 ]; then
        cpu6=$(cpu "$page.psm6.txt" tesseract "$file" stdout -l chi_sim --psm 6)
        cpu3=$(cpu "$page.psm3.txt" tesseract "$file" stdout -l chi_sim)
        [ "$set" = default ] || unbox "$page.ours.txt" "$page.psm6.txt" "$page.psm3.txt"
        counts=$("$bin/ocrpages" cer "$text" "$page.ours.txt" "$page.psm6.txt" "$page.psm3.txt")
        # Tesseract's better reading by the folded count, with its CPU and
        # layout; by the strict count, with its insertions.
        theirs=$(awk -v ca="$cpu6" -v cb="$cpu3" '
          NR == 2 { c6 = $3; s6 = $5; i6 = $6 } NR == 3 { c3 = $3; s3 = $5; i3 = $6 }
          END {
            if (c3 < c6) printf "%s %s default", c3, cb; else printf "%s %s 6", c6, ca
            if (s3 < s6) printf " %s %s\n", s3, i3; else printf " %s %s\n", s6, i6
          }' <<<"$counts")
      else
        [ "$set" = default ] || unbox "$page.ours.txt"
        counts=$("$bin/ocrpages" cer "$text" "$page.ours.txt")
      fi
      read -r length ours ours_strict ours_inserted < <(head -1 <<<"$counts" | awk '{ print $2, $3, $5, $6 }')
      read -r theirs_cer theirs_cpu psm theirs_strict theirs_inserted <<<"$theirs"
      # ocrpages fields: EDITS VALUE_CHARACTERS FIELD_CER%, a reading a line.
      local fields=${text%.truth.txt}.fields.txt ours_field=- theirs_field=-
      if [ "$class" = underline ] && [ -f "$fields" ]; then
        if [ "$tesseract" = 1 ]; then
          read -r ours_field theirs_field < <("$bin/ocrpages" fields "$fields" "$page.ours.txt" "$page.psm6.txt" \
            "$page.psm3.txt" | awk '{ f[NR] = $3 } END { print f[1], f[2] < f[3] ? f[2] : f[3] }')
        else
          ours_field=$("$bin/ocrpages" fields "$fields" "$page.ours.txt" | awk '{ print $3 }')
        fi
      fi
      echo "$(basename "$file") $class $face $pixels $ours $ours_cpu $theirs_cer $theirs_cpu $psm $length" \
        "$ours_strict $ours_inserted $theirs_strict $theirs_inserted $ours_field $theirs_field" >>"$work/read.$slot"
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
  echo "# page class face pixels ocrprobe-CER% ocrprobe-CPU-s tesseract-CER% tesseract-CPU-s tesseract-psm" \
       "truth-characters ocrprobe-strict-CER% ocrprobe-inserted tesseract-strict-CER% tesseract-inserted" \
       "ocrprobe-field-CER% tesseract-field-CER%"
  cat "$work"/read.* | sort
} >"$list"

echo
if [ "$set" = elements ]; then
  echo "Page elements, $half half: ${#texts[@]} texts${texts_file:+ of $texts_file}, $read_pages pages, one face a text, one process a core on ${#core_list[@]} cores"
  echo "(mean CER %: folded and strict; inserted characters, % of the page's, mean/max; CPU s a page mean/max;"
  echo " a box read as a box counts as nothing)"
  echo "(goals: strict <= Tesseract's; bent <= flat + 2 points folded; underline values <= 3 % field CER;"
  echo " inserted <= 1 % on every photo, hand, desk and checkbox page; <= 2 s CPU on every page, <= 1 s on average)"
  cpu_max=2.0 cpu_mean=1.0
else
  echo "Text recognition, $half half: ${#texts[@]} texts${texts_file:+ of $texts_file}, $read_pages pages$([ "$quick" = 1 ] && echo ", one face per text and list"), one process a core on ${#core_list[@]} cores"
  echo "(mean CER %: folded and strict; inserted characters, % of the page's, mean/max; CPU s a page mean/max)"
  echo "(goals: strict <= Tesseract's; running text folded <= 1 % clean, <= 5 % other classes; tables, receipts,"
  echo " notices strict <= 3 % clean, <= 6 % photographed; inserted <= 1 % on every document, fullframe and band"
  echo " page; <= 1 s CPU)"
  cpu_max=1.0 cpu_mean=1.0
fi
printf '  %-13s %5s %8s %9s %8s %9s %12s %9s %11s %11s  %s\n' class pages ocrprobe tesseract strict "strict-T" \
  inserted "ins-T" cpu "cpu-T" verdict
misses=0
for class in "${CLASSES[@]}"; do
  # Goal on the folded count (running text), on the strict count (tables,
  # receipts, notices), or none but Tesseract's; whether insertions count.
  folded_goal=- strict_goal=- insert_goal=-
  case $set:$class in
    elements:photo|elements:hand|elements:desk|elements:checkbox) insert_goal=1 ;;
    elements:*) ;;
    *:clean-*) folded_goal=1 ;;
    *:fullframe|*:band-*|*:letter|*:letter-photo) insert_goal=1 ;;
    *:table|*:receipt|*:notice) strict_goal=3 insert_goal=1 ;;
    *:table-photo|*:receipt-photo|*:notice-photo) strict_goal=6 insert_goal=1 ;;
    *) folded_goal=5 ;;
  esac
  line=$(awk -v c="$class" -v fg="$folded_goal" -v sg="$strict_goal" -v ig="$insert_goal" -v t="$tesseract" \
             -v cmax="$cpu_max" -v cmean="$cpu_mean" '
    $2 == c {
      n++; o += $5; oc += $6; if ($6 > om) om = $6; os += $11
      ins = $10 ? 100 * $12 / $10 : 0; oi += ins; if (ins > oim) oim = ins
      if (t) { th += $7; tc += $8; if ($8 > tm) tm = $8; ts += $13; ti += $10 ? 100 * $14 / $10 : 0 }
    }
    END {
      if (!n) exit
      o /= n; os /= n; oi /= n; th /= n; ts /= n; ti /= n
      why = ""
      if (fg != "-" && o > fg) why = why " CER>" fg "%"
      if (sg != "-" && os > sg) why = why " strict>" sg "%"
      if (ig != "-" && oim > ig) why = why " inserted>" ig "%"
      if (t && os > ts) why = why " strict>Tesseract"
      if (om > cmax) why = why " CPU>" cmax "s"
      if (oc / n > cmean) why = why " mean-CPU>" cmean "s"
      verdict = why == "" ? "met" : "MISSED:" why
      if (t) printf "%5d %7.2f%% %8.2f%% %7.2f%% %8.2f%% %5.2f/%-6.2f %8.2f%% %5.2f/%-5.2f %5.2f/%-5.2f  %s\n",
        n, o, th, os, ts, oi, oim, ti, oc / n, om, tc / n, tm, verdict
      else printf "%5d %7.2f%% %9s %7.2f%% %9s %5.2f/%-6.2f %9s %5.2f/%-5.2f %11s  %s\n",
        n, o, "-", os, "-", oi, oim, "-", oc / n, om, "-", verdict
    }' "$list")
  [ -n "$line" ] || continue
  printf '  %-13s %s\n' "$class" "$line"
  [[ $line == *MISSED* ]] && misses=$((misses + 1))
done
if [ "$set" = elements ]; then
  # The curve's own cost: a bent page beside its flat twin.
  bend=$(awk '$2 == "flat" { f += $5; nf++ } $2 == "bent" { b += $5; nb++ }
    END { if (nf && nb) printf "%.2f %.2f %.2f", b / nb, f / nf, b / nb - f / nf }' "$list")
  if [ -n "$bend" ]; then
    read -r bent flat gap <<<"$bend"
    verdict=met
    awk -v g="$gap" 'BEGIN { exit g <= 2 ? 0 : 1 }' || { verdict="MISSED: bent > flat + 2"; misses=$((misses + 1)); }
    echo "  bent $bent % beside flat $flat %: $gap points ($verdict)"
  fi
  # The values on underlines alone: mean field CER a page.
  field=$(awk -v t="$tesseract" '$2 == "underline" && $15 != "-" { n++; o += $15; if (t) th += $16 }
    END { if (n) printf "%d %.2f %s", n, o / n, t ? sprintf("%.2f", th / n) : "-" }' "$list")
  if [ -n "$field" ]; then
    read -r field_pages field_ours field_theirs <<<"$field"
    verdict=met
    awk -v f="$field_ours" 'BEGIN { exit f <= 3 ? 0 : 1 }' || { verdict="MISSED: field CER > 3 %"; misses=$((misses + 1)); }
    echo "  underline values, $field_pages pages: field CER $field_ours %, Tesseract $field_theirs % ($verdict)"
  fi
fi

echo
echo "Orientation (ocrprobe --orientation as the orientation thread reads a frame):"
cat "$work"/orient.* >"$work/orient.all"
if [ -s "$work/orient.all" ]; then
  awk '
    { n[$2]++; if ($3 == $4) right[$2]++; else wrong[$2] = wrong[$2] " " $1 "->" $4 }
    END { for (c in n) printf "  %-12s %d of %d right%s\n", c, right[c], n[c], wrong[c] ? ":" wrong[c] : "" }' \
    "$work/orient.all" | sort
  wrong=$(awk '$3 != $4' "$work/orient.all" | wc -l)
  [ "$wrong" = 0 ] || misses=$((misses + 1))
else
  echo "  none of the classes read here is turned"
fi

echo
# A clean page for the template's load, else any unturned one.
first=$(awk '$2 == "clean-28" && $4 == 0 { print $1; exit }' "$work/pages.txt")
[ -n "$first" ] || first=$(awk '$4 == 0 { print $1; exit }' "$work/pages.txt")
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
