#!/usr/bin/env bash
# A tiny picture decoded by a whole process, as a script or a file manager would start one:
# pellavo-decode on a 16x16 JPEG against djpeg on the same file, in one run. Ours and the
# peer take turns round by round (21 rounds), so load drift weighs on both alike; prints the
# libraries each process maps, the dynamic loader's start-up time and relocations
# (LD_DEBUG=statistics), the median wall times, the ratio and the bound (8 ms a decode).
#
#   bench/decode_start/run.sh [-b BUILD] [-k]
#     -b  build folder (default <repository>/build)    -k  keep the work folder
# djpeg is in libjpeg-turbo-progs, the picture is made with ImageMagick (bash scripts/deps.sh).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
source "$ROOT/bench/support/run_common.sh"
bench_options 10 "$@"
bench_need djpeg convert
cmake --build "$BUILD" --target pellavo-decode >/dev/null
OURS="$BUILD/bin/pellavo-decode"

bench_work pellavo-decode-start
convert -size 16x16 gradient:red-blue -quality 90 "$WORK/tiny.jpg"
"$OURS" "$WORK/tiny.jpg" | grep -q "^decoded 16x16" || { echo "pellavo-decode did not decode the picture"; exit 1; }

ours() { "$OURS" "$WORK/tiny.jpg"; }
peer() { djpeg -outfile /dev/null "$WORK/tiny.jpg"; }

loader() {  # label command...: libraries mapped, the loader's start-up time and relocations
  local label=$1 stats libs
  shift
  libs=$(LD_DEBUG=files "$@" 2>&1 >/dev/null | grep -c "calling init:" || true)
  stats=$(LD_DEBUG=statistics "$@" 2>&1 >/dev/null | awk '
    /total startup time in dynamic loader/ && t == "" {t = $(NF-1) " " $NF}
    /[[:space:]]number of relocations:/ && r == "" {r = $NF}
    END {print t "  relocations " r}')
  printf '%-15s libraries initialised %3d  loader start-up %s\n' "$label" "$libs" "$stats"
}

echo "== load: $(uptime)"
loader pellavo-decode ours
loader djpeg peer
mine=() theirs=()
ours >/dev/null 2>&1; peer >/dev/null 2>&1  # both warm in the page cache
for _ in $(seq 21); do
  mine+=("$(time_us ours)")
  theirs+=("$(time_us peer)")
done
echo "   raw us: pellavo ${mine[*]} | djpeg ${theirs[*]}"
awk -v o="$(median_ms 11 2 "${mine[@]}")" -v t="$(median_ms 11 2 "${theirs[@]}")" 'BEGIN{
  printf "16x16 JPEG, whole process: pellavo-decode %.2f ms  djpeg %.2f ms  ratio %.2f  (bound 8 ms) %s\n",
  o, t, o / t, (o <= 8 ? "ok" : "OVER") }'
echo "== load: $(uptime)"
