#!/usr/bin/env bash
# Builds the libFuzzer targets in a clang build folder and runs each one for a bounded
# time over the seeds of bench/fuzz/seeds.sh (Debian tools, make_seeds.py and the seed
# makers; tests/fuzz/check_seeds.sh checks that each one reads). Not part of the unit tests.
# Needs the optional fuzz packages: PELLAVO_FUZZ=1 bash scripts/deps.sh
#
#   bench/fuzz/run.sh [-t seconds] [-T seconds] [-m MB] [-b build-folder] [-n] [target...]
#     -t  seconds per target (default 30, or $FUZZ_SECONDS)
#     -T  longest time one input may take before it counts as a hang (default 10)
#     -m  most memory one input may use, resident and in one allocation (default 3072)
#     -b  build folder (default <repository>/build-fuzz)
#     -n  no configure and build: run the targets already built (for several runs at once)
#     target: any of the names in ALL below (default: all of them)
#
# Corpora grow across runs in <build>/fuzz-corpus/<target>. Crashes, hangs, leaks and
# out-of-memory inputs land in <build>/fuzz-findings/<target>/ and are listed at the end;
# reproduce one with: <build>/fuzz/<target> <file>. Exit status 1 when anything was found.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
SECONDS_EACH=${FUZZ_SECONDS:-30}
BUILD="$ROOT/build-fuzz"
BUILD_FIRST=1
INPUT_TIMEOUT=10
INPUT_MB=3072
while getopts "t:T:m:b:nh" opt; do
  case "$opt" in
    t) SECONDS_EACH=$OPTARG ;;
    T) INPUT_TIMEOUT=$OPTARG ;;
    m) INPUT_MB=$OPTARG ;;
    b) BUILD=$(realpath -m "$OPTARG") ;;
    n) BUILD_FIRST=0 ;;
    *) sed -n '2,20p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
source "$ROOT/bench/fuzz/seeds.sh"
ALL=("${FUZZ_TARGETS[@]}")
TARGETS=("$@")
[ ${#TARGETS[@]} -eq 0 ] && TARGETS=("${ALL[@]}")

for tool in clang clang++ cmake ninja python3 cjpeg zip; do
  command -v "$tool" >/dev/null || { echo "missing $tool: PELLAVO_FUZZ=1 bash scripts/deps.sh" >&2; exit 2; }
done

if [ "$BUILD_FIRST" = 1 ]; then
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DPELLAVO_FUZZ=ON "${launcher[@]}" >/dev/null
  cmake --build "$BUILD" --target pellavo_fuzz_targets -j "$(nproc)"
fi
for t in "${TARGETS[@]}" fuzz_webp_seeds fuzz_dng_seeds fuzz_bpg_seeds fuzz_azo_seeds fuzz_gainmap_seeds fuzz_egg_seeds fuzz_meta_seeds; do
  [ -x "$BUILD/fuzz/$t" ] || { echo "not built: $BUILD/fuzz/$t" >&2; exit 2; }
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/pellavo-fuzz.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
SEEDS="$WORK/seeds"
make_fuzz_seeds "$SEEDS" "$WORK" "$BUILD/fuzz" "$ROOT/build/bin"
for t in "${TARGETS[@]}"; do
  why=$(fuzz_seed_failures "$(seeds_of "$t")") || true
  [ -z "$why" ] || { echo "the seeds of $t could not be made: $why" >&2; exit 2; }
done


# The readers take a file: each target writes its input under its own work folder.
export FUZZ_WORK_DIR="$WORK"
# libFuzzer's fork jobs and the archive library's temporary copies stay in the work folder.
mkdir -p "$WORK/tmp"
export TMPDIR="$WORK/tmp"
export QT_QPA_PLATFORM=offscreen
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# AddressSanitizer keeps freed memory resident in its quarantine (256 MB by default): a
# decode that fails at the image budget's size and the fallback that follows would count
# twice against -m. A smaller quarantine still catches use after free of recent blocks.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=64}
# jxrlib loses its strip decoder's buffers when a damaged file fails inside its own
# copy (allocated in ImageStrDecInit, released by nothing the caller can reach); every
# other leak is reported. Text laid out by librsvg through pango leaves fontconfig's pattern
# caches unreleased at exit (a plain librsvg program that draws one text shows the same).
# tinyexr 1.0.1 leaves some of a damaged file's channel buffers allocated when its chunk
# decoding fails part way (releasing them again would free what it has freed already), so
# its allocations are not reported either. dav1d (libheif's AV1 decoder) leaves a few
# buffers of a damaged AV1 stream allocated, with nothing of ours on their stacks.
printf 'leak:libjpegxr.so\nleak:libfontconfig.so\nleak:libtinyexr.so\nleak:libdav1d.so\n' > "$WORK/lsan.supp"
export LSAN_OPTIONS=suppressions=$WORK/lsan.supp:print_suppressions=0

REPORT=()
FOUND=()
for t in "${TARGETS[@]}"; do
  seed=$(seeds_of "$t") || { echo "unknown target: $t" >&2; exit 2; }
  corpus="$BUILD/fuzz-corpus/$t"
  findings="$BUILD/fuzz-findings/$t"
  mkdir -p "$corpus" "$findings"
  stamp="$WORK/started-$t"
  touch "$stamp"
  echo "== $t: $SECONDS_EACH s"
  log="$findings/last-run.log"
  set +e
  # One forked job: a finding is written out and the run goes on until its time is up.
  "$BUILD/fuzz/$t" -fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
    -max_total_time="$SECONDS_EACH" -timeout="$INPUT_TIMEOUT" -rss_limit_mb="$INPUT_MB" -malloc_limit_mb="$INPUT_MB" \
    -max_len=16384 -artifact_prefix="$findings/" "$corpus" "$seed" > "$log" 2>&1
  rc=$?
  set -e
  last=$(grep -E '^#[0-9]+: cov:' "$log" | tail -1)
  execs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")
  cov=$(grep -oE 'cov: [0-9]+' <<<"$last" | cut -d' ' -f2)
  REPORT+=("$(printf '%-22s %5ss  %10s execs  cov %-6s rc %s' "$t" "$SECONDS_EACH" "${execs:-?}" "${cov:-?}" "$rc")")
  while IFS= read -r f; do FOUND+=("$t: $f"); done < <(find "$findings" -type f \
    \( -name 'crash-*' -o -name 'timeout-*' -o -name 'leak-*' -o -name 'oom-*' -o -name 'slow-unit-*' \) -newer "$stamp")
  if grep -qE '^(==[0-9]+==ERROR|SUMMARY)|runtime error' "$log"; then
    grep -E '^(==[0-9]+==ERROR|SUMMARY)|runtime error' "$log" | sort | uniq -c | head -8 | sed 's/^/    /'
    echo "    full log: $log (the fork jobs' own logs are named in it)"
  fi
done

echo
echo "== summary"
printf '%s\n' "${REPORT[@]}"
if [ ${#FOUND[@]} -gt 0 ]; then
  echo "== findings (reproduce with: QT_QPA_PLATFORM=offscreen $BUILD/fuzz/<target> <file>)"
  printf '%s\n' "${FOUND[@]}"
  exit 1
fi
echo "no findings"
