// libFuzzer target over the JPEG 2000 decoder: codestream or JP2 attempts over OpenJPEG
// and the component conversion (subsampling, YCC, signed samples).
#include <cstddef>
#include <cstdint>

#include "core/decode/j2k_decoder.h"
#include "tests/fuzz/fuzz_budget.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbudget::Install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vrellcore::J2kDecoder d;
  vrellcore::ImageData out;
  if (d.DecodeMemory(data, size, 0, 0, vrellcore::ScaleMode::Within, out, nullptr) && out.IsValid()) {
    volatile uint8_t sink = out.pixels[static_cast<size_t>(out.height - 1) * out.stride + out.width * 4 - 1];
    (void)sink;
  }
  return 0;
}
