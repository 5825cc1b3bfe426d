// libFuzzer target over the AVIF still decoder (three ways, see hdr_still_fuzz.h) and its 'tmap'
// reader with the decode of the gain-map item it re-wraps, on a machine of the fuzzer's memory limit.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/decode/avif_decoder.h"
#include "core/decode/avif_tmap.h"
#include "tests/fuzz/fuzz_budget.h"
#include "tests/fuzz/hdr_still_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbudget::Install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzhdr::DecodeThreeWays<vrellcore::AvifDecoder>(data, size);
  vrellcore::AvifGainMapItem item;
  if (vrellcore::ReadAvifTmapItem(data, size, item)) {
    vrellcore::IsoGainMapMetadata meta;
    vrellcore::GainMapPlane plane;
    std::vector<uint8_t> scratch;
    vrellcore::ExtractAvifGainMap(item, 1, meta, plane, scratch, 0, 0);
  }
  return 0;
}
