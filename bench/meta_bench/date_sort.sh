#!/usr/bin/env bash
# The date-taken sort over 1,000 camera-like JPEGs (a 60 KB EXIF block each, dates against the
# names), warm cache: pellavo-listdump DIR --sort 4 against the floor of reading the 96 KiB
# heads of the same files in one process (goal <= 2x), and exiftool -fast -DateTimeOriginal
# (reported). Median of N runs each, wall time in milliseconds.
#   bench/meta_bench/date_sort.sh path/to/pellavo-listdump path/to/meta_bench [runs]
set -euo pipefail
LISTDUMP=$1
BENCH=$2
RUNS=${3:-9}
for tool in exiftool:libimage-exiftool-perl convert:imagemagick python3:python3; do
  command -v "${tool%%:*}" >/dev/null || { echo "${tool%%:*} is missing: install the Debian package ${tool#*:}" >&2; exit 2; }
done
WORK=$(mktemp -d "${TMPDIR:-/tmp}/date-sort-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
"$BENCH" --write "$WORK/camera.tif"
convert -size 1200x800 xc: +noise Random -quality 85 "$WORK/base.jpg"
exiftool -q -overwrite_original -tagsfromfile "$WORK/camera.tif" -exif:all "$WORK/base.jpg" 2>/dev/null
mkdir "$WORK/dir"
python3 - "$WORK/base.jpg" "$WORK/dir" <<'PY'
import sys, shutil
base, folder = sys.argv[1], sys.argv[2]
data = open(base, 'rb').read()
old = b'2024:05:06 07:08:09'
for i in range(1000):
    # Same-length date texts, running against the names.
    d = 999 - i
    new = ('20%02d:%02d:%02d %02d:%02d:%02d' % (10 + d // 100, 1 + d % 12, 1 + d % 28, d % 24, d % 60, d % 60)).encode()
    open('%s/p%04d.jpg' % (folder, i), 'wb').write(data.replace(old, new))
PY

median_ms() {
  local times=()
  for _ in $(seq "$RUNS"); do
    local a b
    a=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    b=$(date +%s%N)
    times+=($(( (b - a) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{v[NR]=$1} END {printf "%.2f", v[int(NR/2)+1]/1000}'
}

cat "$WORK"/dir/* >/dev/null  # warm cache
ours=$(median_ms env QT_QPA_PLATFORM=offscreen "$LISTDUMP" "$WORK/dir" --sort 4)
floor=$(median_ms sh -c 'head -q -c 98304 "$1"/* >/dev/null' floor "$WORK/dir")
etool=$(median_ms exiftool -fast -DateTimeOriginal "$WORK/dir")
printf 'pellavo-listdump --sort 4     %8s ms\n' "$ours"
printf '96 KiB heads (floor)          %8s ms\n' "$floor"
printf 'exiftool -fast -DateTimeOriginal %5s ms\n' "$etool"
awk -v o="$ours" -v f="$floor" 'BEGIN {r = o / f; printf "ratio to the floor: %.2fx (goal <= 2.00x): %s\n", r, (r <= 2.0 ? "met" : "NOT met")}'
