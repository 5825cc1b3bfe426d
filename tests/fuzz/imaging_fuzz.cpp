// libFuzzer target over the imaging component: any bytes through its codecs, frame 0
// reduced by the streaming scaler (both interpolations) and converted to premultiplied
// BGRA, and the full-size conversion of small frames. The codecs keep to the image
// budget of a machine the size of the fuzzer's memory limit, as the decode entry passes it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/imaging/imaging.h"
#include "tests/fuzz/fuzz_budget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace img = plat::imaging;
  static img::Factory* factory = img::CreateFactory();
  static const img::DecodeLimits limits = [] {
    img::DecodeLimits l;
    l.memoryBytes = vrellcore::ImageBudgetFromAvailable(true, fuzzbudget::kFuzzAvailableBytes);
    return l;
  }();
  auto decoder = factory->CreateDecoderFromMemory(data, size, limits);
  if (!decoder) return 0;
  auto frame = decoder->GetFrame(0);
  if (!frame) return 0;
  const uint64_t w = frame->Width(), h = frame->Height();
  if (w * h <= 1u << 20) {
    std::vector<uint8_t> full(w * h * 4);
    img::ConvertToPbgra(*frame, full.data(), w * 4);
  }
  for (img::Interpolation mode : {img::Interpolation::Fant, img::Interpolation::Linear}) {
    auto scaler = factory->CreateScaler(*frame, 13, 7, mode);
    if (!scaler) continue;
    std::vector<uint8_t> out(13 * 7 * 16);
    img::ConvertToPbgra(*scaler, out.data(), 13 * 4);
  }
  return 0;
}
