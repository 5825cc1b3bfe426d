# The seeds of the fuzz targets and which target reads which, for bench/fuzz/run.sh and
# tests/fuzz/check_seeds.sh (sourced by both; defines functions and FUZZ_TARGETS only).
# Seeds come from Debian tools, bench/fuzz/make_seeds.py and the seed makers of tests/fuzz.

FUZZ_TARGETS=(fuzz_decode_box fuzz_decode_full fuzz_imaging fuzz_metadata_blocks fuzz_icc_inspect fuzz_jpeg_markers fuzz_jpeg_dc fuzz_thumb_file fuzz_zip_reader
  fuzz_viewer_readers fuzz_vzl_memory fuzz_vzl_compressed_tar fuzz_gif_anim fuzz_apng_anim fuzz_webp_anim
  fuzz_svg_guard fuzz_svg_decode fuzz_raw_decode fuzz_generic fuzz_psd fuzz_tga fuzz_qoi fuzz_exr fuzz_j2k fuzz_dds fuzz_clip fuzz_bpg
  fuzz_ugoira fuzz_avif fuzz_heif fuzz_jxl fuzz_gainmap fuzz_avif_anim
  fuzz_alz_reader fuzz_asar_reader fuzz_egg_reader fuzz_azo_stream fuzz_vip_reader
  fuzz_meta_tiff fuzz_meta_dump fuzz_meta_xmp fuzz_meta_icc fuzz_meta_sd fuzz_meta_walk fuzz_meta_dispatch
  fuzz_meta_isobmff fuzz_metaedit_locate fuzz_metaedit_settag fuzz_metaedit_capture)

FUZZ_SEEDS_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# seed_maker FOLDER MAKER: runs one seed maker (of make_fuzz_seeds' MAKERS) into FOLDER. A
# failure goes on, noted with what the maker said in FOLDER/.failed, which names the targets
# that read FOLDER (fuzz_seed_failures).
seed_maker() {
  local out
  if ! out=$("$MAKERS/$2" "$1" 2>&1); then
    printf '%s: %s\n' "$2" "${out:-failed}" >>"$1/.failed"
  fi
}

# fuzz_seed_failures FOLDER: what the seed makers of FOLDER said when they failed (empty: none).
fuzz_seed_failures() {
  if [ -f "$1/.failed" ]; then cat "$1/.failed"; fi
}

# make_fuzz_seeds SEEDS WORK SEED_MAKERS TOOLS: the seeds below SEEDS (one folder per kind),
# made with scratch files in WORK by the seed makers in SEED_MAKERS and the product's tools
# (pellavo-decode, vip-pack) in TOOLS.
make_fuzz_seeds() {
  local SEEDS=$1 WORK=$2 MAKERS=$3 TOOLS=$4
  local MAKE_SEEDS="$FUZZ_SEEDS_ROOT/bench/fuzz/make_seeds.py"
  mkdir -p "$SEEDS/images" "$SEEDS/anim" "$SEEDS/jpeg" "$SEEDS/thumbs" "$SEEDS/icc" "$SEEDS/zip" "$SEEDS/viewer" \
    "$SEEDS/vzl" "$SEEDS/ctar" "$WORK/src/d" "$SEEDS/svg" "$SEEDS/raw" "$SEEDS/generic" "$SEEDS/psd" "$SEEDS/tga" "$SEEDS/qoi" "$SEEDS/exr" \
    "$SEEDS/j2k" "$SEEDS/dds" "$SEEDS/clip" "$SEEDS/bpg" "$SEEDS/ugoira" "$SEEDS/hdr" "$SEEDS/meta"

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
  seed_maker "$SEEDS/images" fuzz_webp_seeds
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
  # The PSD reader's kinds: raw and run-length, 8 and 16 bits, greyscale, RGB(A) and CMYK.
  cp "$SEEDS/generic/"*.psd "$SEEDS/psd/" 2>/dev/null || true
  if command -v convert >/dev/null; then
    convert "$WORK/in.ppm" -colorspace gray -compress RLE "$SEEDS/psd/grey-rle.psd" || true
    convert "$WORK/in.ppm" -alpha set -depth 16 -compress RLE "$SEEDS/psd/deep-rle.psd" || true
    convert "$WORK/in.ppm" -colorspace CMYK -depth 8 -compress RLE "$SEEDS/psd/cmyk.psd" || true
  fi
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
  if [ -x "$TOOLS/pellavo-decode" ]; then
    "$TOOLS/pellavo-decode" --write-uhdr-test "$SEEDS/jpeg/uhdr.jpg" >/dev/null 2>&1 || true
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
  if [ -x "$TOOLS/vip-pack" ]; then
    "$TOOLS/vip-pack" "$SEEDS/vzl/a.vip" "$WORK/src/d" >/dev/null || true
    "$TOOLS/vip-pack" "$SEEDS/vzl/chunks.vip" "$WORK/src/d" --chunk 100 --skip-probe >/dev/null || true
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
  # The library's own readers: ALZ, ASAR, EGG and VIP from make_seeds.py, AZO streams from the
  # tests' encoder.
  python3 "$MAKE_SEEDS" vzl_readers "$SEEDS/readers"
  cp "$SEEDS/vzl/"*.vip "$SEEDS/readers/vip/" 2>/dev/null || true
  cp "$SEEDS/viewer/one.alz" "$SEEDS/readers/alz/" && cp "$SEEDS/viewer/one.egg" "$SEEDS/readers/egg/"
  mkdir -p "$SEEDS/readers/azo" && seed_maker "$SEEDS/readers/azo" fuzz_azo_seeds
  seed_maker "$SEEDS/readers/egg" fuzz_egg_seeds
  python3 "$MAKE_SEEDS" dds "$SEEDS/dds"
  python3 "$MAKE_SEEDS" clip "$SEEDS/clip"
  seed_maker "$SEEDS/bpg" fuzz_bpg_seeds
  # Apple HEICs and 'tmap' AVIFs; the gain-map target, which reads the JPEG seeds, gets the AVIFs
  # for its box reader too.
  seed_maker "$SEEDS/hdr" fuzz_gainmap_seeds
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
  printf '<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><g><g><script><![CDATA[a<b]]></script><![CDATA[<x>]]><!-- c --></g></g></svg>' > "$SEEDS/svg/nested.svg"
  gzip -9c "$SEEDS/svg/shapes.svg" > "$SEEDS/svg/shapes.svgz"
  seed_maker "$SEEDS/raw" fuzz_dng_seeds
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
  # Metadata: EXIF blocks, XMP packets, ICC profiles and PNG text chunk sets of the metadata
  # tests' writers, and Ghostscript's version 2 and version 4 profiles (libgs-common).
  mkdir -p "$SEEDS/meta/tiff" "$SEEDS/meta/xmp" "$SEEDS/meta/icc" "$SEEDS/meta/sd"
  seed_maker "$SEEDS/meta" fuzz_meta_seeds
  for icc in srgb.icc ps_rgb.icc; do
    if [ -f "/usr/share/color/icc/ghostscript/$icc" ]; then
      cp "/usr/share/color/icc/ghostscript/$icc" "$SEEDS/meta/icc/"
    else
      printf 'ghostscript %s: missing, install the Debian package libgs-common\n' "$icc" >>"$SEEDS/meta/icc/.failed"
    fi
  done
  # Containers carrying metadata, for the walkers and the dispatch: the pictures above, the
  # HEIC and AVIF stills, and a JPEG (with a profile), PNG, WebP, HEIC and AVIF to which
  # exiftool added EXIF (camera, date, exposure, GPS) and XMP, so that the Exif item of an
  # ISO-BMFF file and the EXIF chunks are there to mutate.
  mkdir -p "$SEEDS/metafiles"
  cp "$SEEDS/images/"* "$SEEDS/metafiles/"
  for f in a.heic a.avif; do [ -f "$SEEDS/hdr/$f" ] && cp "$SEEDS/hdr/$f" "$SEEDS/metafiles/"; done
  if command -v exiftool >/dev/null; then
    local icc=() webp=("$SEEDS/images/"*.webp) src
    [ -f /usr/share/color/icc/ghostscript/srgb.icc ] && icc=("-icc_profile<=/usr/share/color/icc/ghostscript/srgb.icc")
    for src in "$SEEDS/images/base.jpg" "$WORK/in.png" "${webp[0]}" "$SEEDS/hdr/a.heic" "$SEEDS/hdr/a.avif"; do
      [ -f "$src" ] || continue
      local out="$SEEDS/metafiles/tagged-${src##*/}"
      cp "$src" "$out"
      local extra=()
      [ "${src##*.}" = jpg ] && extra=("${icc[@]}")
      exiftool -q -q -overwrite_original -Make=Canon -Model="EOS R5" -DateTimeOriginal="2024:05:06 07:08:09" \
        -ExposureTime=0.01 -FNumber=2.8 -GPSLatitude=37.5 -GPSLatitudeRef=N -GPSLongitude=127.0 -GPSLongitudeRef=E \
        -XMP-dc:Title=Harbour -XMP-xmp:Rating=4 "${extra[@]}" "$out" >/dev/null 2>&1 || rm -f "$out"
    done
  else
    printf 'exiftool: missing, install the Debian package libimage-exiftool-perl\n' >>"$SEEDS/metafiles/.failed"
  fi
}

seeds_of() {
  case "$1" in
    fuzz_decode_box | fuzz_decode_full | fuzz_imaging | fuzz_metadata_blocks | fuzz_metaedit_locate | \
      fuzz_metaedit_settag | fuzz_metaedit_capture) echo "$SEEDS/images" ;;
    fuzz_meta_walk | fuzz_meta_dispatch | fuzz_meta_isobmff) echo "$SEEDS/metafiles" ;;
    fuzz_icc_inspect) echo "$SEEDS/icc" ;;
    fuzz_gif_anim | fuzz_apng_anim | fuzz_webp_anim | fuzz_avif_anim) echo "$SEEDS/anim" ;;
    fuzz_jpeg_markers | fuzz_jpeg_dc | fuzz_gainmap) echo "$SEEDS/jpeg" ;;
    fuzz_avif | fuzz_heif | fuzz_jxl) echo "$SEEDS/hdr" ;;
    fuzz_thumb_file) echo "$SEEDS/thumbs" ;;
    fuzz_zip_reader) echo "$SEEDS/zip" ;;
    fuzz_viewer_readers) echo "$SEEDS/viewer" ;;
    fuzz_vzl_memory) echo "$SEEDS/vzl" ;;
    fuzz_vzl_compressed_tar) echo "$SEEDS/ctar" ;;
    fuzz_svg_guard | fuzz_svg_decode) echo "$SEEDS/svg" ;;
    fuzz_raw_decode) echo "$SEEDS/raw" ;;
    fuzz_generic) echo "$SEEDS/generic" ;;
    fuzz_psd) echo "$SEEDS/psd" ;;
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
    fuzz_vip_reader) echo "$SEEDS/readers/vip" ;;
    fuzz_meta_tiff | fuzz_meta_dump) echo "$SEEDS/meta/tiff" ;;
    fuzz_meta_xmp) echo "$SEEDS/meta/xmp" ;;
    fuzz_meta_icc) echo "$SEEDS/meta/icc" ;;
    fuzz_meta_sd) echo "$SEEDS/meta/sd" ;;
    *) return 1 ;;
  esac
}
