#!/usr/bin/env bash
# Builds the libFuzzer target of the viewer's own archive readers (ALZ, EGG, the ALZ
# safety check, the ZIP entry-head reader) with clang and sanitizers, and runs it for a
# bounded time.
#   fuzz_viewer_readers.sh [seconds]    (default 60)
set -euo pipefail
SECONDS_LIMIT=${1:-60}
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/viewer_readers_fuzz.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$ROOT" "$ROOT"/tests/archive_viewer/fuzz/viewer_readers_fuzz.cpp \
  "$ROOT"/core/archive/native_backends.cpp "$ROOT"/core/archive/zip_head_reader.cpp \
  "$ROOT"/core/archive/alz_safety.cpp "$ROOT"/core/archive/positional_file.cpp \
  "$ROOT"/core/archive/legacy_text.cpp "$ROOT"/core/archive/archive_types.cpp \
  "$ROOT"/platform/text/text.cpp -lz -o "$WORK/viewer_readers_fuzz"

mkdir -p "$WORK/corpus" "$WORK/src"
echo hello > "$WORK/src/a.jpg"
head -c 3000 /dev/urandom > "$WORK/src/b.png"
(cd "$WORK/src" && zip -q "$WORK/corpus/plain.zip" a.jpg b.png && zip -q -0 "$WORK/corpus/stored.zip" a.jpg)
# Smallest ALZ and EGG images: a header, one stored record, the end markers.
printf 'ALZ\001\012\000\000\000BLZ\001\005\000\040\000\000\000\000\100\000\000\000\000\000\000\005\000\000\000\005\000\000\000a.jpghelloCLZ\001\000\000\000\000\000\000\000\000CLZ\002' \
  > "$WORK/corpus/one.alz"
printf 'EGGA\000\001\170\126\064\022\000\000\000\000\042\202\342\010\343\220\205\012\001\000\000\000\005\000\000\000\000\000\000\000\254\221\205\012\000\005\000a.jpg\042\202\342\010\023\014\265\002\000\000\005\000\000\000\005\000\000\000\000\000\000\000\042\202\342\010hello\042\202\342\010' \
  > "$WORK/corpus/one.egg"

FUZZ_WORK_DIR="$WORK" "$WORK/viewer_readers_fuzz" -max_total_time="$SECONDS_LIMIT" -max_len=8192 \
  -rss_limit_mb=2048 -print_final_stats=1 "$WORK/corpus" 2>&1 | tail -12
