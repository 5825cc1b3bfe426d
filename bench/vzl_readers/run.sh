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
for tool in probe unalz unar; do
  sync
  rm -rf "$WORK/out"
  mkdir -p "$WORK/out"
  cat "$WORK/big.alz" > /dev/null
  start=$(date +%s%N)
  status=0
  case $tool in
    probe) "$BIN/vzl-probe" xall "$WORK/big.alz" "$WORK/out" > /dev/null || status=$? ;;
    unalz) if command -v unalz > /dev/null; then unalz -d "$WORK/out" "$WORK/big.alz" > /dev/null || status=$?; else echo "unalz missing: PELLAVO_BENCH_ARCHIVES=1 bash scripts/deps.sh"; continue; fi ;;
    unar) if command -v unar > /dev/null; then unar -q -D -f -o "$WORK/out" "$WORK/big.alz" > /dev/null || status=$?; else echo "unar missing: PELLAVO_BENCH_ARCHIVES=1 bash scripts/deps.sh"; continue; fi ;;
  esac
  end=$(date +%s%N)
  echo "ALZ ${MIB} MiB, $tool: $(ms "$start" "$end") ms (exit $status)"
  if [ "$tool" = probe ]; then
    mv "$WORK/out" "$WORK/probe-out"
  elif diff -r "$WORK/probe-out/pages" "$WORK/out/pages" > /dev/null 2>&1; then
    echo "  same files as vzl-probe"
  else
    echo "  FILES DIFFER from vzl-probe"
  fi
done
rm -rf "$WORK/out" "$WORK/probe-out" "$WORK/big.alz"
# Each timing starts from written-back pages, so that one run's dirty pages do not slow the
# next; two rounds.
cat "$WORK/big.asar" > /dev/null
for round in 1 2; do
  sync
  start=$(date +%s%N)
  "$BIN/vzl-probe" xall "$WORK/big.asar" "$WORK/asar-out" > /dev/null
  end=$(date +%s%N)
  echo "ASAR ${MIB} MiB, vzl-probe xall: $(ms "$start" "$end") ms"
  rm -rf "$WORK/asar-out"
  sync
  start=$(date +%s%N)
  cp "$WORK/big.asar" "$WORK/copy.asar"
  end=$(date +%s%N)
  echo "ASAR ${MIB} MiB, cp of the same bytes: $(ms "$start" "$end") ms"
  rm -f "$WORK/copy.asar"
done
"$BIN/vzl_readers_bench" azo 64
