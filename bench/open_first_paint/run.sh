#!/bin/sh
# usage: run.sh <build folder> [runs]
#        run.sh <build folder> [runs] --against <other build folder>
#        run.sh <build folder> [runs] --startup-job
# Runs the benchmark on a private Xvfb screen of 1280x1024 with a 24-bit visual, under
# openbox as the peers would run on a desktop.
set -e
build=${1:?build folder}
if [ "$3" = "--startup-job" ]; then
  runs=${2:-5}
  exec xvfb-run -a -s "-screen 0 1280x1024x24" sh -c 'openbox & sleep 0.5; exec "$0" --startup-job "$1" "$2"' \
    "$build/bin/open_first_paint" "$build/bin" "$runs"
fi
runs=${2:-7}
against=
if [ "$3" = "--against" ]; then
  against=$(cd "${4:?other build folder}" && pwd)/bin
fi
for tool in feh qimgv openbox djpeg; do
  command -v $tool >/dev/null || { echo "$tool is not installed (scripts/deps.sh)"; exit 2; }
done
if [ -n "$against" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" sh -c 'openbox & sleep 0.5; exec "$0" "$1" "$2" --against "$3"' \
    "$build/bin/open_first_paint" "$build/bin" "$runs" "$against"
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" sh -c 'openbox & sleep 0.5; exec "$0" "$1" "$2"' \
  "$build/bin/open_first_paint" "$build/bin" "$runs"
