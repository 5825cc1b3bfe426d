#!/bin/sh
# EGG extraction through `vzl-probe xall`, per method in MB/s, against 7z x of the same
# files as zip (deflate, bzip2) and 7z (LZMA), and bzip2 -dc / xz --format=lzma -dc of the
# raw streams; then the deflate archive on 1, 4 and 8 cores (taskset) for the workers'
# speed-up. AES and LEA counter modes per implementation set: bench/cipher.
#   bench/egg_extract/run.sh BUILD [MIB]
set -eu
BUILD="$1"
MIB="${2:-256}"
BIN="$BUILD/bin"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/pellavo-egg-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
"$BIN/egg_bench" make "$WORK" "$MIB"
BYTES=$(cat "$WORK"/src/* | wc -c)
(cd "$WORK/src" && 7z a -bso0 -tzip -mm=Deflate "$WORK/deflate.zip" . > /dev/null &&
  7z a -bso0 -tzip -mm=BZip2 "$WORK/bzip2.zip" . > /dev/null && 7z a -bso0 -t7z -m0=LZMA -ms=off "$WORK/lzma.7z" . > /dev/null)
rate() { awk -v b="$BYTES" -v s="$1" -v e="$2" 'BEGIN { printf "%.0f MB/s", b / ((e - s) / 1e9) / 1e6 }'; }
timed() {
  label="$1"; shift
  rm -rf "$WORK/out"; mkdir -p "$WORK/out"; sync
  start=$(date +%s%N)
  "$@" > /dev/null
  end=$(date +%s%N)
  echo "$label: $(rate "$start" "$end")"
}
names="store deflate bzip2 azo lzma"
m=0
for name in $names; do
  cat "$WORK/m$m.egg" > /dev/null
  timed "EGG $name, vzl-probe xall" "$BIN/vzl-probe" xall "$WORK/m$m.egg" "$WORK/out"
  if ! cmp -s "$WORK/out/pages/p0.bin" "$WORK/src/p0.bin"; then echo "  OUTPUT DIFFERS"; fi
  case $name in
    deflate) timed "  7z x of the same files as a deflate zip" 7z x -y -o"$WORK/out" "$WORK/deflate.zip" ;;
    bzip2) timed "  7z x of the same files as a bzip2 zip" 7z x -y -o"$WORK/out" "$WORK/bzip2.zip"
           timed "  bzip2 -dc of the raw streams" sh -c "bzip2 -dc '$WORK/m2.bz2' > /dev/null" ;;
    lzma) timed "  7z x of the same files as LZMA 7z" 7z x -y -o"$WORK/out" "$WORK/lzma.7z"
          timed "  xz --format=lzma -dc of the raw stream" sh -c "xz --format=lzma -dc '$WORK/m4.lzma' > /dev/null" ;;
  esac
  m=$((m + 1))
done
for cores in 0 0-3 0-7; do
  timed "EGG deflate on cores $cores" taskset -c "$cores" "$BIN/vzl-probe" xall "$WORK/m1.egg" "$WORK/out"
done
