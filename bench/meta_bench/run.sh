#!/usr/bin/env bash
# Whole processes over the camera-like block: pellavo-meta --tiff against exiv2 -pa (goal
# <= 1.0x) and exiftool -fast (reported). Then a 24 MP camera-like JPEG carrying that block,
# an XMP packet and a CMYK profile in three APP2 segments: pellavo-meta FILE (the summary,
# goal <= 0.6x exiv2 -pa) and --full FILE (goal <= 1.0x), and in process the summary read
# against one pread of its 256 KiB head (goal <= 2x). Median of N rounds, the tools of one
# comparison taking turns in each round; wall time in milliseconds.
#   bench/meta_bench/run.sh path/to/pellavo-meta path/to/meta_bench [runs]
set -euo pipefail
META=$1
BENCH=$2
RUNS=${3:-40}
for tool in exiv2:exiv2 exiftool:libimage-exiftool-perl convert:imagemagick; do
  command -v "${tool%%:*}" >/dev/null || { echo "${tool%%:*} is missing: install the Debian package ${tool#*:}" >&2; exit 2; }
done
WORK=$(mktemp -d "${TMPDIR:-/tmp}/meta-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
"$BENCH" --write "$WORK/camera.tif"

# The tools of one comparison take turns round by round, in a new order each round, started
# by the bench itself (posix_spawn, no shell), so the load's drift weighs on each alike; one
# median each, in ms.
interleaved_medians() {
  "$BENCH" --spawn "$RUNS" "$@"
}

read -r ours exiv etool < <(interleaved_medians "$META --tiff $WORK/camera.tif" \
  "exiv2 -pa $WORK/camera.tif" "exiftool -fast $WORK/camera.tif")
printf 'pellavo-meta --tiff  %8s ms\n' "$ours"
printf 'exiv2 -pa            %8s ms\n' "$exiv"
printf 'exiftool -fast       %8s ms\n' "$etool"
awk -v o="$ours" -v e="$exiv" 'BEGIN {r = o / e; printf "ratio to exiv2: %.2fx (goal <= 1.00x): %s\n", r, (r <= 1.0 ? "met" : "NOT met")}'

# The camera-like JPEG: 6000 x 4000 pixels of noise, the block's EXIF, XMP and the profile.
CMYK=/usr/share/color/icc/ghostscript/default_cmyk.icc
[ -f "$CMYK" ] || { echo "$CMYK is missing: install the Debian package libgs-common" >&2; exit 2; }
convert -size 6000x4000 xc: +noise Random -quality 85 "$WORK/camera.jpg"
exiftool -q -overwrite_original -tagsfromfile "$WORK/camera.tif" -exif:all "-icc_profile<=$CMYK" \
  -XMP-dc:Title="Harbour at dawn" -XMP-xmp:Rating=4 -XMP-dc:Creator="Jane Doe" "$WORK/camera.jpg"
read -r summary full exivj etoolj < <(interleaved_medians "$META $WORK/camera.jpg" \
  "$META --full $WORK/camera.jpg" "exiv2 -pa $WORK/camera.jpg" "exiftool -fast $WORK/camera.jpg")
printf 'pellavo-meta FILE      %8s ms\n' "$summary"
printf 'pellavo-meta --full    %8s ms\n' "$full"
printf 'exiv2 -pa              %8s ms\n' "$exivj"
printf 'exiftool -fast         %8s ms\n' "$etoolj"
"$BENCH" --runs 400 --head-of "$WORK/camera.jpg"
awk -v o="$summary" -v e="$exivj" 'BEGIN {r = o / e; printf "summary to exiv2: %.2fx (goal <= 0.60x): %s\n", r, (r <= 0.6 ? "met" : "NOT met")}'
awk -v o="$full" -v e="$exivj" 'BEGIN {r = o / e; printf "full to exiv2: %.2fx (goal <= 1.00x): %s\n", r, (r <= 1.0 ? "met" : "NOT met")}'
