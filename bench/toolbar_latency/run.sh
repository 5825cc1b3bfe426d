#!/bin/sh
# usage: run.sh <build folder> [runs]
# Runs the benchmark on a private Xvfb screen of 1920x1080 with a 24-bit visual under openbox.
set -e
build=${1:?build folder}
runs=${2:-3}
for tool in openbox fc-list; do
  command -v $tool >/dev/null || { echo "$tool is not installed (scripts/deps.sh)"; exit 2; }
done
exec xvfb-run -a -s "-screen 0 1920x1080x24" sh -c 'openbox & sleep 0.5; exec "$0" --editor "$1" "$2"' \
  "$build/bin/toolbar_latency" "$build/bin/PellavoEditor" "$runs"
