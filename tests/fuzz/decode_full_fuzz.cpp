// libFuzzer target: any bytes through the guarded decode entry with no box (full size),
// then the HDR side plane, when a decode made one, tone-mapped to 8-bit.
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
  vrellcore::ImageData out;
  vrellcore::DecodeStats stats;
  if (!vrellcore::LoadImageFromMemory(data, size, 0, 0, vrellcore::ScaleMode::Within, out, &stats, nullptr, nullptr))
    return 0;
  if (out.IsValid()) {
    volatile uint8_t sink = out.pixels[static_cast<size_t>(out.height - 1) * out.stride + out.width * 4 - 1];
    (void)sink;
  }
  if (out.hdr) {
    vrellcore::ImageData mapped;
    out.ToneMapHdrPlane(mapped);
  }
  return 0;
}
