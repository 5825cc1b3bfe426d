// DecodeBcImageToBgra over 4096 x 4096 BC1 and BC7 surfaces of pseudo-random blocks (every
// BC7 mode), best of 5 runs, in megapixels per second and as a fraction of the speed of a
// memcpy of the decoded picture's bytes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/decode/bc_decode.h"

namespace {

double Ms(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
  using namespace vrellcore;
  const uint32_t w = 4096, h = 4096;
  // Both formats code 4 x 4 pixels per block, in 8 bytes for BC1 and 16 for BC7: 1024 x 1024 =
  // 1,048,576 blocks, so 8 MiB and 16 MiB of input.
  const size_t blocks = static_cast<size_t>(w / 4) * (h / 4);
  std::vector<uint8_t> bc1(blocks * 8), bc7(blocks * 16);
  uint64_t s = 0x9E3779B97F4A7C15ull;
  // A xorshift generator: the fixed start value gives the same blocks on every run. It must not be
  // zero, since zero would stay zero forever.
  auto next = [&] {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<uint8_t>(s);
  };
  for (uint8_t& b : bc1) b = next();
  for (size_t i = 0; i < bc7.size(); ++i) bc7[i] = next();
  for (size_t i = 0; i < blocks; ++i) {
    const uint32_t mode = i % 8;
    uint8_t& first = bc7[i * 16];
    // BC7 stores its mode as the count of zero bits below the lowest set bit of the first byte.
    // For mode 3 the mask clears bits 0 to 3 and bit 3 is set, so 0xB7 becomes 0xB8; the higher
    // bits stay random.
    first = static_cast<uint8_t>((first & ~((2u << mode) - 1)) | (1u << mode));
  }
  const double mp = static_cast<double>(w) * h / 1e6;
  // Both buffers are filled on construction, so their first page touches happen before the timed
  // copies.
  std::vector<uint8_t> src(static_cast<size_t>(w) * h * 4, 7), dst(src.size());
  double memBest = 1e9;
  for (int run = 0; run < 5; ++run) {
    const auto t0 = std::chrono::steady_clock::now();
    std::memcpy(dst.data(), src.data(), src.size());
    memBest = std::min(memBest, Ms(t0));
  }
  std::printf("memcpy %ux%u BGRA: %.2f ms (%.0f MP/s)\n", w, h, memBest, mp / memBest * 1000);
  struct Case {
    const char* name;
    DdsBlockKind kind;
    const uint8_t* data;
  } cases[] = {{"BC1", DdsBlockKind::Bc1, bc1.data()}, {"BC7", DdsBlockKind::Bc7, bc7.data()}};
  for (const Case& c : cases) {
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
      ImageData out;
      const auto t0 = std::chrono::steady_clock::now();
      if (!DecodeBcImageToBgra(c.kind, c.data, w, h, out, nullptr)) return 1;
      best = std::min(best, Ms(t0));
    }
    // The fraction is a speed ratio, so memcpy's time goes on top: 5 ms against 20 ms prints
    // 0.250, and higher is better.
    std::printf("%s %ux%u: %.1f ms (%.0f MP/s), %.3f x memcpy\n", c.name, w, h, best, mp / best * 1000,
                memBest / best);
  }
  return 0;
}
