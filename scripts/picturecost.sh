#!/usr/bin/env bash
# The picture loader's cost table timed as whole processes: costfiles writes
# every file of it (small hostile ones, and files of 1.5 GB that are holes on
# the disk but a small picture) and its kinds at full size (CIE L*a*b* and
# LogLuv pages of 10000 x 10000 in one strip, pages in 49 and 100 million
# strips or 1 x 1 tiles whose offsets are holes, 49 million strips in 1000
# planes, a CMYK page of 996 extra samples in one LZMA strip of 2 GB, a PNG
# of 1 x 1 after 120 suggested palettes of 8 MB or an EXIF chunk of 400 MB,
# BMP columns of 10 and 99 million pixels, sparse, and a 100 x 100000 page in
# one-row strips), then GNU time measures "docprobe save FILE out.jpg" and
# "docprobe pdf out.pdf FILE" on each. Goal: every file read or refused
# within 3 s wall and 1 GB peak resident by both (the columns and the
# 100000-row page are read, then refused by the JPEG writer: rc 1). A run is
# cut off after LIMIT seconds (default 300).
#
#   scripts/picturecost.sh [BIN]   (default build-release/bin, built already)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh time
bin=${1:-build-release/bin}
for f in docprobe costfiles; do
  if [ ! -x "$bin/$f" ]; then
    echo "picturecost: $bin/$f is missing (build the release tree)" >&2
    exit 1
  fi
done
readonly GOAL_SECONDS=3
readonly GOAL_KB=$((1 << 20))
readonly LIMIT=${LIMIT:-300}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/costfiles" --full "$work/files" >"$work/list"

# Prints "wall-seconds cpu-seconds peak-MB exit-code" of one run (CPU: user
# and system, which a busy machine does not stretch as it does the wall time).
measure() {
  local rc=0
  timeout "$LIMIT" /usr/bin/time -v -o "$work/time" "$@" >/dev/null 2>&1 || rc=$?
  awk -v rc="$rc" -v limit="$LIMIT" '
    /Elapsed \(wall clock\)/ { n = split($NF, p, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + p[i] }
    /User time|System time/ { cpu += $NF }
    /Maximum resident set size/ { kb = $NF }
    END { if (rc == 124) printf "%.2f %.2f %d cut\n", limit, limit, 0; else printf "%.2f %.2f %d %d\n", s, cpu, kb / 1024, rc }' "$work/time"
}

missed=0
printf '%-28s %-8s %-25s %-25s\n' file outcome "save: wall CPU MB rc" "pdf: wall CPU MB rc"
while read -r name outcome; do
  file="$work/files/$name"
  read -r s_sec s_cpu s_mb s_rc < <(measure "$bin/docprobe" save "$file" "$work/out.jpg")
  read -r p_sec p_cpu p_mb p_rc < <(measure "$bin/docprobe" pdf "$work/out.pdf" "$file")
  rm -f "$work/out.jpg" "$work/out.pdf"
  verdict=met
  for pair in "$s_sec $s_mb" "$p_sec $p_mb"; do
    set -- $pair
    if awk -v s="$1" -v mb="$2" -v gs="$GOAL_SECONDS" -v gk="$GOAL_KB" 'BEGIN { exit !(s > gs || mb * 1024 > gk) }'; then
      verdict=MISSED
    fi
  done
  [ "$s_rc" = cut ] || [ "$p_rc" = cut ] && verdict=MISSED
  [ "$verdict" = met ] || missed=$((missed + 1))
  printf '%-28s %-8s %6.2f %6.2f %5d %4s   %6.2f %6.2f %5d %4s  %s\n' "$name" "$outcome" "$s_sec" "$s_cpu" \
    "$s_mb" "$s_rc" "$p_sec" "$p_cpu" "$p_mb" "$p_rc" "$verdict"
done <"$work/list"
echo "picture files within ${GOAL_SECONDS} s and $((GOAL_KB >> 10)) MB by docprobe save and pdf: $([ "$missed" = 0 ] && echo met || echo "MISSED by $missed")"
