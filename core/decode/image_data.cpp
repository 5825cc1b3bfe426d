/*
 * Provides what format decoders share: pixel buffers, a freshly filled picture record and a
 * default path from a file to DecodeMemory. Buffers of 4 MiB and more get huge-page alignment and
 * advice, smaller ones come from plain new. In both cases the shared_ptr carries the matching way
 * to free them.
 */
#include "core/decode/image_data.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "core/decode/source.h"

namespace vrellcore {

namespace {
constexpr uint64_t kHugePage = 2ull << 20;
constexpr uint64_t kHugeFrom = 4ull << 20;
}  // namespace

std::shared_ptr<uint8_t[]> AllocatePixels(uint64_t bytes) {
  if (bytes == 0 || bytes > kMaxImageBytes) return nullptr;
  try {
    if (bytes >= kHugeFrom) {
      // aligned_alloc wants a size that is a multiple of the alignment, so 5,000,000 bytes become
      // 6,291,456, three pages of 2 MiB.
      const uint64_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
      void* p = std::aligned_alloc(static_cast<size_t>(kHugePage), static_cast<size_t>(rounded));
      if (!p) return nullptr;
      madvise(p, static_cast<size_t>(rounded), MADV_HUGEPAGE);
      // Should the control block fail to allocate, shared_ptr frees p through the deleter.
      return std::shared_ptr<uint8_t[]>(static_cast<uint8_t*>(p), [](uint8_t* q) { std::free(q); });
    }
    uint8_t* p = new (std::nothrow) uint8_t[static_cast<size_t>(bytes)];
    if (!p) return nullptr;
    return std::shared_ptr<uint8_t[]>(p);
  } catch (...) {
    return nullptr;
  }
}

void AdviseHugePages(void* p, uint64_t bytes) {
  if (!p || bytes < kHugeFrom) return;
  // Start rounds up and end rounds down, so memory beside the buffer is never advised: 5 MiB
  // starting 1 MiB past a boundary yields the 4 MiB in between.
  const uint64_t begin = (reinterpret_cast<uint64_t>(p) + kHugePage - 1) & ~(kHugePage - 1);
  const uint64_t end = (reinterpret_cast<uint64_t>(p) + bytes) & ~(kHugePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), static_cast<size_t>(end - begin), MADV_HUGEPAGE);
}

void TakeDecodedPicture(ImageData& out, std::shared_ptr<uint8_t[]> pixels, uint32_t w, uint32_t h, uint32_t srcW,
                        uint32_t srcH) {
  // Resetting first drops an HDR plane or prescaled copy from an earlier decode. The pixels
  // parameter holds its own reference, so it survives even when it came from out.
  out = ImageData{};
  out.pixels = std::move(pixels);
  out.width = w;
  out.height = h;
  out.stride = w * 4;
  out.srcWidth = srcW;
  out.srcHeight = srcH;
  out.orientation = 1;
  out.animated = false;
}

bool IDecoder::DecodeFile(const std::wstring& path, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                          const CancelToken* cancel) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes, nullptr, nullptr)) return false;
  return DecodeMemory(bytes.data(), bytes.size(), maxW, maxH, mode, out, cancel);
}

}  // namespace vrellcore
