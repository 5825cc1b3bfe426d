// libFuzzer target over AVIF sequences: the route's probe and resident decode of bounded
// sequences, and the producer over its frames, a seek and a rewind, on a machine of the
// fuzzer's memory limit.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/decode/avif_anim.h"
#include "tests/fuzz/fuzz_budget.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbudget::Install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::shared_ptr<uint8_t[]> bytes(new uint8_t[size]);
  std::memcpy(bytes.get(), data, size);
  vrellcore::AnimSet set;
  const char* mode = nullptr;
  if (vrellcore::LoadAvifAnimation(bytes, size, 64ull << 20, set, nullptr, &mode) && set.stream) set.stream->Stop();
  set = vrellcore::AnimSet();
  auto producer = vrellcore::MakeAvifAnimProducer(bytes, size);
  if (!producer || 4ull * producer->canvasWidth * producer->canvasHeight > (64ull << 20)) return 0;
  std::vector<uint8_t> canvas(4ull * producer->canvasWidth * producer->canvasHeight);
  while (producer->NextFrame(canvas.data())) {
  }
  if (producer->Seek(producer->delays.size() - 1)) producer->NextFrame(canvas.data());
  if (producer->Rewind()) producer->NextFrame(canvas.data());
  return 0;
}
