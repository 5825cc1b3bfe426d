// libFuzzer target: a set of PNG text chunks into the generation sources, then the dispatch
// with the dialog's dump.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/sd_chunks.h"
#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/meta_dump.h"
#include "viewer/metadata/read/sd_sources.h"

using metadata::ExifInfo;
using metadata::MetaDump;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  metadata::SdSources sources;
  sdchunks::ForEachChunk(data, size, [&](const uint8_t* type, const uint8_t* body, size_t n) {
    sources.TakePngText(type, body, n);
  });
  ExifInfo info;
  MetaDump dump;
  sources.Resolve(info, &dump);
  if (info.sdParams.size() > ExifInfo::kMaxSdParams || dump.textRows.size() > metadata::SdSources::kSlotCount)
    __builtin_trap();
  for (int i = 0; i < metadata::SdSources::kSlotCount; ++i)
    if (sources.Text(i).size() > metadata::SdSources::kSlotLimit) __builtin_trap();
  return 0;
}
