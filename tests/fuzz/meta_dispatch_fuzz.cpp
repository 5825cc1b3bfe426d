// libFuzzer target: any bytes through the container dispatch, as the summary, the date taken
// and the full read (memory only, as for an archive entry).
#include <cstddef>
#include <cstdint>
#include <string>

#include "viewer/metadata/date_taken.h"
#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/meta_dump.h"
#include "viewer/metadata/metadata_parse.h"

using metadata::ExifInfo;
using metadata::MetaDump;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ExifInfo info;
  metadata::ParseImageMetadata(data, size, info);
  std::uint64_t taken = 0;
  metadata::ReadDateTaken(data, size, &taken);
  MetaDump dump;
  metadata::ReadFullMetadata(data, size, std::wstring(), dump);
  if (dump.tagRows.size() > MetaDump::kMaxTagRows || dump.xmpProps.size() > MetaDump::kMaxXmpProps) __builtin_trap();
  return 0;
}
