#!/usr/bin/env bash
# Builds the central-directory reader's libFuzzer target with clang (address and
# undefined-behaviour sanitizers) and runs it for a bounded time.
#   fuzz_zip_reader.sh [seconds]    (default 60)
set -euo pipefail
SECONDS_LIMIT=${1:-60}
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/zip_fuzz.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$ROOT" "$ROOT"/tests/archive/fuzz/zip_reader_fuzz.cpp \
  "$ROOT"/archive/common/*.cpp "$ROOT"/archive/readers/*.cpp \
  -licuuc -o "$WORK/zip_reader_fuzz"

# Seeds: a few small archives made by the usual tools.
mkdir -p "$WORK/corpus" "$WORK/src/d"
echo hello > "$WORK/src/d/a.txt"
printf 'x%.0s' $(seq 300) > "$WORK/src/d/b.txt"
(cd "$WORK/src" && zip -qr "$WORK/corpus/plain.zip" d && zip -qr -fz "$WORK/corpus/z64.zip" d &&
  zip -qr -P pw "$WORK/corpus/crypt.zip" d && 7z a -tzip -bso0 "$WORK/corpus/7z.zip" d >/dev/null)

FUZZ_WORK_DIR="$WORK" "$WORK/zip_reader_fuzz" -max_total_time="$SECONDS_LIMIT" -max_len=4096 \
  -rss_limit_mb=1024 -print_final_stats=1 "$WORK/corpus" 2>&1 | tail -15
