#!/bin/sh
# usage: run.sh <build folder> [runs]
# Runs the benchmark on a private Xvfb screen of 1280x1024 with a 24-bit visual.
set -e
build=${1:?build folder}
runs=${2:-5}
peer=$(command -v feh || true)
[ -n "$peer" ] || { echo "feh is not installed (scripts/deps.sh)"; exit 2; }
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bin/open_first_paint" "$build/bin/Pellavo" "$peer" "$runs"
