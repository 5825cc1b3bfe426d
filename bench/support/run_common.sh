# Sourced by the benchmark scripts that time whole processes (bench/decode_start/run.sh,
# bench/thumb_host/run.sh); defines functions only. The calling script sets ROOT first.

# bench_options LAST "$@": -b BUILD (default $ROOT/build) and -k (keep the work folder) into
# BUILD and KEEP; -h or an unknown flag prints the script's header lines 2..LAST and exits 2.
bench_options() {
  local last=$1 opt OPTIND=1
  shift
  BUILD="$ROOT/build"
  KEEP=0
  while getopts "b:kh" opt; do
    case "$opt" in
      b) BUILD=$(realpath -m "$OPTARG") ;;
      k) KEEP=1 ;;
      *) sed -n "2,${last}p" "$0"; exit 2 ;;
    esac
  done
}

# bench_need TOOL...: exits 1 naming the first tool that is not on the PATH.
bench_need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: bash scripts/deps.sh"; exit 1; }
  done
}

# bench_work NAME: a fresh work folder in WORK, removed at exit unless -k was given.
bench_work() {
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  [ "$KEEP" = 1 ] || trap 'rm -rf "$WORK"' EXIT
}

# time_us command...: one wall time in microseconds, read from bash's clock (no process of its own)
time_us() {
  local t0 t1
  t0=${EPOCHREALTIME/./}
  "$@" >/dev/null 2>&1
  t1=${EPOCHREALTIME/./}
  echo $(( t1 - t0 ))
}

# median_ms NTH DECIMALS US...: the NTH smallest of the times in microseconds, in milliseconds.
median_ms() {
  local nth=$1 decimals=$2
  shift 2
  printf '%s\n' "$@" | sort -n | sed -n "${nth}p" | awk -v f="%.${decimals}f" '{printf f, $1 / 1000}'
}
