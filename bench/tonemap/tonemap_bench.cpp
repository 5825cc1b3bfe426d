// ToneMapCicpToSdr over a 6000 x 4000 16-bit RGBA PQ plane: best of 5 runs per thread count.
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "core/decode/hdr_tonemap.h"

int main() {
  using namespace vrellcore;
  const uint32_t w = 6000, h = 4000;
  std::vector<uint16_t> samples(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
    samples[i * 4] = uint16_t((i * 37) & 0xFFFF);
    samples[i * 4 + 1] = uint16_t((i * 11) & 0xFFFF);
    // The row number times 16 peaks at 3999 * 16 = 63984, so blue rises down the picture without
    // wrapping, while red and green wrap through the mask.
    samples[i * 4 + 2] = uint16_t((i / w) * 16);
    samples[i * 4 + 3] = 65535;
  }
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
  std::printf("hardware threads: %u\n", std::thread::hardware_concurrency());
  for (unsigned threads : {1u, 16u}) {
    SetToneMapThreadsForTesting(threads);
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
      const auto t0 = std::chrono::steady_clock::now();
      // Both strides are in bytes: four 8-bit channels out, four 16-bit channels in. A failed
      // conversion ends the benchmark with exit code 1.
      if (!ToneMapCicpToSdr(out.data(), w * 4, samples.data(), w * 8, w, h, 4, false, 16, 16, 9, "bench", nullptr))
        return 1;
      best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    // Pixels per millisecond divided by 1000 are megapixels per second: 24 million pixels in 100
    // ms print as 240.
    std::printf("ToneMapCicpToSdr %ux%u PQ BT.2020, %u thread(s): %.1f ms (%.0f MP/s)\n", w, h, threads, best,
                w * double(h) / best / 1000.0);
  }
  return 0;
}
