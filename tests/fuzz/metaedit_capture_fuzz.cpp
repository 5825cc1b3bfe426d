// libFuzzer target: any bytes through the EXIF capture for the editor, and a captured block
// through the transplant's block building, APP1 splice and verification over a small JPEG
// (memory only, nothing written). A captured block always parses and fits one APP1.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "viewer/metadata/edit/tiff_structure.h"
#include "viewer/metadata/exif_transplant.h"
#include "viewer/metadata/transplant/transplant_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::uint8_t> exif;
  const char* why = "";
  if (!metadata::CaptureSourceExif(data, size, exif, &why)) {
    if (!exif.empty()) __builtin_trap();
    return 0;
  }
  metadata::TiffStructure t;
  if (exif.size() > 65527 || !metadata::ParseTiff(exif.data(), exif.size(), t, false)) __builtin_trap();
  // SOI, JFIF at 300 dpi, a 16 x 8 frame header, a scan and EOI.
  static const std::vector<std::uint8_t> kJpeg = {
      0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',  0x00, 0x01, 0x01, 0x01, 0x01, 0x2C, 0x01,
      0x2C, 0x00, 0x00, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x10, 0x01, 0x01, 0x11, 0x00, 0xFF,
      0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, 0x12, 0x34, 0xFF, 0xD9};
  for (const bool keepGps : {false, true}) {
    metadata::TransplantOptions options;
    options.keepGps = keepGps;
    options.software = L"fuzz";
    metadata::TransplantTiff built;
    if (!metadata::BuildTransplantTiff(exif, options, 16, 8, metadata::ReadJfifResolution(kJpeg), built, &why))
      continue;
    std::vector<std::uint8_t> image;
    if (!metadata::SpliceExifApp1(kJpeg, built.bytes, image, &why)) __builtin_trap();
    metadata::VerifyTransplant(image, built, keepGps, &why);
  }
  return 0;
}
