// libFuzzer target over the QOI reference decoder as the generic decoder drives it.
#include <cstddef>
#include <cstdint>

#include "core/decode/freeimage_decoder.h"
#include "tests/fuzz/fuzz_budget.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbudget::Install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vrellcore::ImageData out;
  double ms = 0;
  if (vrellcore::DecodeQoi(data, size, out, nullptr, &ms) && out.IsValid()) {
    volatile uint8_t sink = out.pixels[static_cast<size_t>(out.height - 1) * out.stride + out.width * 4 - 1];
    (void)sink;
  }
  return 0;
}
