#!/usr/bin/env bash
# HDR codec decode times: a PQ AVIF, a 10-bit HEIC and a PQ JPEG XL of W x H (default
# 6000 x 4000, 24 MP) through pellavo-decode to the 8-bit picture (HDR planes off, built
# inline, and deferred to a pending split job), against avifdec, heif-convert and djxl writing
# PNG in the same run; and the synthetic gain-map JPEG of the same size: its plane against djpeg.
#   bench/hdr_decode/run.sh [-b build] [-s WxH] [-r repeats]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD="$ROOT/build"
SIZE=6000x4000
REPEAT=3
while getopts "b:s:r:" o; do
  case $o in
    b) BUILD=$(realpath -m "$OPTARG") ;;
    s) SIZE=$OPTARG ;;
    r) REPEAT=$OPTARG ;;
    *) sed -n '2,7p' "$0"; exit 2 ;;
  esac
done
TOOL="$BUILD/bin/pellavo-decode"
[ -x "$TOOL" ] || { echo "not built: $TOOL" >&2; exit 2; }
for tp in avifenc:libavif-bin avifdec:libavif-bin heif-enc:libheif-examples heif-convert:libheif-examples \
          cjxl:libjxl-tools djxl:libjxl-tools djpeg:libjpeg-turbo-progs python3:python3; do
  command -v "${tp%%:*}" >/dev/null ||
    { echo "missing ${tp%%:*}: install the Debian package ${tp#*:} (bash scripts/deps.sh)" >&2; exit 2; }
done
W=${SIZE%x*}
H=${SIZE#*x}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/pellavo-hdrbench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# A 16-bit RGB gradient, written as PNG by Python's zlib.
python3 - "$WORK/src.png" "$W" "$H" <<'PY'
import struct, sys, zlib
path, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def chunk(t, d):
    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
z = zlib.compressobj(1)
parts = []
for y in range(h):
    g = (y * 65535 // max(1, h - 1))
    row = bytearray(b'\x00')
    for x in range(w):
        r = x * 65535 // max(1, w - 1)
        row += struct.pack('>HHH', r, g, (r + g) // 2)
    parts.append(z.compress(bytes(row)))
parts.append(z.flush())
with open(path, 'wb') as f:
    f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 16, 2, 0, 0, 0)))
    f.write(chunk(b'IDAT', b''.join(parts)) + chunk(b'IEND', b''))
PY
avifenc -s 10 -j all -d 10 --cicp 9/16/9 "$WORK/src.png" "$WORK/pq.avif" >/dev/null
heif-enc -b 10 -q 80 "$WORK/src.png" -o "$WORK/x.heic" >/dev/null
cjxl "$WORK/src.png" "$WORK/pq.jxl" -e 3 -x color_space=RGB_D65_202_Rel_PeQ >/dev/null 2>&1
"$TOOL" --write-uhdr-test "$WORK/uhdr.jpg" "$SIZE" >/dev/null

ms() {  # best wall time in milliseconds of REPEAT runs of the command
  local best=""
  for _ in $(seq "$REPEAT"); do
    local t0 t1
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s%N)
    local d=$(((t1 - t0) / 1000000))
    if [ -z "$best" ] || [ "$d" -lt "$best" ]; then best=$d; fi
  done
  echo "$best"
}

# Our side is the time to the 8-bit picture that the tool reports (decode and conversion, best of
# REPEAT in one process): HDR planes off, planes built inline, and with a split job pending (the
# plane deferred after the picture, as the engine does). Its own PNG writer is left out: it
# compresses a dithered RGBA picture and takes several times the decode (-o shows it).
tool_ms() {
  "$TOOL" "$@" --repeat "$REPEAT" | sed -n 's/^time read .* decode \([0-9.]*\)ms convert \([0-9.]*\)ms.*/\1 \2/p' |
    awk '{printf "%d", $1 + $2}'
}
printf '%-10s %10s %10s %10s %10s %s\n' file pellavo hdr-inline hdr-split reference 'ratio (off, inline, split)'
row() {
  local file=$1 ref=$2
  shift 2
  local a b c r
  a=$(tool_ms "$WORK/$file")
  b=$(tool_ms "$WORK/$file" --hdr 4)
  c=$(tool_ms "$WORK/$file" --hdr 4 --split)
  r=$(ms "$@")
  printf '%-10s %8sms %8sms %8sms %8sms %s\n' "$file" "$a" "$b" "$c" "$r" \
    "$(python3 -c "print(f'{$a/max(1,$r):.2f}x {$b/max(1,$r):.2f}x {$c/max(1,$r):.2f}x')")"
}
row pq.avif avifdec avifdec -d 8 "$WORK/pq.avif" "$WORK/ref.png"
row x.heic heif-convert heif-convert "$WORK/x.heic" "$WORK/ref.png"
row pq.jxl djxl djxl "$WORK/pq.jxl" "$WORK/ref.png"
row uhdr.jpg djpeg djpeg -outfile "$WORK/ref.ppm" "$WORK/uhdr.jpg"
