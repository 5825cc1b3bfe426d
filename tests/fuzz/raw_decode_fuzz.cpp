// libFuzzer target: any bytes through the camera RAW decoder into a small box (preview or
// half-size development) and through the first-stage fast preview.
#include <cstddef>
#include <cstdint>

#include "core/decode/image_data.h"
#include "core/decode/raw_decoder.h"
#include "tests/fuzz/fuzz_budget.h"

namespace {

void Touch(const vrellcore::ImageData& out) {
  if (!out.IsValid()) return;
  volatile uint8_t sink = out.pixels[static_cast<size_t>(out.height - 1) * out.stride + out.width * 4 - 1];
  (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbudget::Install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vrellcore::LibRawDecoder decoder;
  vrellcore::ImageData out;
  const vrellcore::ScaleMode mode = size % 2 ? vrellcore::ScaleMode::Fit : vrellcore::ScaleMode::Cover;
  if (decoder.DecodeMemory(data, size, 64, 48, mode, out, nullptr)) Touch(out);
  vrellcore::ImageData first;
  if (vrellcore::DecodeRawFastPreview(data, size, 64, 48, first, nullptr)) Touch(first);
  return 0;
}
