// libFuzzer target over ugoira files: the archive opening and frame list (animation.json
// parsing or the name order), the still first frame, the resident route within a bounded
// budget, and the producer over every frame, on a machine of the fuzzer's memory limit.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/ugoira/ugoira.h"
#include "core/ugoira/ugoira_archive.h"
#include "core/ugoira/ugoira_producer.h"
#include "tests/fuzz/fuzz_budget.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbudget::Install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::shared_ptr<uint8_t[]> bytes(new uint8_t[size]);
  std::memcpy(bytes.get(), data, size);
  vrellcore::ImageData still;
  vrellcore::DecodeUgoiraFirstFrame(bytes.get(), size, 0, 0, vrellcore::ScaleMode::Cover, still, nullptr);
  still = vrellcore::ImageData();
  vrellcore::DecodeUgoiraFirstFrame(bytes.get(), size, 64, 64, vrellcore::ScaleMode::Within, still, nullptr);
  still = vrellcore::ImageData();
  // Resident up to 64 MiB of frames; beyond it the route attaches a stream, which the
  // producer below stands for without its thread.
  {
    vrellcore::AnimSet set;
    const char* mode = nullptr;
    if (vrellcore::LoadUgoiraAnimation(bytes, size, 64ull << 20, set, nullptr, &mode) && set.stream)
      set.stream->Stop();
  }
  auto archive = std::make_unique<vrellcore::UgoiraArchive>();
  if (!archive->Open(bytes.get(), size, bytes) || archive->FrameCount() == 0) return 0;
  vrellcore::ImageData first;
  if (!archive->DecodeFrame(0, first, nullptr) || !first.pixels || 4ull * first.width * first.height > (64ull << 20))
    return 0;
  vrellcore::UgoiraProducer producer(std::move(archive));
  producer.canvasWidth = first.width;
  producer.canvasHeight = first.height;
  std::vector<uint8_t> canvas(4ull * first.width * first.height);
  first = vrellcore::ImageData();
  while (producer.NextFrame(canvas.data())) {
  }
  if (producer.Seek(1)) producer.NextFrame(canvas.data());
  return 0;
}
