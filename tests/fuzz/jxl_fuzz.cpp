// libFuzzer target over the JPEG XL decoder and its gain-map box walk (the decoder three
// ways, see hdr_still_fuzz.h), on a machine of the fuzzer's memory limit.
#include <cstddef>
#include <cstdint>

#include "core/decode/jxl_decoder.h"
#include "tests/fuzz/fuzz_budget.h"
#include "tests/fuzz/hdr_still_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbudget::Install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vrellcore::JxlGainMapBundle bundle;
  vrellcore::FindJxlGainMapBox(data, size, bundle);
  fuzzhdr::DecodeThreeWays<vrellcore::JxlImageDecoder>(data, size);
  return 0;
}
