// libFuzzer target over animated PNG: the chunk reader and probe, the resident decode of
// bounded animations, and the producer over its frames with a snapshot restored, on a
// machine of the fuzzer's memory limit.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/decode/apng_anim.h"
#include "tests/fuzz/fuzz_budget.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbudget::Install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr uint64_t kBytesMax = 64ull << 20;
  uint32_t w = 0, h = 0;
  uint64_t n = 0;
  if (!vrellcore::ProbeApng(data, size, w, h, n)) return 0;
  std::shared_ptr<uint8_t[]> bytes(new uint8_t[size]);
  std::memcpy(bytes.get(), data, size);
  const uint64_t canvasBytes = 4ull * w * h;
  if (n >= 2 && n * canvasBytes <= kBytesMax) {
    vrellcore::AnimSet set;
    vrellcore::DecodeApngResident(bytes.get(), size, set, nullptr);
  }
  if (canvasBytes > kBytesMax) return 0;
  auto producer = vrellcore::MakeApngAnimProducer(bytes, size);
  if (!producer) return 0;
  std::vector<uint8_t> canvas(canvasBytes), saved(canvasBytes);
  bool haveSaved = false;
  while (producer->NextFrame(canvas.data()))
    if (!haveSaved) haveSaved = producer->SaveCanvas(saved.data());
  if (haveSaved && producer->RestoreCanvas(1, saved.data())) producer->NextFrame(canvas.data());
  return 0;
}
