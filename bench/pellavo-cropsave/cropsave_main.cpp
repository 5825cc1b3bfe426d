// pellavo-cropsave SRC L T R B OUT [--format png|bmp|jpg|webp|avif|jxl|tiff]
// The source's first bytes choose: FF D8 a lossless JPEG crop; PNG, "BM" and anything else a
// re-encode (to PNG, BMP, or the --format given). Prints
// ok=%d rect=x,y,w,h out=WxH lossless=%d detail=%s.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "viewer/commands/crop_save.h"

using output::kOutAvif;
using output::kOutBmp;
using output::kOutJpeg;
using output::kOutJxl;
using output::kOutPng;
using output::kOutTiff;
using output::kOutWebp;
using output::OutputFormat;

namespace {

// Looks the name up by exact, case-sensitive match, so "PNG" is refused. On false, out keeps the
// value it had.
bool ParseFormat(const char* name, OutputFormat& out) {
  static const struct {
    const char* name;
    OutputFormat format;
  } kNames[] = {{"jpg", kOutJpeg}, {"jpeg", kOutJpeg}, {"png", kOutPng},  {"webp", kOutWebp},
                {"avif", kOutAvif}, {"jxl", kOutJxl},   {"bmp", kOutBmp}, {"tiff", kOutTiff}, {"tif", kOutTiff}};
  for (const auto& n : kNames)
    if (!std::strcmp(name, n.name)) return out = n.format, true;
  return false;
}

int Usage() {
  std::fprintf(stderr, "usage: pellavo-cropsave SRC LEFT TOP RIGHT BOTTOM OUT [--format png|bmp|jpg|webp|avif|jxl|tiff]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Six arguments after the program name, or eight with the --format pair, which is accepted only
  // at the end.
  if (argc != 7 && argc != 9) return Usage();
  bool formatGiven = false;
  OutputFormat format = kOutPng;
  // A bad format name stops here, before the source is opened, and exits with 2 rather than the 1
  // of a failed read or crop.
  if (argc == 9) {
    if (std::strcmp(argv[7], "--format") != 0 || !ParseFormat(argv[8], format)) return Usage();
    formatGiven = true;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  // Stream-buffer iterators copy every byte, whitespace included. The extra parentheses keep this
  // from being parsed as a function declaration.
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const int l = std::atoi(argv[2]), t = std::atoi(argv[3]), r = std::atoi(argv[4]), b = std::atoi(argv[5]);
  const std::wstring out = plat::Utf8ToWide(argv[6]);
  commands::CropSaveResult res;
  // A JPEG source takes this branch whatever --format says: the format is checked above but not
  // passed on to the lossless crop.
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
    res = commands::CropJpegLossless(bytes.data(), bytes.size(), l, t, r, b, out);
  } else {
    static const std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The size test comes first, so memcmp never reads past the end of a file shorter than the
    // signature.
    const bool png = bytes.size() >= 8 && std::memcmp(bytes.data(), kPng, 8) == 0;
    const bool bmp = bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
    // Without --format, a BMP stays BMP and everything else becomes PNG; the note below appears
    // only when that changes an unrecognised type.
    if (!formatGiven) format = bmp ? kOutBmp : kOutPng;
    if (!png && !bmp && !formatGiven) std::fprintf(stderr, "note: saved as PNG\n");
    const std::string src = argv[1];
    const auto dot = src.rfind('.');
    // The extension goes along as a lower-case hint, so "photo.JXL" gives "jxl"; with no dot, or
    // nothing after it, the decoder call gets null instead.
    std::wstring hint = dot == std::string::npos ? std::wstring() : plat::Utf8ToWide(src.substr(dot + 1));
    for (auto& c : hint) c = static_cast<wchar_t>(std::towlower(c));
    res = commands::CropReencode(bytes.data(), bytes.size(), hint.empty() ? nullptr : hint.c_str(), l, t, r, b, format,
                                 out);
  }
  std::printf("ok=%d rect=%d,%d,%d,%d out=%dx%d lossless=%d detail=%s\n", res.ok ? 1 : 0, res.x, res.y, res.width,
              res.height, res.outWidth, res.outHeight, res.lossless ? 1 : 0, res.detail);
  // The result line is printed for a failed crop too, so a script can read the detail as well as
  // the exit code.
  return res.ok ? 0 : 1;
}
