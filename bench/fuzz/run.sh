#!/usr/bin/env bash
# Builds the libFuzzer targets in a clang build folder and runs each one for a bounded
# time over seeds made here by Debian tools and bench/fuzz/make_seeds.py. Not part of the
# unit tests. Needs the optional fuzz packages: PELLAVO_FUZZ=1 bash scripts/deps.sh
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
ALL=(fuzz_decode_box fuzz_decode_full fuzz_imaging fuzz_icc_inspect fuzz_jpeg_markers fuzz_thumb_file fuzz_zip_reader
  fuzz_viewer_readers fuzz_vzl_memory fuzz_vzl_compressed_tar fuzz_gif_anim fuzz_apng_anim fuzz_webp_anim
  fuzz_svg_guard fuzz_svg_decode fuzz_raw_decode fuzz_generic fuzz_tga fuzz_qoi fuzz_exr fuzz_j2k fuzz_dds fuzz_clip fuzz_bpg
  fuzz_ugoira fuzz_avif fuzz_heif fuzz_jxl fuzz_gainmap fuzz_avif_anim
  fuzz_alz_reader fuzz_asar_reader fuzz_egg_reader fuzz_azo_stream)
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
for t in "${TARGETS[@]}" fuzz_webp_seeds fuzz_dng_seeds fuzz_bpg_seeds fuzz_azo_seeds fuzz_gainmap_seeds fuzz_egg_seeds; do
  [ -x "$BUILD/fuzz/$t" ] || { echo "not built: $BUILD/fuzz/$t" >&2; exit 2; }
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/pellavo-fuzz.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
SEEDS="$WORK/seeds"
MAKE_SEEDS="$ROOT/bench/fuzz/make_seeds.py"
mkdir -p "$SEEDS/images" "$SEEDS/anim" "$SEEDS/jpeg" "$SEEDS/thumbs" "$SEEDS/icc" "$SEEDS/zip" "$SEEDS/viewer" \
  "$SEEDS/vzl" "$SEEDS/ctar" "$WORK/src/d" "$SEEDS/svg" "$SEEDS/raw" "$SEEDS/generic" "$SEEDS/tga" "$SEEDS/qoi" "$SEEDS/exr" \
  "$SEEDS/j2k" "$SEEDS/dds" "$SEEDS/clip" "$SEEDS/bpg" "$SEEDS/ugoira" "$SEEDS/hdr"

# Pictures: JPEGs from cjpeg (baseline, progressive, greyscale, restart markers), GIF and
# TIFF from netpbm, JPEG XR from jxrlib's encoder, WebP from the libwebp encoder, and
# the PNG/BMP/ICO variants and EXIF/ICC JPEGs of make_seeds.py.
python3 - "$WORK/in.ppm" <<'PY'
import sys
w, h = 9, 7
pix = bytes((x * 28 + y * 5) % 256 for y in range(h) for x in range(w) for _ in range(3))
pix = bytes(v if i % 3 == 0 else (v * 7 + i) % 256 for i, v in enumerate(pix))
open(sys.argv[1], 'wb').write(b'P6\n%d %d\n255\n' % (w, h) + pix)
PY
cjpeg -quality 80 "$WORK/in.ppm" > "$SEEDS/images/base.jpg"
cjpeg -progressive "$WORK/in.ppm" > "$SEEDS/images/progressive.jpg"
cjpeg -grayscale -restart 1 "$WORK/in.ppm" > "$SEEDS/images/gray_restart.jpg"
cjpeg -sample 1x1 -optimize "$WORK/in.ppm" > "$SEEDS/images/444.jpg"
command -v ppmtogif >/dev/null && ppmquant 8 "$WORK/in.ppm" 2>/dev/null | ppmtogif > "$SEEDS/images/a.gif" 2>/dev/null || true
command -v pnmtotiff >/dev/null && pnmtotiff "$WORK/in.ppm" > "$SEEDS/images/a.tif" 2>/dev/null || true
command -v pnmtotiff >/dev/null && pnmtotiff -lzw "$WORK/in.ppm" > "$SEEDS/images/lzw.tif" 2>/dev/null || true
python3 "$MAKE_SEEDS" images "$SEEDS/images"
if command -v JxrEncApp >/dev/null; then
  JxrEncApp -i "$SEEDS/images/rgb.bmp" -o "$SEEDS/images/a.jxr" -q 1 >/dev/null 2>&1 || true
fi
"$BUILD/fuzz/fuzz_webp_seeds" "$SEEDS/images"
python3 "$MAKE_SEEDS" jpeg "$SEEDS/jpeg" "$SEEDS/images/base.jpg"
cp "$SEEDS/jpeg/"* "$SEEDS/images/"
python3 "$MAKE_SEEDS" thumbs "$SEEDS/thumbs" "$SEEDS/images/base.jpg"
python3 "$MAKE_SEEDS" icc "$SEEDS/icc"
# Animations: the hand-made APNG and GIF files, with the pictures (the WebP animation among them).
python3 "$MAKE_SEEDS" anim "$SEEDS/anim"
cp "$SEEDS/images/"* "$SEEDS/anim/"

# The generic decoder's formats, OpenEXR and JPEG 2000 from ImageMagick and OpenJPEG's
# encoder (subsampled YCC and signed samples from raw planes); QOI from make_seeds.py.
if command -v convert >/dev/null; then
  convert "$WORK/in.ppm" -orient TopLeft "$SEEDS/generic/a.tga" || true
  convert "$WORK/in.ppm" -compress RLE "$SEEDS/generic/rle.tga" || true
  convert "$WORK/in.ppm" "$SEEDS/generic/a.pcx" || true
  convert "$WORK/in.ppm" -depth 16 "$SEEDS/generic/deep.ppm" || true
  convert "$WORK/in.ppm" -colorspace gray "$SEEDS/generic/a.pgm" || true
  convert "$WORK/in.ppm" -threshold 50% "$SEEDS/generic/a.pbm" || true
  convert "$WORK/in.ppm" "$SEEDS/generic/a.psd" || true
  convert "$WORK/in.ppm" -alpha set "$SEEDS/generic/alpha.psd" || true
  convert "$WORK/in.ppm" -alpha set -depth 8 -compress RLE "$SEEDS/generic/rle-alpha.psd" || true
  convert "$WORK/in.ppm" "$SEEDS/generic/a.hdr" || true
  convert "$WORK/in.ppm" "$SEEDS/generic/a.dds" || true
  for c in none zip piz rle; do convert "$WORK/in.ppm" -compress "$c" "$SEEDS/exr/$c.exr" || true; done
fi
cp "$WORK/in.ppm" "$SEEDS/generic/in.ppm"
python3 "$MAKE_SEEDS" qoi "$SEEDS/qoi"
python3 "$MAKE_SEEDS" tga "$SEEDS/tga"
cp "$SEEDS/generic/"*.tga "$SEEDS/tga/" 2>/dev/null || true
if command -v opj_compress >/dev/null; then
  opj_compress -i "$WORK/in.ppm" -o "$SEEDS/j2k/a.j2k" -n 2 >/dev/null 2>&1 || true
  opj_compress -i "$WORK/in.ppm" -o "$SEEDS/j2k/a.jp2" -n 2 -r 20 >/dev/null 2>&1 || true
  head -c 96 /dev/zero | tr '\0' '\200' > "$WORK/ycc.raw"
  opj_compress -i "$WORK/ycc.raw" -o "$SEEDS/j2k/ycc.jp2" -n 2 -F 8,8,3,8,u@1x1:2x2:2x2 >/dev/null 2>&1 || true
  opj_compress -i "$WORK/ycc.raw" -o "$SEEDS/j2k/signed.j2k" -n 2 -F 8,4,3,8,s >/dev/null 2>&1 || true
fi
# HDR codecs: AVIF stills (8-bit, 10-bit PQ, cropped and rotated) from avifenc, HEIC from heif-enc,
# JPEG XL (codestream, container, PQ) from cjxl.
pnmtopng "$WORK/in.ppm" > "$WORK/in.png" 2>/dev/null || true
if command -v avifenc >/dev/null && [ -s "$WORK/in.png" ]; then
  avifenc -s 10 "$WORK/in.png" "$SEEDS/hdr/a.avif" >/dev/null 2>&1 || true
  avifenc -s 10 -d 10 --cicp 9/16/9 "$WORK/in.png" "$SEEDS/hdr/pq.avif" >/dev/null 2>&1 || true
  avifenc -s 10 -y 444 --crop 0,0,4,4 --irot 1 --imir 0 "$WORK/in.png" "$SEEDS/hdr/clap.avif" >/dev/null 2>&1 || true
  avifenc -s 10 --fps 10 "$WORK/in.png" "$WORK/in.png" "$WORK/in.png" "$SEEDS/anim/seq.avif" >/dev/null 2>&1 || true
fi
if command -v heif-enc >/dev/null && [ -s "$WORK/in.png" ]; then
  heif-enc -q 50 "$WORK/in.png" -o "$SEEDS/hdr/a.heic" >/dev/null 2>&1 || true
fi
if command -v cjxl >/dev/null && [ -s "$WORK/in.png" ]; then
  cjxl "$WORK/in.png" "$SEEDS/hdr/a.jxl" -d 1 >/dev/null 2>&1 || true
  cjxl "$WORK/in.png" "$SEEDS/hdr/c.jxl" -d 0 --container=1 >/dev/null 2>&1 || true
  cjxl "$WORK/in.png" "$SEEDS/hdr/pq.jxl" -x color_space=RGB_D65_202_Rel_PeQ >/dev/null 2>&1 || true
fi
# Gain maps: the synthetic Ultra HDR file of the decode tool.
if [ -x "$ROOT/build/bin/pellavo-decode" ]; then
  "$ROOT/build/bin/pellavo-decode" --write-uhdr-test "$SEEDS/jpeg/uhdr.jpg" >/dev/null 2>&1 || true
fi

# Archives: what zip and 7z make (plain, ZIP64, encrypted), and the smallest ALZ and EGG.
echo hello > "$WORK/src/d/a.jpg"
printf 'x%.0s' $(seq 300) > "$WORK/src/d/b.png"
(cd "$WORK/src" && zip -qr "$SEEDS/zip/plain.zip" d && zip -qr -fz "$SEEDS/zip/z64.zip" d &&
  zip -qr -P pw "$SEEDS/zip/crypt.zip" d && zip -qr0 "$SEEDS/zip/stored.zip" d)
if command -v 7z >/dev/null; then (cd "$WORK/src" && 7z a -tzip -bso0 "$SEEDS/zip/7z.zip" d >/dev/null) || true; fi
cp "$SEEDS/zip/"* "$SEEDS/viewer/"
cp "$SEEDS/zip/"* "$SEEDS/vzl/"
(cd "$WORK/src" && tar -cf "$SEEDS/vzl/a.tar" d && tar -czf "$SEEDS/vzl/a.tar.gz" d)
# The library's own container: stored, and Deflate in chunks. No encrypted seed: the target
# opens with a password, and each encrypted entry costs a 600,000-round key derivation.
if [ -x "$ROOT/build/bin/vip-pack" ]; then
  "$ROOT/build/bin/vip-pack" "$SEEDS/vzl/a.vip" "$WORK/src/d" >/dev/null || true
  "$ROOT/build/bin/vip-pack" "$SEEDS/vzl/chunks.vip" "$WORK/src/d" --chunk 100 --skip-probe >/dev/null || true
fi
# Compressed tars: each compressor, GNU and pax headers, a long name.
touch "$WORK/src/d/$(printf 'n%.0s' $(seq 120)).txt"
for fmt in gnu pax; do
  (cd "$WORK/src" && tar --format=$fmt -cf "$WORK/$fmt.tar" d)
  gzip -c "$WORK/$fmt.tar" > "$SEEDS/ctar/$fmt.tar.gz"
  bzip2 -c "$WORK/$fmt.tar" > "$SEEDS/ctar/$fmt.tar.bz2"
  xz -c "$WORK/$fmt.tar" > "$SEEDS/ctar/$fmt.tar.xz"
  if command -v zstd >/dev/null; then zstd -q -c "$WORK/$fmt.tar" > "$SEEDS/ctar/$fmt.tar.zst"; fi
done
if command -v 7z >/dev/null; then
  (cd "$WORK/src" && 7z a -t7z -bso0 "$SEEDS/vzl/a.7z" d >/dev/null && 7z a -t7z -bso0 -ms=off -m0=copy "$SEEDS/vzl/stored.7z" d >/dev/null) || true
fi
python3 "$MAKE_SEEDS" viewer_archives "$SEEDS/viewer"
# The library's own readers: ALZ, ASAR and EGG from make_seeds.py, AZO streams from the
# tests' encoder.
python3 "$MAKE_SEEDS" vzl_readers "$SEEDS/readers"
cp "$SEEDS/viewer/one.alz" "$SEEDS/readers/alz/" && cp "$SEEDS/viewer/one.egg" "$SEEDS/readers/egg/"
mkdir -p "$SEEDS/readers/azo" && "$BUILD/fuzz/fuzz_azo_seeds" "$SEEDS/readers/azo"
"$BUILD/fuzz/fuzz_egg_seeds" "$SEEDS/readers/egg"
python3 "$MAKE_SEEDS" dds "$SEEDS/dds"
python3 "$MAKE_SEEDS" clip "$SEEDS/clip"
"$BUILD/fuzz/fuzz_bpg_seeds" "$SEEDS/bpg"
# Apple HEICs and 'tmap' AVIFs; the gain-map target, which reads the JPEG seeds, gets the AVIFs
# for its box reader too.
"$BUILD/fuzz/fuzz_gainmap_seeds" "$SEEDS/hdr"
cp "$SEEDS/hdr/"tmap-* "$SEEDS/jpeg/" 2>/dev/null || true

# SVG: shapes, gradients, text, references, dashes and styles; one of them gzip-compressed.
cat > "$SEEDS/svg/shapes.svg" <<'SVG'
<?xml version="1.0"?><svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="40" height="30" viewBox="0 0 40 30">
<defs><linearGradient id="g"><stop offset="0" stop-color="red"/><stop offset="1" stop-color="#00f"/></linearGradient>
<g id="a"><rect width="4" height="4" fill="url(#g)"/></g></defs>
<use xlink:href="#a" x="5"/><use href="#a" y="9"/><circle cx="20" cy="15" r="9" stroke="#000" stroke-dasharray="1,0.5 2%"/>
<path d="M1 1 L39 29 Q 5 20 3e1 -2z" style="stroke:red;stroke-dasharray:0.001 0.002"/><polyline points="1,2 3,4"/>
<style>.c{stroke-dasharray:3 1}</style><text x="2" y="28" font-family="Arial" font-size="6">Ab</text></svg>
SVG
printf '<svg xmlns="http://www.w3.org/2000/svg"><g><g><script>a<b</script><![CDATA[<x>]]><!-- c --></g></g></svg>' > "$SEEDS/svg/nested.svg"
gzip -9c "$SEEDS/svg/shapes.svg" > "$SEEDS/svg/shapes.svgz"
"$BUILD/fuzz/fuzz_dng_seeds" "$SEEDS/raw"
cp "$SEEDS/svg/"* "$SEEDS/images/"
# Ugoira: JPEG frames with and without an animation.json, stored and deflated.
mkdir -p "$WORK/ugoira"
cp "$SEEDS/images/base.jpg" "$WORK/ugoira/000.jpg"
cp "$SEEDS/images/444.jpg" "$WORK/ugoira/001.jpg"
cp "$SEEDS/images/base.jpg" "$WORK/ugoira/B.jpg"
printf '{"frames":[{"file":"001.jpg","delay":40},{"file":"000.jpg","delay":33.5},{"file":"../B.jpg"}]}' \
  > "$WORK/ugoira/animation.json"
(cd "$WORK/ugoira" && zip -q0 "$SEEDS/ugoira/stored.ugoira" animation.json 000.jpg 001.jpg &&
  zip -q "$SEEDS/ugoira/deflate.ugoira" animation.json 000.jpg 001.jpg B.jpg &&
  zip -q0 "$SEEDS/ugoira/names.ugoira" 001.jpg B.jpg 000.jpg)

seeds_of() {
  case "$1" in
    fuzz_decode_box | fuzz_decode_full | fuzz_imaging) echo "$SEEDS/images" ;;
    fuzz_icc_inspect) echo "$SEEDS/icc" ;;
    fuzz_gif_anim | fuzz_apng_anim | fuzz_webp_anim | fuzz_avif_anim) echo "$SEEDS/anim" ;;
    fuzz_jpeg_markers | fuzz_gainmap) echo "$SEEDS/jpeg" ;;
    fuzz_avif | fuzz_heif | fuzz_jxl) echo "$SEEDS/hdr" ;;
    fuzz_thumb_file) echo "$SEEDS/thumbs" ;;
    fuzz_zip_reader) echo "$SEEDS/zip" ;;
    fuzz_viewer_readers) echo "$SEEDS/viewer" ;;
    fuzz_vzl_memory) echo "$SEEDS/vzl" ;;
    fuzz_vzl_compressed_tar) echo "$SEEDS/ctar" ;;
    fuzz_svg_guard | fuzz_svg_decode) echo "$SEEDS/svg" ;;
    fuzz_raw_decode) echo "$SEEDS/raw" ;;
    fuzz_generic) echo "$SEEDS/generic" ;;
    fuzz_tga) echo "$SEEDS/tga" ;;
    fuzz_qoi) echo "$SEEDS/qoi" ;;
    fuzz_exr) echo "$SEEDS/exr" ;;
    fuzz_j2k) echo "$SEEDS/j2k" ;;
    fuzz_dds) echo "$SEEDS/dds" ;;
    fuzz_clip) echo "$SEEDS/clip" ;;
    fuzz_bpg) echo "$SEEDS/bpg" ;;
    fuzz_ugoira) echo "$SEEDS/ugoira" ;;
    fuzz_alz_reader) echo "$SEEDS/readers/alz" ;;
    fuzz_asar_reader) echo "$SEEDS/readers/asar" ;;
    fuzz_egg_reader) echo "$SEEDS/readers/egg" ;;
    fuzz_azo_stream) echo "$SEEDS/readers/azo" ;;
    *) return 1 ;;
  esac
}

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
