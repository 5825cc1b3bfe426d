// libFuzzer target: any bytes as an EXIF TIFF block for the panel's summary.
#include <cstddef>
#include <cstdint>

#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/read/tiff_reader.h"

using metadata::ExifInfo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ExifInfo info;
  metadata::ParseExifTiff(data, size, info, nullptr);
  return 0;
}
