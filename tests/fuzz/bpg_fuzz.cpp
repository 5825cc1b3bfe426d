// libFuzzer target: any bytes as a BPG file, through the container parser, the rebuilt
// parameter sets and libde265.
#include <cstddef>
#include <cstdint>

#include "core/decode/bpg_decoder.h"
#include "tests/fuzz/fuzz_budget.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbudget::Install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vrellcore::ImageData out;
  vrellcore::BpgDecoder bpg;
  if (bpg.DecodeMemory(data, size, 0, 0, vrellcore::ScaleMode::Within, out, nullptr) && out.IsValid()) {
    volatile uint8_t sink = out.pixels[static_cast<size_t>(out.height - 1) * out.stride + out.width * 4 - 1];
    (void)sink;
  }
  return 0;
}
