#!/usr/bin/env bash
# Second command of the README: installs the missing Debian packages, builds, runs the off-form
# check, the layer check, the command-id check, the switches check, the function-length check and
# every test, then every test program whole.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/deps.sh"
bash "$top/scripts/build.sh"
build=${PELLAVO_BUILD_DIR:-$top/build}
# The off-form check: fails when an off form sits beside its real definition, and otherwise
# prints the off forms still present, the one list of what is not built.
python3 "$top/scripts/off_forms.py" "$build"
# The layer check: every include keeps the folder order (the known crossings still to mend are
# listed in scripts/layer_crossings.txt), and Qt is included only in the platform layer, the
# benchmarks, the platform layer's tests and the test harness.
python3 "$top/scripts/check_layers.py" "$top"
# The command-id check: outside viewer/foundation/command_ids.h a command id is written by its
# name, never by its number.
python3 "$top/scripts/check_command_ids.py" "$top"
# The switches check: docs/switches.md is what scripts/gen_switches.py makes of the hook tables,
# every PELLAVO_ name of the sources is in a table, and product code reads none by name.
python3 "$top/scripts/gen_switches.py" --check "$top"
# The function-length check: no function of the product code is longer than 100 lines.
python3 "$top/scripts/check_function_length.py" "$top"
export QT_QPA_PLATFORM=offscreen
# One test process per core. Counted before the OpenMP limit below, which nproc also obeys.
jobs=$(env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc)
# One OpenMP thread per test process: the tests already run one per core, and OpenMP's spinning
# threads per core in each of them (Tesseract's) slow the recognitions tenfold.
export OMP_THREAD_LIMIT=1
cd "$build"
# A failing run ends with each failed test's first failure lines, so that the end of the output
# (all a CI summary may keep) says what failed and where.
if ! ctest --output-on-failure --parallel "$jobs" --timeout 300 "$@"; then
  if [ -s Testing/Temporary/LastTestsFailed.log ]; then
    echo "=== the failures, in short:"
    awk -F: 'NR == FNR { failed[$2] = 1; next }
      /^[0-9]+\/[0-9]+ Testing: / { name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name); left = 0; shown = 0 }
      name in failed && /: Failure$/ && shown < 3 { print "--- " name; left = 4; shown++ }
      left > 0 { print substr($0, 1, 240); left-- }' \
      Testing/Temporary/LastTestsFailed.log Testing/Temporary/LastTest.log
  fi
  exit 1
fi
# CTest runs one test per process; each test program must also pass run whole, all its tests in
# one process, as a developer runs it. Skipped when CTest was given arguments (a selection).
if [ $# -eq 0 ]; then
  logs=$(mktemp -d "${TMPDIR:-/tmp}/pellavo-whole.XXXXXX")
  export PELLAVO_BIN_DIR="$build/bin"
  ls "$build"/tests/*_tests | xargs -P "$jobs" -I{} sh -c \
    'timeout 1200 "$1" > "$2/$(basename "$1").log" 2>&1 || echo "$(basename "$1")" >> "$2/failed"' sh {} "$logs"
  if [ -s "$logs/failed" ]; then
    for t in $(sort "$logs/failed"); do
      echo "=== $t, run whole, failed:"
      grep -E '^\[  FAILED  \]|Failure' "$logs/$t.log" | head -40
    done
    echo "logs in $logs"
    exit 1
  fi
  rm -rf "$logs"
  echo "every test program passes run whole"
fi
