#!/usr/bin/env bash
# The library's ZIP writer against 7-Zip's and Info-ZIP's in one run, on a generated
# folder of mixed photos (incompressible JPEG bytes) and text, level 5, all threads.
#   bench/zip_write/run.sh [-b BUILD] [-g GIB] [-t THREADS] [-r RUNS]
# Prints the median build time of each (and the ratios the writer aims at: at most 1.0x
# 7z, 0.2x zip, AES-256 at most 1.1x plain) and each one's peak resident size; then the
# route through 7-Zip's library (7z and LZMA ZIP) against the 7z command (goal <= 1.1x).
set -euo pipefail
build=build gib=2 threads=$(nproc) runs=3
while getopts b:g:t:r: o; do
  case $o in b) build=$OPTARG ;; g) gib=$OPTARG ;; t) threads=$OPTARG ;; r) runs=$OPTARG ;; *) exit 2 ;; esac
done
probe=$(realpath "$build")/bin/vzl-probe
work=$(mktemp -d "${TMPDIR:-/tmp}/zipwbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
src=$work/src
mkdir -p "$src/photos" "$src/text"
total=$((gib * 1024))  # MiB, half photos, half text
convert -size 3000x2000 plasma:fractal -quality 92 "$work/p.jpg"
psize=$(stat -c %s "$work/p.jpg")
n=$(( total * 1024 * 1024 / 2 / psize ))
for i in $(seq 1 "$n"); do cp "$work/p.jpg" "$src/photos/p$i.jpg"; printf '%08d' "$i" >> "$src/photos/p$i.jpg"; done
python3 - "$src/text" $((total / 2)) <<'PY'
import os, random, sys
folder, mib = sys.argv[1], int(sys.argv[2])
words = [''.join(random.choice('abcdefghij klmnop') for _ in range(random.randint(2, 12))) for _ in range(5000)]
for i in range(mib // 8):
    with open(os.path.join(folder, 't%04d.txt' % i), 'w') as f:
        left = 8 << 20
        while left > 0:
            line = ' '.join(random.choice(words) for _ in range(14)) + '\n'
            f.write(line)
            left -= len(line)
PY
sync
# Median wall time over the runs and the largest peak resident size (KiB) of one command
# writing the file OUT (measure_to OUT CMD...; measure CMD... writes out.zip).
measure() { measure_to "$work/out.zip" "$@"; }
measure_to() {
  python3 - "$runs" "$@" <<'PY'
import os, resource, statistics, subprocess, sys, time
runs, out, cmd = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
times, peak = [], 0
for _ in range(runs):
    if os.path.exists(out):
        os.remove(out)
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    start = time.monotonic()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    times.append(time.monotonic() - start)
    peak = max(peak, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
print('%.2f %d %d' % (statistics.median(times), peak, os.path.getsize(out)))
PY
}
cd "$work"
read -r tv rv sv < <(measure "$probe" pack "$work/out.zip" --level 5 --threads "$threads" src)
read -r ta ra sa < <(measure "$probe" pack "$work/out.zip" --level 5 --threads "$threads" --encrypt aes256 --password bench src)
read -r t7 r7 s7 < <(measure 7z a -tzip -mx=5 -mmt="$threads" "$work/out.zip" src)
read -r tz rz sz < <(measure zip -q -r -5 "$work/out.zip" src)
printf '%-22s %8s %10s %12s\n' writer seconds "peak KiB" bytes
printf '%-22s %8s %10s %12s\n' "VrellZipLib" "$tv" "$rv" "$sv" "VrellZipLib AES-256" "$ta" "$ra" "$sa" \
  "7z -tzip -mx=5" "$t7" "$r7" "$s7" "zip -r -5" "$tz" "$rz" "$sz"
printf 'ratios: vs 7z %.2fx (goal <= 1.0), vs zip %.2fx (goal <= 0.2), AES-256 vs plain %.2fx (goal <= 1.1)\n' \
  "$(echo "$tv / $t7" | bc -l)" "$(echo "$tv / $tz" | bc -l)" "$(echo "$ta / $tv" | bc -l)"
# One large text: its chunks on 8 threads against 1 (goal: at least 3x), byte-exact.
python3 -c "
import random, sys
words = [''.join(random.choice('abcdefghij klmnop') for _ in range(random.randint(2, 12))) for _ in range(5000)]
with open(sys.argv[1], 'w') as f:
    left = 256 << 20
    while left > 0:
        line = ' '.join(random.choice(words) for _ in range(14)) + '\n'
        f.write(line)
        left -= len(line)
" "$work/one.txt"
read -r t1 _ _ < <(measure "$probe" pack "$work/out.zip" --level 5 --threads 1 one.txt)
read -r t8 _ _ < <(measure "$probe" pack "$work/out.zip" --level 5 --threads 8 one.txt)
mkdir "$work/x" && (cd "$work/x" && unzip -q "$work/out.zip") && cmp "$work/x/one.txt" "$work/one.txt"
printf 'one 256 MiB text: 1 thread %ss, 8 threads %ss, %.2fx (goal >= 3), byte-exact\n' "$t1" "$t8" "$(echo "$t1 / $t8" | bc -l)"
# The route through 7-Zip's library against the 7z command on the same folder and settings.
read -r l7 _ m7 < <(measure_to "$work/out.7z" "$probe" pack "$work/out.7z" --format 7z --level 5 --threads "$threads" src)
read -r c7 _ n7 < <(measure_to "$work/out.7z" 7z a -t7z -mx=5 -mmt="$threads" "$work/out.7z" src)
read -r lz _ mz < <(measure "$probe" pack "$work/out.zip" --zip-method 2 --level 5 --threads "$threads" src)
read -r cz _ nz < <(measure 7z a -tzip -mm=LZMA -mx=5 -mmt="$threads" "$work/out.zip" src)
printf '7z: library %ss (%s bytes), 7z a %ss (%s bytes), %.2fx (goal <= 1.1)\n' "$l7" "$m7" "$c7" "$n7" "$(echo "$l7 / $c7" | bc -l)"
printf 'LZMA ZIP: library %ss (%s bytes), 7z a %ss (%s bytes), %.2fx (goal <= 1.1)\n' "$lz" "$mz" "$cz" "$nz" "$(echo "$lz / $cz" | bc -l)"
# Many small files: 5,000 of 60 bytes in 50 folders, against zip -r in the same run (goal
# <= 1.0x), and never slower with more threads.
mkdir -p "$work/small"
python3 - "$work/small" <<'PY'
import os, sys
for i in range(5000):
    d = os.path.join(sys.argv[1], 'd%02d' % (i % 50))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, 'f%05d.txt' % i), 'w') as f:
        f.write(('small %05d ' % i) * 5)
PY
(cd "$work" && runs=$((runs < 5 ? 5 : runs))
 read -r s1 _ _ < <(measure "$probe" pack "$work/out.zip" --threads 1 small)
 read -r s4 _ _ < <(measure "$probe" pack "$work/out.zip" --threads 4 small)
 read -r sa _ _ < <(measure "$probe" pack "$work/out.zip" --threads "$threads" small)
 read -r sz _ _ < <(measure zip -q -r "$work/out.zip" small)
 printf '5,000 small files: 1 thread %ss, 4 threads %ss, %s threads %ss, zip -r %ss, %.2fx zip (goal <= 1.0)\n' \
   "$s1" "$s4" "$threads" "$sa" "$sz" "$(echo "$sa / $sz" | bc -l)")
