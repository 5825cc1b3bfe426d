// libFuzzer target: any bytes as a thumbnail cache file, checked against the key check the
// file itself carries (so the header passes and the JPEG, sizes and alpha stream are reached).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tests/fuzz/fuzz_budget.h"
#include "viewer/engine/thumb_disk_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool installed = (fuzzbudget::Install(), true);
  (void)installed;
  uint64_t hi = 0;
  if (size >= 16) std::memcpy(&hi, data + 8, 8);
  vrellcore::ImageData out;
  int legacy = -1;
  if (engine::DecodeThumbFile(data, size, 1, hi, size & 1, out, &legacy)) {
    // A thumbnail read back is 1..2048 a side with every pixel in its buffer.
    if (!out.IsValid() || out.width > 2048 || out.height > 2048 || legacy < 0 || legacy > 3) std::abort();
    volatile uint8_t last = out.pixels[static_cast<size_t>(out.height - 1) * out.stride + out.width * 4 - 1];
    (void)last;
  }
  return 0;
}
