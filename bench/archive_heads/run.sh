#!/bin/sh
# Builds the fixtures in a private temporary folder and runs the benchmark, then times
# `unzip -p` over the same archive.
set -eu
BENCH="$1"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/pellavo-archive-heads.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
python3 - "$WORK" <<'PY'
import os, sys, zipfile, random
work = sys.argv[1]
rnd = random.Random(14)
def picture(n):
    # JPEG-like: a header, then mostly incompressible bytes with some structure.
    return b'\xff\xd8\xff\xe0' + bytes(rnd.getrandbits(8) if i % 4 else i & 0x3f for i in range(n))
with zipfile.ZipFile(os.path.join(work, 'heads.zip'), 'w', zipfile.ZIP_DEFLATED) as z:
    for i in range(10000):
        z.writestr('pages/p%05d.jpg' % i, picture(24 * 1024 + (i % 7) * 1024))
first = picture(3 * 1024 * 1024)
open(os.path.join(work, 'first.jpg'), 'wb').write(first)
for name, method in (('book.zip', zipfile.ZIP_DEFLATED), ('stored.zip', zipfile.ZIP_STORED)):
    with zipfile.ZipFile(os.path.join(work, name), 'w', method) as z:
        z.writestr('001.jpg', first)
        for i in range(2, 200):
            z.writestr('%03d.jpg' % i, picture(300 * 1024))
PY
"$BENCH" "$WORK/heads.zip" "$WORK/first.jpg" "pages\\p00000.jpg" 3 | sed -n 1,3p
START=$(date +%s%N)
unzip -p "$WORK/heads.zip" > /dev/null
END=$(date +%s%N)
echo "unzip -p over the same archive: $(( (END - START) / 1000000 ))ms"
echo "deflated pages:"
"$BENCH" "$WORK/book.zip" "$WORK/first.jpg" "001.jpg" 21 | sed -n 4,5p
echo "stored pages (as comic archives usually hold JPEGs):"
"$BENCH" "$WORK/stored.zip" "$WORK/first.jpg" "001.jpg" 21 | sed -n 4,5p
