#!/usr/bin/env bash
# The ugoira load against pellavo-decode over the same JPEGs, in one run:
#   bench/ugoira/run.sh [build-folder] [ugoira_bench options...]
# 1. ugoira_bench: the resident load against the same dispatcher decoding each JPEG read
#    from its file, both in one warm process (the stricter comparison).
# 2. pellavo-decode: the sum of the read, decode and convert times it reports for each
#    JPEG as its own file, against the wall time of one `pellavo-decode x.ugoira --anim`
#    (process start, the resident load of every frame and the report included).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build}
shift || true
WORK=$(mktemp -d "${TMPDIR:-/tmp}/ugoira-run.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
"$BUILD/bin/ugoira_bench" --keep "$WORK" "$@"
TOOL="$BUILD/bin/pellavo-decode"
files=$(for f in "$WORK"/*.jpg; do "$TOOL" "$f"; done | sed -n 's/^time read \([0-9.]*\)ms decode \([0-9.]*\)ms convert \([0-9.]*\)ms.*/\1 \2 \3/p' |
  awk '{s += $1 + $2 + $3; n++} END {printf "%.1f %d", s, n}')
start=$(date +%s%N)
PELLAVO_ANIM_BUDGET_MB=16384 "$TOOL" "$WORK/x.ugoira" --anim | head -1
end=$(date +%s%N)
anim=$(( (end - start) / 1000000 ))
read -r sum count <<<"$files"
echo "pellavo-decode over $count JPEG files: ${sum} ms (reported read + decode + convert)"
echo "pellavo-decode x.ugoira --anim: ${anim} ms wall"
awk -v a="$anim" -v f="$sum" 'BEGIN {r = a / f; printf "ratio %.3f (goal <= 1.1) %s\n", r, r <= 1.1 ? "ok" : "MISSED"}'
