#!/bin/sh
# usage: run.sh <build folder> [runs]
# Runs the benchmark on a private Xvfb screen of 1280x1024 with a 24-bit visual, under openbox
# as the programs would run on a desktop.
set -e
build=${1:?build folder}
runs=${2:-5}
for tool in kolourpaint openbox; do
  command -v $tool >/dev/null || { echo "$tool is not installed (scripts/deps.sh)"; exit 2; }
done
exec xvfb-run -a -s "-screen 0 1280x1024x24" sh -c 'openbox & sleep 0.5; exec "$0" "$1" "$2"' \
  "$build/bin/editor_first_frame" "$build/bin" "$runs"
