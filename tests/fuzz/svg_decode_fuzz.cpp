// libFuzzer target: any bytes (plain or gzip-compressed SVG) through the SVG decoder into a
// small box, or with no box (1024 x 1024) for one input in four.
#include <cstddef>
#include <cstdint>

#include "core/decode/image_data.h"
#include "core/decode/svg_decoder.h"
#include "tests/fuzz/fuzz_budget.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbudget::Install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vrellcore::SvgDecoder decoder;
  vrellcore::ImageData out;
  const bool noBox = size % 4 == 0;
  if (decoder.DecodeMemory(data, size, noBox ? 0 : 37, noBox ? 0 : 23, vrellcore::ScaleMode::Cover, out, nullptr) &&
      out.IsValid()) {
    volatile uint8_t sink = out.pixels[static_cast<size_t>(out.height - 1) * out.stride + out.width * 4 - 1];
    (void)sink;
  }
  return 0;
}
