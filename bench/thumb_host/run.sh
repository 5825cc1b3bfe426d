#!/usr/bin/env bash
# The thumbnailer host against gdk-pixbuf-thumbnailer, as a file manager runs them (one
# process per file, size 256): the median wall time of 5 runs per file, in one run, for a
# 24-megapixel JPEG, a 4000x3000 PNG, the cover of a 500-page .cbz (against unzip -p of the
# cover into gdk-pixbuf-thumbnailer) and a 1x1 PNG (the start-up). Ours and the peer run in
# turn, round by round; prints the load, the raw times, the medians, the ratio and the bound.
#
#   bench/thumb_host/run.sh [-b BUILD] [-k]
#     -b  build folder (default <repository>/build)    -k  keep the work folder
# gdk-pixbuf-thumbnailer is in libgdk-pixbuf2.0-bin, the pictures are made with ImageMagick
# and zip (bash scripts/deps.sh).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
source "$ROOT/bench/support/run_common.sh"
bench_options 11 "$@"
bench_need gdk-pixbuf-thumbnailer convert zip unzip
cmake --build "$BUILD" --target pellavo-thumbnailer >/dev/null
HOST="$BUILD/bin/pellavo-thumbnailer"

bench_work pellavo-thumb-host
cd "$WORK"
echo "== making the pictures in $WORK"
convert -size 6000x4000 plasma:fractal -seed 7 -quality 90 big.jpg
convert -size 4000x3000 gradient:red-blue -swirl 200 wide.png
convert -size 1x1 xc:red one.png
convert -size 1400x2000 plasma:fractal -seed 3 -quality 88 page.jpg
mkdir book
for i in $(seq -w 1 500); do cp page.jpg "book/$i.jpg"; done
(cd book && zip -q -0 ../book.cbz ./*.jpg)
ls -la big.jpg wide.png one.png book.cbz | awk '{print "   " $5 "\t" $9}'

fresh_us() { rm -f out.png; time_us "$@"; }  # each run writes its own out.png
cover_pixbuf() { unzip -p book.cbz 001.jpg > cover.jpg && gdk-pixbuf-thumbnailer -s 256 cover.jpg out.png; }
peer_file() { gdk-pixbuf-thumbnailer -s 256 "$1" out.png; }

# label bound file peer...: ours and the peer take turns round by round, so load drift during
# the run weighs on both alike; the raw times are printed before the medians.
compare() {
  local label=$1 bound=$2 file=$3 ours=() theirs=()
  shift 3
  for _ in 1 2 3 4 5; do
    ours+=("$(fresh_us "$HOST" -i "$file" -o out.png -s 256)")
    theirs+=("$(fresh_us "$@")")
  done
  echo "   $label raw us: pellavo ${ours[*]} | peer ${theirs[*]}"
  awk -v l="$label" -v b="$bound" -v o="$(median_ms 3 1 "${ours[@]}")" -v t="$(median_ms 3 1 "${theirs[@]}")" 'BEGIN{
    r = o / t; printf "%-22s pellavo %8.1f ms  gdk-pixbuf %8.1f ms  ratio %.2f (bound %.1f) %s\n",
    l, o, t, r, b, (r <= b ? "ok" : "OVER") }'
}
echo "== load: $(uptime)"
compare "24 MP JPEG" 1.0 big.jpg peer_file big.jpg
compare "4000x3000 PNG" 1.2 wide.png peer_file wide.png
compare "500-page cbz cover" 1.5 book.cbz cover_pixbuf
compare "1x1 PNG (start-up)" 3.0 one.png peer_file one.png
echo "== load: $(uptime)"
