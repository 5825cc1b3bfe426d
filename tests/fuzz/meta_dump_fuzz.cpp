// libFuzzer target: any bytes as an EXIF TIFF block for the full read with the tag dump (and
// the XMP and ICC readers it hands embedded packets to), and IFD0 dumped without pointer
// arguments as the ISO-BMFF reader does.
#include <cstddef>
#include <cstdint>

#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/meta_dump.h"
#include "viewer/metadata/read/tiff_reader.h"

using metadata::ExifInfo;
using metadata::MetaDump;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ExifInfo info;
  MetaDump dump;
  metadata::ParseExifTiff(data, size, info, &dump);
  if (dump.tagRows.size() > MetaDump::kMaxTagRows || dump.xmpProps.size() > MetaDump::kMaxXmpProps) __builtin_trap();
  metadata::TiffReader r;
  if (metadata::ReadTiffHeader(data, size, r, nullptr)) {
    MetaDump plain;
    r.DumpIfd(r.U32(4), 0, plain, nullptr, nullptr, nullptr);
  }
  return 0;
}
