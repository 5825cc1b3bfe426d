#!/bin/sh
# ALZ extraction of 1 GiB of deflated entries through `vzl-probe xall` (8 workers at most)
# against unalz and unar, ASAR extraction against cp of the same bytes, and AZO decoding
# beside zlib. unalz and unar: PELLAVO_BENCH_ARCHIVES=1 bash scripts/deps.sh
#   bench/vzl_readers/run.sh BUILD [MIB]
set -eu
BUILD="$1"
MIB="${2:-1024}"
BIN="$BUILD/bin"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/pellavo-vzl-readers.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
ms() { echo $(( ($2 - $1) / 1000000 )); }
"$BIN/vzl_readers_bench" alz "$WORK/big.alz" "$MIB"
"$BIN/vzl_readers_bench" asar "$WORK/big.asar" "$MIB"
sync
for tool in probe unalz unar; do
  rm -rf "$WORK/out"
  mkdir -p "$WORK/out"
  cat "$WORK/big.alz" > /dev/null
  start=$(date +%s%N)
  case $tool in
    probe) "$BIN/vzl-probe" xall "$WORK/big.alz" "$WORK/out" > /dev/null ;;
    unalz) command -v unalz > /dev/null && unalz -d "$WORK/out" "$WORK/big.alz" > /dev/null || echo "unalz missing" ;;
    unar) command -v unar > /dev/null && unar -q -D -f -o "$WORK/out" "$WORK/big.alz" > /dev/null || echo "unar missing" ;;
  esac
  end=$(date +%s%N)
  echo "ALZ ${MIB} MiB, $tool: $(ms "$start" "$end") ms"
  [ "$tool" = probe ] && cp -r "$WORK/out" "$WORK/probe-out"
  [ "$tool" != probe ] && [ -d "$WORK/out/pages" ] && { diff -r "$WORK/probe-out/pages" "$WORK/out/pages" > /dev/null && echo "  same files as vzl-probe" || echo "  FILES DIFFER from vzl-probe"; }
done
rm -rf "$WORK/out" "$WORK/probe-out"
cat "$WORK/big.asar" > /dev/null
start=$(date +%s%N)
"$BIN/vzl-probe" xall "$WORK/big.asar" "$WORK/asar-out" > /dev/null
end=$(date +%s%N)
echo "ASAR ${MIB} MiB, vzl-probe xall: $(ms "$start" "$end") ms"
rm -rf "$WORK/asar-out"
start=$(date +%s%N)
cp "$WORK/big.asar" "$WORK/copy.asar"
end=$(date +%s%N)
echo "ASAR ${MIB} MiB, cp of the same bytes: $(ms "$start" "$end") ms"
"$BIN/vzl_readers_bench" azo 64
