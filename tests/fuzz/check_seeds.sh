#!/usr/bin/env bash
# Makes the seeds of every fuzz target with the seed makers of a build (bench/fuzz/seeds.sh, the
# same seeds bench/fuzz/run.sh starts from) and reads each one with the product's own tools: a
# picture through pellavo-decode (an animation through its animation entry), an archive through
# vzl-probe's test of every entry, an ICC profile, a thumbnail cache file or an AZO stream through
# fuzz_seed_reader. A seed that
# does not read is a seed the fuzzer would only learn to reject. Fails naming each target whose
# seeds do not read, with the seed and what the tool said.
#
#   tests/fuzz/check_seeds.sh BUILD     (BUILD: a build folder with bin/ and fuzz/ built)
set -euo pipefail

BUILD=$(realpath "$1")
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
source "$ROOT/bench/fuzz/seeds.sh"

# Every tool the seeds come from, with its Debian package (scripts/deps.sh installs them): a
# missing one would leave its seeds out unnoticed.
missing=0
for pair in cjpeg:libjpeg-turbo-progs ppmtogif:netpbm pnmtotiff:netpbm pnmtopng:netpbm JxrEncApp:libjxr-tools \
  convert:imagemagick opj_compress:libopenjp2-tools avifenc:libavif-bin heif-enc:libheif-examples \
  cjxl:libjxl-tools exiftool:libimage-exiftool-perl x265:x265 zip:zip 7z:p7zip-full gzip:gzip bzip2:bzip2 xz:xz-utils zstd:zstd python3:python3; do
  command -v "${pair%%:*}" >/dev/null || { echo "${pair%%:*} is missing: install the Debian package ${pair#*:}"; missing=1; }
done
for program in bin/pellavo-decode bin/pellavo-meta bin/vzl-probe bin/vip-pack fuzz/fuzz_webp_seeds fuzz/fuzz_dng_seeds fuzz/fuzz_bpg_seeds \
  fuzz/fuzz_azo_seeds fuzz/fuzz_gainmap_seeds fuzz/fuzz_egg_seeds fuzz/fuzz_meta_seeds fuzz/fuzz_seed_reader; do
  [ -x "$BUILD/$program" ] || { echo "not built: $BUILD/$program"; missing=1; }
done
[ "$missing" = 0 ] || exit 1

WORK=$(mktemp -d "${TMPDIR:-/tmp}/pellavo-seeds.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
SEEDS="$WORK/seeds"
# Every step runs (a failing one is named below, by the targets it leaves without seeds).
make_fuzz_seeds "$SEEDS" "$WORK" "$BUILD/fuzz" "$BUILD/bin" >"$WORK/make.log" 2>&1 || true
export QT_QPA_PLATFORM=offscreen
mkdir -p "$WORK/tmp"
export TMPDIR="$WORK/tmp"

# reader_of TARGET: how its seeds are read.
reader_of() {
  case "$1" in
    fuzz_zip_reader | fuzz_viewer_readers | fuzz_vzl_memory | fuzz_vzl_compressed_tar | fuzz_ugoira | \
      fuzz_alz_reader | fuzz_asar_reader | fuzz_egg_reader | fuzz_vip_reader) echo archive ;;
    fuzz_icc_inspect) echo icc ;;
    fuzz_thumb_file) echo thumb ;;
    fuzz_azo_stream) echo azo ;;
    fuzz_gif_anim | fuzz_apng_anim | fuzz_webp_anim | fuzz_avif_anim) echo anim ;;
    fuzz_raw_decode) echo raw ;;
    fuzz_meta_tiff | fuzz_meta_dump) echo meta-tiff ;;
    fuzz_meta_xmp) echo meta-xmp ;;
    fuzz_meta_icc) echo meta-icc ;;
    fuzz_meta_sd) echo sd ;;
    *) echo picture ;;
  esac
}

# read_seed READER FILE: reads one seed as its targets' product code does; prints what failed.
read_seed() {
  local reader=$1 file=$2 out bad
  case "$reader" in
    archive)
      # The encrypted seeds use the password the targets set.
      out=$("$BUILD/bin/vzl-probe" t "$file" --password pw 2>&1) || { echo "vzl-probe t: $out" | head -5; return 1; }
      # One line per tested entry: index, result, CRCs; every result must be 0.
      bad=$(grep -vP '^[0-9]+\t0x00000000\t' <<<"$out" || true)
      if [ -z "$out" ] || [ -n "$bad" ]; then echo "vzl-probe t: ${bad:-no entries}" | head -3; return 1; fi
      ;;
    icc | thumb | azo | sd)
      out=$("$BUILD/fuzz/fuzz_seed_reader" "$reader" "$file" 2>&1) || { echo "fuzz_seed_reader $reader: $out"; return 1; }
      ;;
    anim)
      # Stills and animations: either the picture or the animation entry reads it.
      "$BUILD/bin/pellavo-decode" "$file" >/dev/null 2>&1 && return 0
      out=$("$BUILD/bin/pellavo-decode" "$file" --anim 2>&1) || { echo "pellavo-decode --anim: $(head -4 <<<"$out")"; return 1; }
      ;;
    meta-tiff | meta-icc)
      # pellavo-meta exits 0 when the reader recognised the block or the profile.
      out=$("$BUILD/bin/pellavo-meta" "--${reader#meta-}" "$file" 2>&1) || { echo "pellavo-meta --${reader#meta-}: $(tail -2 <<<"$out")"; return 1; }
      ;;
    meta-xmp)
      # Any bytes are a packet: a seed must give rows.
      out=$("$BUILD/bin/pellavo-meta" --xmp "$file" 2>&1)
      grep -q '^xmp ' <<<"$out" || { echo "pellavo-meta --xmp: no properties"; return 1; }
      ;;
    raw)
      # The target develops into a 64 x 48 box.
      out=$("$BUILD/bin/pellavo-decode" "$file" --box 64x48 2>&1) || { echo "pellavo-decode: $(grep -v '^time' <<<"$out" | head -4)"; return 1; }
      ;;
    *)
      out=$("$BUILD/bin/pellavo-decode" "$file" 2>&1) || { echo "pellavo-decode: $(grep -v '^time' <<<"$out" | head -4)"; return 1; }
      ;;
  esac
}

# Several targets share a folder and a reader: each seed is read once per reader.
declare -A READ
failed=()
for target in "${FUZZ_TARGETS[@]}"; do
  folder=$(seeds_of "$target")
  count=0
  bad=()
  for file in "$folder"/*; do
    [ -f "$file" ] || continue
    count=$((count + 1))
    key="$(reader_of "$target")|$file"
    if [ -z "${READ[$key]+set}" ]; then
      READ[$key]=$(read_seed "${key%%|*}" "$file") && READ[$key]=ok
    fi
    [ "${READ[$key]}" = ok ] || bad+=("$(basename "$file"): ${READ[$key]}")
  done
  made=$(fuzz_seed_failures "$folder")
  if [ -n "$made" ]; then
    echo "FAIL $target: a seed maker failed"
    printf '    %s\n' "$made"
    failed+=("$target")
  elif [ "$count" = 0 ]; then
    echo "FAIL $target: no seeds in $folder"
    failed+=("$target")
  elif [ ${#bad[@]} -gt 0 ]; then
    echo "FAIL $target: ${#bad[@]} of $count seeds do not read"
    printf '    %s\n' "${bad[@]}"
    failed+=("$target")
  else
    echo "ok   $target: $count seeds"
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "targets whose seeds do not read: ${failed[*]}"
  exit 1
fi
