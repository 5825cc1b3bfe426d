#!/usr/bin/env bash
# The one list of Debian packages Pellavo needs to build, test and run.
# Installs only what is missing, so a machine that has everything pays nothing.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential binutils cmake ninja-build ccache pkg-config git
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth python3
  # the function-length check reads each function's first and last line from its C++ parser
  universal-ctags
  # the window tests' desktop: a window manager, the pointer driver and the X property reader
  openbox xdotool x11-utils x11-xserver-utils
  # the drag-out tests drop onto a GTK window of another program
  python3-gi gir1.2-gtk-3.0
  # the copy-image tests read the desktop clipboard as other programs do
  xclip
  # platform layer
  qt6-base-dev libgl-dev libx11-dev libxcb1-dev libsqlite3-dev libssl-dev
  # the data-protection key in the desktop keyring; its test runs a keyring in a session of its own
  libsecret-1-dev gnome-keyring dbus-daemon
  # the settings-file benchmark times the store's own dump and inserts against it
  sqlite3
  libcurl4-openssl-dev libicu-dev fonts-dejavu-core
  # the shell layer's reader of the freedesktop thumbnail cache
  libpng-dev
  libfontconfig-dev fonts-noto-cjk libmpg123-dev
  # the editor's colour emoji (the family "Noto Color Emoji")
  fonts-noto-color-emoji
  # the text recogniser (platform/ocr) and its English and Korean data; its tests compare with
  # the tesseract program
  libtesseract-dev libleptonica-dev tesseract-ocr-eng tesseract-ocr-kor tesseract-ocr
  # decoding core
  libturbojpeg0-dev libjpeg62-turbo-dev liblcms2-dev libyuv-dev libdeflate-dev zlib1g-dev
  libraw-dev librsvg2-dev libcairo2-dev libpango1.0-dev fonts-liberation2
  libspng-dev libwebp-dev libgif-dev libtiff-dev libjxr-dev libde265-dev nlohmann-json3-dev
  libfreeimage-dev libqoi-dev libtinyexr-dev libopenjp2-7-dev
  libavif-dev libheif-dev libjxl-dev
  # the image writer: PNG through libpng, the palette PNG through libimagequant (GPL-3.0-or-later)
  libpng-dev libimagequant-dev
  # archives
  libarchive-dev p7zip-full libarchive-tools gzip bzip2 xz-utils zstd libzstd-dev lzma-dev libbz2-dev
  # fixture and comparison tools used by tests and benchmarks (each program a test runs is
  # listed with its package in tests/support/tool_run.h)
  libjpeg-turbo-progs netpbm zip unzip jlha-utils genisoimage gcab libjxr-tools feh qimgv x265
  librsvg2-bin libraw-bin trash-cli python3-cryptography e2fsprogs
  imagemagick libopenjp2-tools openexr
  # the metadata readers' references (exiftool, exiv2), Ghostscript's ICC profiles and the
  # locale sources a test compiles a German LC_NUMERIC from, and the time zones
  libimage-exiftool-perl exiv2 libgs-common locales libc-bin tzdata
  # the benchmarks' comparisons: gio trash, the reads strace sees, jq's JSON parse, the
  # first-paint benchmark's key presses (XTEST), and the update file's hash and download
  libglib2.0-bin strace jq libxtst-dev openssl curl
  # the editor's first-frame benchmark compares against kolourpaint
  kolourpaint
  # the power block's test runs a session bus of its own
  dbus-daemon
  # the thumbnailer host's test runs the file managers' thumbnail service over that bus; its
  # benchmark compares against gdk-pixbuf-thumbnailer
  tumbler libgdk-pixbuf2.0-bin
  # the side-information tests set and read extended attributes and access lists as users do
  attr acl
  # the music tests encode their MP3 tracks; the music benchmark times mpg123 beside the player
  lame mpg123
  # ImageMagick's coders: most are in libmagickcore-6.q16-6 (which imagemagick pulls in),
  # OpenEXR's (and DjVu's, WMF's …) only in the extra coders
  libmagickcore-6.q16-6 libmagickcore-6.q16-6-extra
  libavif-bin libheif-examples libjxl-tools
  # the image writer's tests read metadata with exiftool and WebP and TIFF structure with the
  # libraries' tools; its benchmark compares against pngquant and cwebp
  libimage-exiftool-perl webp libtiff-tools pngquant
  # the metadata edits' tests check the edited PNG files' chunks and checksums
  pngcheck
  # the edit pipeline's tests run the tool under a file-size limit (prlimit)
  util-linux
  # the install: the desktop entry's MIME types come from shared-mime-info's glob table,
  # and its test validates the entry; the shell layer's file icons come from the same table;
  # the user's registration rebuilds the MIME and desktop caches with their tools, and its
  # tests ask gio and xdg-mime what the desktop now opens
  shared-mime-info desktop-file-utils xdg-utils
  # printing goes over CUPS (Qt PrintSupport, in qt6-base-dev) and to PDF; the print tests read
  # the PDF pages with pdfinfo and pdftoppm
  poppler-utils
)

# Only for the libFuzzer targets (bench/fuzz/run.sh), installed when asked:
#   PELLAVO_FUZZ=1 bash scripts/deps.sh
# The usual build, its tests and CI never need clang.
FUZZ_PACKAGES=(
  clang libclang-rt-14-dev llvm
)
if [ "${PELLAVO_FUZZ:-0}" = 1 ]; then
  PACKAGES+=("${FUZZ_PACKAGES[@]}")
fi

# Only for the thumbnail benchmark's comparison (bench/thumbs/run.sh), installed when asked:
#   PELLAVO_BENCH_VIPS=1 bash scripts/deps.sh
if [ "${PELLAVO_BENCH_VIPS:-0}" = 1 ]; then
  PACKAGES+=(libvips-tools)
fi

# Only for the archive benchmarks' comparisons (ALZ and EGG against other extractors):
#   PELLAVO_BENCH_ARCHIVES=1 bash scripts/deps.sh
if [ "${PELLAVO_BENCH_ARCHIVES:-0}" = 1 ]; then
  PACKAGES+=(unalz unar)
fi

# Only for the animation benchmark's comparison (bench/anim_stream), installed when asked:
#   PELLAVO_BENCH_FFMPEG=1 bash scripts/deps.sh
if [ "${PELLAVO_BENCH_FFMPEG:-0}" = 1 ]; then
  PACKAGES+=(ffmpeg)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
