// libFuzzer target over the generic decoder: any bytes through FreeImage with its format
// detected, read as TARGA (the one format without a signature) and, for "8BPS" data, as
// PSD behind the completeness check; floating-point results build their HDR plane.
#include <cstddef>
#include <cstdint>

#include "core/decode/decode_context.h"
#include "core/decode/freeimage_decoder.h"
#include "core/decode/hdr_tonemap.h"
#include "core/decode/freeimage_decoder.h"
#include "tests/fuzz/fuzz_budget.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbudget::Install();
  vrellcore::SetHdrDecode(true, 4.0f);
  // The one-time costs (FreeImage's plugin set-up, the tone-mapping tables) are paid here,
  // not by whichever input comes first.
  vrellcore::EnsureFreeImageInitialised();
  uint8_t bgr[3];
  vrellcore::ToneMapPixelToSdr(2.0f, 1.0f, 0.5f, bgr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vrellcore;
  for (int format : {kFreeImageDetect, kFreeImageTarga, kFreeImagePsd}) {
    if (format == kFreeImagePsd && (size < 4 || data[0] != '8' || data[1] != 'B')) continue;
    FreeImageDecoder d(format, format == kFreeImagePsd ? 524288000ull : 0);
    ImageData out;
    if (d.DecodeMemory(data, size, 0, 0, ScaleMode::Within, out, nullptr) && out.IsValid()) {
      volatile uint8_t sink = out.pixels[static_cast<size_t>(out.height - 1) * out.stride + out.width * 4 - 1];
      (void)sink;
    }
  }
  return 0;
}
