// libFuzzer target: any bytes through the JPEG segment walk and the PNG chunk walk, as the
// summary read and with the dialog's dump.
#include <cstddef>
#include <cstdint>

#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/meta_dump.h"
#include "viewer/metadata/read/container_walk.h"

using metadata::ExifInfo;
using metadata::MetaDump;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (bool withDump : {false, true}) {
    ExifInfo info;
    MetaDump dump;
    MetaDump* d = withDump ? &dump : nullptr;
    metadata::ReadJpegMetadata(data, size, info, d);
    ExifInfo png;
    metadata::ReadPngMetadata(data, size, png, d);
    if (dump.tagRows.size() > MetaDump::kMaxTagRows || dump.xmpProps.size() > MetaDump::kMaxXmpProps) __builtin_trap();
  }
  return 0;
}
