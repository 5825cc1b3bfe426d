// libFuzzer target over the GIF animation: the indexed giflib reader straight (every
// frame of a bounded size decoded on demand), then the GIF route resident and the
// streaming producer over every frame, on a machine of the fuzzer's memory limit.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/decode/anim_wic.h"
#include "platform/imaging/gif_anim.h"
#include "tests/fuzz/fuzz_budget.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbudget::Install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr uint64_t kPixelsMax = 1u << 22;
  auto gif = plat::imaging::GifAnimation::Open(data, size, 4096);
  if (!gif) return 0;
  std::vector<uint8_t> rect;
  for (size_t i = 0; i < gif->FrameCount(); ++i) {
    const auto& f = gif->Frame(i);
    if (static_cast<uint64_t>(f.width) * f.height > kPixelsMax) continue;
    rect.resize(static_cast<size_t>(f.width) * f.height * 4);
    gif->DecodeFrame(i, rect.data());
  }
  std::shared_ptr<uint8_t[]> bytes(new uint8_t[size]);
  std::memcpy(bytes.get(), data, size);
  vrellcore::AnimSet set;
  vrellcore::LoadWicAnimation(bytes, size, true, 32ull << 20, set, nullptr, nullptr);
  auto reader = vrellcore::OpenWicAnimReader(bytes, size, true, nullptr);
  if (!reader || static_cast<uint64_t>(reader->CanvasWidth()) * reader->CanvasHeight() > kPixelsMax) return 0;
  auto producer = vrellcore::MakeWicAnimProducer(std::move(reader));
  if (!producer || !producer->AllocateCanvas()) return 0;
  std::vector<uint8_t> canvas(static_cast<size_t>(producer->canvasWidth) * producer->canvasHeight * 4);
  while (producer->NextFrame(canvas.data())) {
  }
  return 0;
}
