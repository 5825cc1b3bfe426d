// libFuzzer target over the PSD merged-image reader that reduces while it reads: the bytes as
// given at factors 1 and 3 and for a thumbnail box, and again with the header bent into a
// small run-length or raw RGB, greyscale or CMYK picture, so that the row-length table and
// the runs are what varies. A decoded picture must be the reduced size of the canvas.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/decode/psd_composite.h"
#include "tests/fuzz/fuzz_budget.h"

namespace {

void Decode(const uint8_t* data, size_t size, uint32_t factor) {
  vrellcore::PsdMemoryInput in(data, size);
  vrellcore::ImageData out;
  const vrellcore::PsdOutcome o = vrellcore::DecodePsdComposite(in, factor, out, nullptr);
  if (o.result != vrellcore::PsdResult::Decoded) return;
  if (!out.IsValid() || out.width != (out.srcWidth + factor - 1) / factor ||
      out.height != (out.srcHeight + factor - 1) / factor)
    __builtin_trap();
  volatile uint8_t sink = out.pixels[static_cast<size_t>(out.height - 1) * out.stride + out.width * 4 - 1];
  (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbudget::Install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Decode(data, size, 1);
  Decode(data, size, 3);
  {
    vrellcore::PsdMemoryInput in(data, size);
    vrellcore::ImageData out;
    vrellcore::DecodePsdForBox(in, 64, 64, true, out, nullptr);
  }
  if (size < 26) return 0;
  std::vector<uint8_t> b(data, data + size);
  static const uint8_t kModes[] = {1, 3, 4};
  b[0] = '8', b[1] = 'B', b[2] = 'P', b[3] = 'S';
  b[4] = 0, b[5] = 1 + (b[5] & 1);
  b[12] = 0, b[13] = 1 + (b[13] % 6);  // 1..6 channels
  b[14] = b[15] = b[16] = 0;            // at most 255 rows
  b[18] = b[19] = b[20] = 0;            // at most 255 columns
  b[22] = 0, b[23] = (b[23] & 1) ? 16 : 8;
  b[24] = 0, b[25] = kModes[b[25] % 3];
  Decode(b.data(), b.size(), 1);
  Decode(b.data(), b.size(), 2);
  return 0;
}
