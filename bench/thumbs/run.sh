#!/usr/bin/env bash
# Thumbnails of a folder of 12-megapixel JPEGs (every seventh with EXIF orientation 6):
# pellavo-thumbs with an empty Thumbs folder (cold), again over the filled one (warm), and
# vipsthumbnail -s 256 over the same files, in one run. Prints each run's wall time and
# throughput, and the cold run against vipsthumbnail.
#
#   bench/thumbs/run.sh [-n COUNT] [-b BUILD] [-k]
#     -n  pictures (default 1000)      -b  build folder (default <repository>/build)
#     -k  keep the work folder
# vipsthumbnail is in libvips-tools (PELLAVO_BENCH_VIPS=1 bash scripts/deps.sh); without it
# only the two pellavo-thumbs runs are made.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD="$ROOT/build"
COUNT=1000
KEEP=0
while getopts "n:b:kh" opt; do
  case "$opt" in
    n) COUNT=$OPTARG ;;
    b) BUILD=$(realpath -m "$OPTARG") ;;
    k) KEEP=1 ;;
    *) sed -n '2,12p' "$0"; exit 2 ;;
  esac
done
cmake --build "$BUILD" --target pellavo-thumbs thumbs_bench_pictures >/dev/null

WORK=$(mktemp -d "${TMPDIR:-/tmp}/pellavo-thumbs.XXXXXX")
[ "$KEEP" = 1 ] || trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/src" "$WORK/cache" "$WORK/vips"
echo "== making $COUNT pictures of 4000x3000 in $WORK/src"
"$BUILD/bin/thumbs_bench_pictures" "$WORK/src" "$COUNT"
du -sh "$WORK/src" | cut -f1 | sed 's/^/   total /'

now_ms() { date +%s%N | awk '{printf "%.1f", $1 / 1e6}'; }
run_thumbs() {  # label
  local t0 t1 last
  t0=$(now_ms)
  last=$(XDG_CACHE_HOME="$WORK/cache" "$BUILD/bin/pellavo-thumbs" "$WORK/src" | tail -1)
  t1=$(now_ms)
  echo "$1: $last wall=$(awk -v a="$t0" -v b="$t1" 'BEGIN{printf "%.1f", b - a}')ms"
  awk -v a="$t0" -v b="$t1" 'BEGIN{printf "%.1f", b - a}' > "$WORK/$1.ms"
}
run_thumbs cold
run_thumbs warm
echo "   thumbs folder $(du -sh "$WORK/cache" | cut -f1), $(find "$WORK/cache" -name '*.jpg' | wc -l) files"

if command -v vipsthumbnail >/dev/null; then
  t0=$(now_ms)
  (cd "$WORK/src" && ls p*.jpg | xargs -n 256 vipsthumbnail -s 256 -o "$WORK/vips/%s.jpg")
  t1=$(now_ms)
  vms=$(awk -v a="$t0" -v b="$t1" 'BEGIN{printf "%.1f", b - a}')
  echo "vipsthumbnail -s 256: n=$(ls "$WORK/vips" | wc -l) wall=${vms}ms"
  awk -v n="$COUNT" -v c="$(cat "$WORK/cold.ms")" -v w="$(cat "$WORK/warm.ms")" -v v="$vms" 'BEGIN{
    printf "throughput pictures/s: cold %.1f  warm %.1f  vipsthumbnail %.1f\n", n * 1000 / c, n * 1000 / w, n * 1000 / v
    printf "cold pellavo-thumbs vs vipsthumbnail: %.2fx\n", v / c }'
else
  echo "vipsthumbnail missing: PELLAVO_BENCH_VIPS=1 bash scripts/deps.sh"
fi
