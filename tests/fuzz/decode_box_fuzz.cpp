// libFuzzer target: any bytes through the guarded decode entry into a small box, with
// the scale mode taken from the input length so that every mode meets every route.
#include <cstddef>
#include <cstdint>

#include "core/decode/dispatch.h"
#include "core/decode/image_data.h"
#include "tests/fuzz/fuzz_budget.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbudget::Install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using vrellcore::ScaleMode;
  static constexpr ScaleMode kModes[] = {ScaleMode::Within, ScaleMode::Cover, ScaleMode::Thumb, ScaleMode::Fit};
  vrellcore::ImageData out;
  vrellcore::DecodeStats stats;
  if (vrellcore::LoadImageFromMemory(data, size, 37, 23, kModes[size % 4], out, &stats, nullptr, nullptr) &&
      out.IsValid()) {
    // Touch the last row: a wrong stride or size shows up as a heap overflow here.
    volatile uint8_t sink = out.pixels[static_cast<size_t>(out.height - 1) * out.stride + out.width * 4 - 1];
    (void)sink;
  }
  return 0;
}
