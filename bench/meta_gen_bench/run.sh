#!/usr/bin/env bash
# Whole processes over the benchmark's ComfyUI graph and workflow: pellavo-meta --gen prompt P
# --gen workflow W against jq -c . P W (goal <= 1.0x). Median of N runs each, wall time in
# milliseconds.
#   bench/meta_gen_bench/run.sh path/to/pellavo-meta path/to/meta_gen_bench [runs]
set -euo pipefail
META=$1
BENCH=$2
RUNS=${3:-40}
command -v jq >/dev/null || { echo "jq is missing: install the Debian package jq" >&2; exit 2; }
WORK=$(mktemp -d "${TMPDIR:-/tmp}/meta-gen-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
"$BENCH" --write "$WORK"

median_ms() {
  local times=()
  for _ in $(seq "$RUNS"); do
    local a b
    a=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    b=$(date +%s%N)
    times+=($(( (b - a) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{v[NR]=$1} END {printf "%.2f", v[int(NR/2)+1]/1000}'
}

ours=$(median_ms "$META" --gen prompt "$WORK/prompt.json" --gen workflow "$WORK/workflow.json")
theirs=$(median_ms jq -c . "$WORK/prompt.json" "$WORK/workflow.json")
printf 'pellavo-meta --gen prompt --gen workflow  %8s ms\n' "$ours"
printf 'jq -c .                                   %8s ms\n' "$theirs"
awk -v o="$ours" -v t="$theirs" 'BEGIN {r = o / t; printf "ratio to jq: %.2fx (goal <= 1.00x): %s\n", r, (r <= 1.0 ? "met" : "NOT met")}'
