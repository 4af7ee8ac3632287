#!/usr/bin/env bash
# Reads every page of the recognition benchmark's development half and of
# every stress set (bench/fixtures/ocr-stress/*/) with two builds and lists
# each page whose reading differs. A change meant to leave every reading as
# it was shows none; one meant to mend readings shows which pages it moved.
#
#   scripts/ocrcompare.sh [--keep DIR] [--jobs N] [--sets LIST]
#                         [--ocrpages FILE] BEFORE AFTER
#     BEFORE, AFTER  build trees' bin folders (ocrprobe and its template), or
#                    for BEFORE a commit: built in a worktree of its own
#                    (build-compare/ under DIR) on first use
#     --keep DIR     keep the pages and readings there (default a temporary
#                    folder); pages and BEFORE's readings made once are
#                    reused by later runs naming the same DIR and BEFORE
#     --jobs N       pages read at once (default every core)
#     --sets LIST    only these sets, commas between: dev for the
#                    development half, a stress set's folder name for it
#     --ocrpages FILE  the page maker (default BEFORE's ocrpages); one that
#                    knows every option a set's options.txt names (the
#                    notices' --widths is newer than some builds)
#
# The pages are made by that ocrpages in the evaluation faces
# (scripts/ocrbench.sh says which); the held-out half is never read here.
# Prints "N of M pages changed" and each changed page's name with both
# readings' first differing line; exits 1 when a page changed.
set -euo pipefail
cd "$(dirname "$0")/.."

keep="" jobs=$(nproc) sets="" before="" after="" maker=""
while [ $# -gt 0 ]; do
  case $1 in
    --keep) keep=${2:?}; shift ;;
    --jobs) jobs=${2:?}; shift ;;
    --sets) sets=${2:?}; shift ;;
    --ocrpages) maker=${2:?}; shift ;;
    -*) echo "ocrcompare: unknown option $1" >&2; exit 2 ;;
    *) if [ -z "$before" ]; then before=$1; elif [ -z "$after" ]; then after=$1; else
         echo "ocrcompare: one BEFORE and one AFTER" >&2; exit 2; fi ;;
  esac
  shift
done
[ -n "$before" ] && [ -n "$after" ] || { sed -n '7,21p' "$0" >&2; exit 2; }
[ -z "$maker" ] || maker=$(cd "$(dirname "$maker")" && pwd)/$(basename "$maker")

if [ -n "$keep" ]; then mkdir -p "$keep"; work=$(cd "$keep" && pwd); else
  work=$(mktemp -d); trap 'rm -rf "$work"' EXIT; fi
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR=$work/runtime; mkdir -p -m 700 "$XDG_RUNTIME_DIR"; fi
scripts/deps.sh fonts-droid-fallback fonts-arphic-ukai fonts-noto-cjk fonts-noto-cjk-extra >/dev/null

# A commit as BEFORE: its release tree's programs, built once.
if [ ! -d "$before" ]; then
  rev=$(git rev-parse --verify "$before^{commit}") || { echo "ocrcompare: no folder or commit $before" >&2; exit 2; }
  tree=$work/build-compare/$rev
  if [ ! -x "$tree/build-release/bin/ocrprobe" ]; then
    rm -rf "$tree"; git worktree prune
    git worktree add --detach "$tree" "$rev" >/dev/null
    # The same compiler cache as scripts/build.sh, so unchanged files are not compiled again.
    export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/lumicor-ccache} CCACHE_BASEDIR=$tree
    (cd "$tree" && cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMICOR_TESTS=OFF \
       -DLUMICOR_BENCH=OFF >/dev/null && cmake --build build-release -j "$jobs" --target ocrprobe ocrpages \
       ocr_full_template >/dev/null)
  fi
  before=$tree/build-release/bin
fi
for b in "$before" "$after"; do
  for f in ocrprobe OCR_RLDA_LN_Gra.tpl; do
    [ -e "$b/$f" ] || { echo "ocrcompare: $b/$f is missing" >&2; exit 2; }
  done
done
maker=${maker:-$before/ocrpages}
[ -x "$maker" ] || { echo "ocrcompare: $maker is missing" >&2; exit 2; }

readonly FACES=(/usr/share/fonts/truetype/arphic/uming.ttc /usr/share/fonts/truetype/arphic/ukai.ttc
                /usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf)
readonly NOTO=/usr/share/fonts/opentype/noto
font_args=()
for f in "${FACES[@]}"; do font_args+=(--font "$f"); done
for f in "$NOTO/NotoSansCJK-Bold.ttc" "$NOTO/NotoSerifCJK-Bold.ttc"; do font_args+=(--bold "$f"); done
for f in "$NOTO/NotoSansCJK-Light.ttc" "$NOTO/NotoSerifCJK-Light.ttc" "$NOTO/NotoSerifCJK-ExtraLight.ttc"; do
  font_args+=(--light "$f"); done

# The texts of each set: the development half (odd-numbered texts), then
# each stress set's own.
wanted() { [ -z "$sets" ] || [[ ",$sets," == *",$1,"* ]]; }
texts=()
if wanted dev; then
  for f in bench/fixtures/ocr-texts/*-[0-9]*.txt; do
    n=${f##*-}; n=${n%.txt}
    [ $((n % 2)) = 1 ] && texts+=("dev $f")
  done
fi
for d in bench/fixtures/ocr-stress/*/; do
  [ -d "$d" ] || continue
  set_name=$(basename "$d")
  wanted "$set_name" || continue
  for f in "$d"*-[0-9]*.txt; do texts+=("$set_name $f"); done
done
[ ${#texts[@]} -gt 0 ] || { echo "ocrcompare: no texts in the sets asked for" >&2; exit 2; }

# Pages: made once per text (a stress set may add its own options in
# options.txt, one argument a line, such as --classes).
mkdir -p "$work/pages"
make_pages() {
  local set_name=$1 text=$2 out=$work/pages/$1 opts=() list
  list=$out/$(basename "$text" .txt).list
  [ -s "$list" ] && return 0
  mkdir -p "$out"
  [ -f "$(dirname "$text")/options.txt" ] && mapfile -t opts <"$(dirname "$text")/options.txt"
  # shellcheck disable=SC2086
  "$maker" pages "$out" --text "$text" $FONT_ARGS "${opts[@]}" >"$list.part" && mv "$list.part" "$list"
}
# The faces' paths hold no blanks, so they travel as one word list.
FONT_ARGS="${font_args[*]}"
export -f make_pages; export work maker FONT_ARGS
printf '%s\n' "${texts[@]}" | xargs -P "$jobs" -L 1 bash -c 'make_pages "$0" "$1"'

# Unturned pages only: turned ones are the orientation check's, which reads
# no text.
# This run's own list and readings: runs sharing a kept folder share its
# pages and BEFORE's readings, nothing else.
run=$(mktemp -d "$work/run.XXXXXX")
trap 'rm -rf "$run"; [ -n "$keep" ] || rm -rf "$work"' EXIT
pages=$run/pages.txt
for t in "${texts[@]}"; do
  set_name=${t%% *}; text=${t#* }
  awk '$4 == 0 { print $1 }' "$work/pages/$set_name/$(basename "$text" .txt).list"
done | sort -u >"$pages"

read_all() {
  local bin=$1 out=$2
  mkdir -p "$out"
  # shellcheck disable=SC2016
  xargs -P "$jobs" -I{} bash -c 'p={}; o='"$out"'/$(basename "$(dirname "$p")")-$(basename "${p%.*}").txt;
    [ -e "$o" ] || { OMP_THREAD_LIMIT=1 '"$bin"'/ocrprobe "$p" >"$o.$$" 2>/dev/null; echo "exit $?" >>"$o.$$"; mv "$o.$$" "$o"; }' \
    <"$pages"
}
# BEFORE's readings are kept under its folder's identity for later runs.
before_key=$(cd "$before" && pwd | md5sum | cut -c1-12)-$(stat -c %Y "$before/ocrprobe")
read_all "$before" "$work/before-$before_key"
read_all "$after" "$run/after"

changed=0 total=0
while read -r p; do
  total=$((total + 1))
  name=$(basename "$(dirname "$p")")-$(basename "${p%.*}").txt
  if ! cmp -s "$work/before-$before_key/$name" "$run/after/$name"; then
    changed=$((changed + 1))
    echo "changed: $p"
    # diff exits 1 on a difference, which pipefail would take for a failure.
    { diff "$work/before-$before_key/$name" "$run/after/$name" || true; } | sed -n '1,4p' | sed 's/^/    /'
  fi
done <"$pages"
echo "ocrcompare: $changed of $total pages changed"
[ "$changed" = 0 ]
