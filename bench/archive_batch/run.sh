#!/bin/sh
# bench/archive_batch/run.sh BUILD_BIN_DIR
#
# In one run, over fixtures built here with Debian's cjpeg, 7z and zip:
#  - 300 JPEGs in one solid LZMA2 block: the one-pass batch against item-by-item
#    extraction (PELLAVO_NO_7ZBATCH=1) against `7z x -so`, best of three each;
#  - the time to the first delivered entry with PELLAVO_7ZBATCH_MT=1, 2 and the automatic
#    plan (with its lead group);
#  - the archive date-taken collector over 1000 zipped JPEGs (perf.log's
#    "arc-datetaken collect" line) against `unzip -p` of the first 96 KiB of each entry;
#  - the folder watcher's rename-to-notice latency.
set -eu
BIN="$1"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/pellavo-archive-batch.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
export QT_QPA_PLATFORM=offscreen

python3 - "$WORK" <<'PY'
import os, sys, random
work = sys.argv[1]
rnd = random.Random(28)
os.makedirs(os.path.join(work, 'ppm'))
# 640x480 pictures: smooth gradients with noise, so the JPEGs hold real entropy.
for i in range(8):
    w, h = 640, 480
    px = bytearray()
    for y in range(h):
        for x in range(w):
            n = rnd.getrandbits(5)
            px += bytes(((x * 255 // w + n + i * 30) & 255, (y * 255 // h + n) & 255, ((x + y + i * 50) // 5 + n) & 255))
    open(os.path.join(work, 'ppm', 'b%d.ppm' % i), 'wb').write(b'P6 %d %d 255\n' % (w, h) + bytes(px))
PY
mkdir -p "$WORK/jpg" "$WORK/zipsrc"
i=0
while [ $i -lt 300 ]; do
  cjpeg -quality $((60 + i % 35)) "$WORK/ppm/b$((i % 8)).ppm" > "$WORK/jpg/p$(printf %03d $i).jpg"
  i=$((i + 1))
done
(cd "$WORK/jpg" && 7z a -t7z -m0=lzma2 -mx=5 -ms=on -mmt=1 ../solid.7z . > /dev/null)
# The same block with a 1 MiB dictionary: its decoder estimate (4 MiB) is far below the
# block, so the automatic plan takes two threads after a single-threaded lead group.
(cd "$WORK/jpg" && 7z a -t7z -m0=lzma2:d=1m -mx=5 -ms=on -mmt=1 ../smalldict.7z . > /dev/null)
echo "solid.7z: $(ls "$WORK/jpg" | wc -l) JPEGs, $(du -sk "$WORK/jpg" | cut -f1) KiB unpacked, $(du -k "$WORK/solid.7z" | cut -f1) KiB packed, blocks: $(7z l -slt "$WORK/solid.7z" | grep -c '^Block = 0')/$(ls "$WORK/jpg" | wc -l) in block 0"

best() {  # best of three of a command printing "... NNN.Nms" as its extract-many line
  b=""
  for r in 1 2 3; do
    t=$("$@" | sed -n 's/^extract-many .* \([0-9.]*\)ms$/\1/p')
    if [ -z "$b" ] || [ "$(echo "$t < $b" | bc)" = 1 ]; then b=$t; fi
  done
  echo "$b"
}
LD="$BIN/pellavo-listdump"
BATCH=$(best "$LD" "$WORK/solid.7z" --extract-many)
ITEM=$(best env PELLAVO_NO_7ZBATCH=1 "$LD" "$WORK/solid.7z" --extract-many)
SZ=""
for r in 1 2 3; do
  s=$(date +%s%N); 7z x -so "$WORK/solid.7z" > /dev/null; e=$(date +%s%N)
  t=$(echo "scale=1; ($e - $s) / 1000000" | bc)
  if [ -z "$SZ" ] || [ "$(echo "$t < $SZ" | bc)" = 1 ]; then SZ=$t; fi
done
echo "300 JPEGs, one block: batch ${BATCH}ms, item by item ${ITEM}ms, 7z x -so ${SZ}ms (whole process), batch/7z = $(echo "scale=2; $BATCH / $SZ" | bc)x"
"$LD" "$WORK/solid.7z" --extract-many | grep '^extract-many'
for mt in 1 2 auto; do
  if [ $mt = auto ]; then out=$("$LD" "$WORK/solid.7z" --extract-many); else out=$(env PELLAVO_7ZBATCH_MT=$mt "$LD" "$WORK/solid.7z" --extract-many); fi
  echo "MT=$mt: $(echo "$out" | sed -n 's/^# first-entry /first entry /p'); $(echo "$out" | grep '^extract-many' | sed 's/.*\(threads=[0-9]* lead=[0-9]*\).* \([0-9.]*ms\)$/\1 total \2/')"
done
for mt in 1 2 auto; do
  if [ $mt = auto ]; then out=$("$LD" "$WORK/smalldict.7z" --extract-many); else out=$(env PELLAVO_7ZBATCH_MT=$mt "$LD" "$WORK/smalldict.7z" --extract-many); fi
  echo "1 MiB dictionary, MT=$mt: $(echo "$out" | sed -n 's/^# first-entry /first entry /p'); $(echo "$out" | grep '^extract-many' | sed 's/.*\(threads=[0-9]* lead=[0-9]*\).* \([0-9.]*ms\)$/\1 total \2/')"
done

# 1000 zipped JPEGs (stored, as comic archives hold them).
i=0
while [ $i -lt 1000 ]; do
  cp "$WORK/jpg/p$(printf %03d $((i % 300))).jpg" "$WORK/zipsrc/q$(printf %04d $i).jpg"
  i=$((i + 1))
done
(cd "$WORK/zipsrc" && zip -q -0 -X ../book.zip ./*.jpg)
export XDG_DATA_HOME="$WORK/data"
mkdir -p "$XDG_DATA_HOME"
PELLAVO_PERFLOG=1 "$LD" "$WORK/book.zip" --sort 4 --resort 4 > /dev/null
echo "collector: $(grep -h 'arc-datetaken collect' "$XDG_DATA_HOME"/Pellavo/perf.log | tail -1 | sed 's/.*arc-datetaken/arc-datetaken/')"
s=$(date +%s%N)
for f in $(cd "$WORK/zipsrc" && ls); do unzip -p "$WORK/book.zip" "$f" | head -c 98304 > /dev/null; done
e=$(date +%s%N)
echo "unzip -p | head -c 98304, one process per entry: $(( (e - s) / 1000000 ))ms"
s=$(date +%s%N); unzip -p "$WORK/book.zip" > /dev/null; e=$(date +%s%N)
echo "unzip -p of every whole entry in one process: $(( (e - s) / 1000000 ))ms"

"$BIN/folder_watch_bench" 200 2>/dev/null
