#!/usr/bin/env bash
# Lists one ZIP of 200,000 entries with vzl-probe, unzip -Z1, 7z l and bsdtar -tf
# (best of several runs each), checks that vzl-probe lists what unzip lists, and
# shows with strace that format detection reads at most 64 bytes of a file.
#   run.sh [path/to/vzl-probe] [entries]
set -euo pipefail

PROBE=${1:-$(dirname "$0")/../../build/bin/vzl-probe}
ENTRIES=${2:-200000}
RUNS=${RUNS:-5}
for tp in unzip:unzip 7z:p7zip-full bsdtar:libarchive-tools python3:python3 strace:strace; do
  command -v "${tp%%:*}" >/dev/null ||
    { echo "missing tool: ${tp%%:*}: install the Debian package ${tp#*:} (bash scripts/deps.sh)"; exit 1; }
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/zip_list.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
ZIP="$WORK/entries.zip"

python3 - "$ZIP" "$ENTRIES" <<'PY'
import sys, zipfile
path, n = sys.argv[1], int(sys.argv[2])
with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
    for i in range(n):
        folder = "\ud55c\uae00 %03d" % (i // 1000)  # UTF-8 folder names, 1000 files each
        z.writestr("%s/image_%06d.jpg" % (folder, i), b"")
PY
echo "archive: $(stat -c %s "$ZIP") bytes, $ENTRIES entries"

best_ms() {  # best wall time in ms of RUNS runs of "$@" with output discarded
  local best=
  for _ in $(seq "$RUNS"); do
    local t0 t1
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s%N)
    local ms=$(( (t1 - t0) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

export LC_ALL=C.UTF-8
# Warm the page cache once so that every tool reads from memory.
cat "$ZIP" >/dev/null

printf '%-22s %8s\n' tool "best ms"
printf '%-22s %8s\n' "vzl-probe zipls" "$(best_ms "$PROBE" zipls "$ZIP")"
printf '%-22s %8s\n' "unzip -Z1" "$(best_ms unzip -Z1 "$ZIP")"
printf '%-22s %8s\n' "7z l" "$(best_ms 7z l "$ZIP")"
printf '%-22s %8s\n' "bsdtar -tf" "$(best_ms bsdtar -tf "$ZIP")"

if cmp -s <("$PROBE" zipls "$ZIP") <(unzip -Z1 "$ZIP"); then
  echo "listing: vzl-probe zipls == unzip -Z1 ($ENTRIES lines)"
else
  echo "listing: vzl-probe zipls DIFFERS from unzip -Z1"
  exit 1
fi

echo "detection reads (strace of vzl-probe detect on the archive):"
strace -e trace=openat,read,pread64 -e signal=none "$PROBE" detect "$ZIP" 2>&1 >/dev/null |
  awk -v f="$ZIP" 'index($0, f) { fd = $0; sub(/.*= /, "", fd); print; next }
                   fd != "" && ($0 ~ "^(pread64|read)\\(" fd ",") { print }'
