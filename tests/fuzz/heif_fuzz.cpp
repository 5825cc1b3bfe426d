// libFuzzer target over the HEIF still decoder (three ways, see hdr_still_fuzz.h), on a machine of the
// fuzzer's memory limit.
#include <cstddef>
#include <cstdint>

#include "core/decode/heif_decoder.h"
#include "tests/fuzz/fuzz_budget.h"
#include "tests/fuzz/hdr_still_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbudget::Install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzhdr::DecodeThreeWays<vrellcore::HeifDecoder>(data, size);
  return 0;
}
