#!/bin/sh
# usage: run.sh <build folder> [keys]
# Runs the benchmark on a private Xvfb screen of 1600x1000 with a 24-bit visual, under openbox.
set -e
build=${1:?build folder}
keys=${2:-200}
command -v openbox >/dev/null || { echo "openbox is not installed (scripts/deps.sh)"; exit 2; }
exec xvfb-run -a -s "-screen 0 1600x1000x24" sh -c 'openbox & sleep 0.5; exec "$0" --editor "$1" --keys "$2"' \
  "$build/bin/text_latency" "$build/bin/PellavoEditor" "$keys"
