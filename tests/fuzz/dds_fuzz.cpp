// libFuzzer target: any bytes as a DDS texture, through the decoder and its bit-mask
// fallback, then the HDR side plane, when one was made, tone-mapped to 8-bit.
#include <cstddef>
#include <cstdint>

#include "core/decode/dds_decoder.h"
#include "core/decode/decode_context.h"
#include "tests/fuzz/fuzz_budget.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbudget::Install();
  vrellcore::SetHdrDecode(true, 4.0f);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vrellcore::ImageData out;
  vrellcore::DdsDecoder dds;
  bool ok = dds.DecodeMemory(data, size, 0, 0, vrellcore::ScaleMode::Within, out, nullptr);
  if (!ok) ok = vrellcore::DdsDecoder::DecodeBitMaskPixels(data, size, out, nullptr);
  if (ok && out.IsValid()) {
    volatile uint8_t sink = out.pixels[static_cast<size_t>(out.height - 1) * out.stride + out.width * 4 - 1];
    (void)sink;
  }
  if (out.hdr) {
    vrellcore::ImageData mapped;
    out.ToneMapHdrPlane(mapped);
  }
  return 0;
}
