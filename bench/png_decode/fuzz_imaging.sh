#!/usr/bin/env bash
# Builds the imaging component's libFuzzer target with clang (address and undefined-
# behaviour sanitizers) and runs it for a bounded time over seeds of every codec.
#   fuzz_imaging.sh [seconds]    (default 60)
set -euo pipefail
SECONDS_LIMIT=${1:-60}
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/imaging_fuzz.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fPIC \
  -I "$ROOT" $(pkg-config --cflags Qt6Gui libjxr) "$ROOT"/bench/png_decode/imaging_fuzz.cpp \
  "$ROOT"/platform/imaging/*.cpp "$ROOT"/platform/text/text.cpp \
  $(pkg-config --libs Qt6Gui spng libtiff-4 libjpeg lcms2 libjxr) -lgif -o "$WORK/imaging_fuzz"

# Seeds: small files made by the usual tools.
mkdir -p "$WORK/corpus"
python3 - "$WORK/corpus" <<'PY'
import struct, sys, zlib
out = sys.argv[1]
def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))
raw = b''.join(b'\0' + bytes([x * 20, 100, 200, 128]) * 1 for x in range(4) for _ in range(1))
rows = b''.join(b'\0' + b''.join(bytes([x * 40, y * 40, 90, 200]) for x in range(6)) for y in range(5))
open(out + '/a.png', 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 6, 5, 8, 6, 0, 0, 0)) +
                                chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))
pix = bytes([200, 100, 50] * 4 + [0] * 0) * 3
hdr = b'BM' + struct.pack('<IHHI', 54 + len(pix), 0, 0, 54) + struct.pack('<IiiHHIIiiII', 40, 4, 3, 1, 24, 0, len(pix), 0, 0, 0, 0)
open(out + '/a.bmp', 'wb').write(hdr + pix)
rle = bytes([2, 1, 2, 2, 0, 0, 4, 0, 0, 1])
pal = bytes([0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0])
hdr = b'BM' + struct.pack('<IHHI', 54 + len(pal) + len(rle), 0, 0, 54 + len(pal)) + struct.pack('<IiiHHIIiiII', 40, 4, 2, 1, 8, 1, len(rle), 0, 0, 3, 0)
open(out + '/rle.bmp', 'wb').write(hdr + pal + rle)
PY
printf 'P6\n4 3\n255\n' > "$WORK/in.ppm"; head -c 36 /dev/urandom >> "$WORK/in.ppm"
pnmtotiff "$WORK/in.ppm" > "$WORK/corpus/a.tif" 2>/dev/null || true
ppmtogif "$WORK/in.ppm" > "$WORK/corpus/a.gif" 2>/dev/null || true
cjpeg "$WORK/in.ppm" > "$WORK/corpus/a.jpg" 2>/dev/null || true
cp "$WORK/corpus/a.bmp" "$WORK/in.bmp" && JxrEncApp -i "$WORK/in.bmp" -o "$WORK/corpus/a.jxr" -q 1 >/dev/null 2>&1 || true

# Findings are kept beside the work folder. Leak checks are off: jxrlib keeps its decoder
# state when a damaged file fails inside its copy (a leak inside the library, not ours).
ARTIFACTS="${TMPDIR:-/tmp}/imaging_fuzz_findings"
mkdir -p "$ARTIFACTS"
ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen "$WORK/imaging_fuzz" -max_total_time="$SECONDS_LIMIT" -max_len=8192 \
  -rss_limit_mb=2048 -detect_leaks=0 -artifact_prefix="$ARTIFACTS/" -print_final_stats=1 "$WORK/corpus" 2>&1 | tail -15
