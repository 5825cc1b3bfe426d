// libFuzzer target over the TGA route of the generic decoder: the bytes as given, and again
// with the header bent into a TGA of a known type, depth and a small size, so that the
// run-length packets and the rewrite FreeImage reads are what varies. A rewrite must hold
// exactly the picture's pixels.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/decode/freeimage_decoder.h"
#include "core/decode/tga_rewrite.h"
#include "tests/fuzz/fuzz_budget.h"

namespace {

void Decode(const uint8_t* data, size_t size) {
  vrellcore::FreeImageDecoder d(vrellcore::kFreeImageTarga, 0);
  vrellcore::ImageData out;
  if (d.DecodeMemory(data, size, 0, 0, vrellcore::ScaleMode::Within, out, nullptr) && out.IsValid()) {
    volatile uint8_t sink = out.pixels[static_cast<size_t>(out.height - 1) * out.stride + out.width * 4 - 1];
    (void)sink;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbudget::Install();
  vrellcore::EnsureFreeImageInitialised();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Decode(data, size);
  if (size < 18) return 0;
  std::vector<uint8_t> b(data, data + size);
  static const uint8_t kTypes[] = {1, 2, 3, 9, 10, 11};
  static const uint8_t kDepths[] = {8, 15, 16, 24, 32};
  b[1] &= 1;
  b[2] = kTypes[b[2] % 6];
  b[6] &= 1;  // a colour map of at most 511 entries
  b[7] = kDepths[b[7] % 5];
  b[13] &= 3, b[15] &= 3;  // at most 1023 pixels a side
  b[16] = kDepths[b[16] % 5];
  Decode(b.data(), b.size());

  std::vector<uint8_t> rewritten;
  if (vrellcore::RewriteTgaForFreeImage(b.data(), b.size(), rewritten) && !rewritten.empty()) {
    const uint64_t w = b[12] | (b[13] << 8), h = b[14] | (b[15] << 8);
    const uint64_t map = rewritten[1] ? uint64_t(rewritten[5] | (rewritten[6] << 8)) * ((rewritten[7] + 7) / 8) : 0;
    if (rewritten.size() != 18 + map + w * h * vrellcore::TgaLibraryBytesPerPixel(b[2], b[16])) __builtin_trap();
  }
  return 0;
}
