#!/usr/bin/env bash
# The container writer against 7-Zip in one run, on a generated folder of mixed
# photos (incompressible JPEG bytes) and text.
#   bench/vip/run.sh [-b BUILD] [-g GIB] [-t THREADS]
# Prints build and extraction times and speeds, and the key-derivation cost
# of one encrypted entry, and the peak resident size of a stored 1 GiB entry.
set -euo pipefail
build=build gib=2 threads=15
while getopts b:g:t: o; do
  case $o in b) build=$OPTARG ;; g) gib=$OPTARG ;; t) threads=$OPTARG ;; *) exit 2 ;; esac
done
bin=$build/bin
work=$(mktemp -d "${TMPDIR:-/tmp}/vipbench.XXXXXX")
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
bytes=$(du -sb "$src" | cut -f1)
sync
t() { local s e; s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N); echo "$e - $s" | bc; }
mbs() { echo "scale=1; $bytes / 1048576 / $1" | bc; }
tv=$(t "$bin/vip-pack" "$work/a.vip" "$src" --threads "$threads")
tz=$(t 7z a -tzip -mx=5 -mmt="$threads" "$work/a.zip" "$src")
t7=$(t 7z a -t7z -mx=1 -mmt="$threads" "$work/a.7z" "$src")
printf 'build   vip %6.2fs %7s MB/s   7z zip -mx5 %6.2fs %7s MB/s   7z 7z -mx1 %6.2fs %7s MB/s   vip/zip speed %.2fx\n' \
  "$tv" "$(mbs "$tv")" "$tz" "$(mbs "$tz")" "$t7" "$(mbs "$t7")" "$(echo "$tz / $tv" | bc -l)"
ls -l "$work/a.vip" "$work/a.zip" "$work/a.7z" | awk '{print "size", $9, $5}'
mkdir "$work/xv" "$work/xz"
xv=$(t "$bin/vzl-probe" xall "$work/a.vip" "$work/xv")
xz=$(t 7z x -o"$work/xz" "$work/a.zip")
printf 'extract vip %6.2fs   7z x of the zip %6.2fs\n' "$xv" "$xz"
echo x > "$work/one.txt"
te=$(t "$bin/vip-pack" "$work/e.vip" "$work/one.txt" --password secret)
printf 'one encrypted entry %.3fs (its PBKDF2-HMAC-SHA-256, 600000 iterations)\n' "$te"
# A stored entry in one piece is streamed from its source: the writer's peak resident size
# stays the same for a 1 GiB file (sparse, so it costs no disk) as for a small one.
truncate -s 1G "$work/big.bin"
peak=$(python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$bin/vip-pack" "$work/big.vip" "$work/big.bin" --method 0 --chunk 0)
rm -f "$work/big.vip"
printf 'stored 1 GiB entry: peak RSS %s KiB (limit 65536)\n' "$peak"
