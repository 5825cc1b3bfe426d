/*
 * An ugoira is decoded here either as a still of its first frame or as a whole animation. Both
 * routes open an UgoiraArchive and take its frame list as the play order. For an animation, frame
 * 0 fixes the canvas size, and the byte budget then decides between a stream that decodes through
 * UgoiraProducer and a list of resident full-canvas frames. RegisterUgoiraReader has to run before
 * the decoding core can reach either route.
 */
#include "core/ugoira/ugoira.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/base/perf_log.h"
#include "core/decode/ugoira_reader.h"
#include "core/ugoira/ugoira_archive.h"
#include "core/ugoira/ugoira_producer.h"

namespace vrellcore {

namespace {

constexpr size_t kMinFrames = 2;
constexpr size_t kMaxFrames = 4096;

bool HasPicture(const ImageData& d) { return d.pixels && d.width != 0 && d.height != 0; }

// One block for every resident canvas, in transparent huge pages: frames below the size
// from which pictures get huge pages of their own are then touched once through a few
// large pages instead of faulting in each decoder's fresh buffer page by page, while each
// decode's own buffer is freed and reused by the next. Null when the block cannot be had
// (the frames then keep buffers of their own).
constexpr uint64_t kBlockBelowCanvasBytes = 4ull << 20;

// The size is rounded up to whole 2 MB pages, as aligned_alloc wants a multiple of the alignment:
// 5 MB becomes 6 MB. A sum that wraps comes out smaller than bytes and is refused. The madvise
// result is ignored because the block works without huge pages too.
std::shared_ptr<uint8_t[]> AllocateCanvasBlock(uint64_t bytes) {
  constexpr uint64_t kHugePage = 2ull << 20;
  const uint64_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
  if (bytes == 0 || rounded < bytes || rounded > SIZE_MAX) return nullptr;
  void* p = std::aligned_alloc(static_cast<size_t>(kHugePage), static_cast<size_t>(rounded));
  if (!p) return nullptr;
  madvise(p, static_cast<size_t>(rounded), MADV_HUGEPAGE);
  return std::shared_ptr<uint8_t[]>(static_cast<uint8_t*>(p), [](uint8_t* q) { std::free(q); });
}

}  // namespace

bool DecodeUgoiraFirstFrame(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ScaleMode mode,
                            ImageData& out, const CancelToken* cancel) {
  auto ugoira = std::make_unique<UgoiraArchive>();
  // Open can succeed with an empty frame list, hence the second test. No share is passed, so the
  // caller's bytes must last through this call.
  if (!ugoira->Open(data, size, nullptr) || ugoira->FrameCount() == 0) return false;
  if (!ugoira->DecodeFrameWithin(0, maxW, maxH, mode, out, cancel) || !HasPicture(out)) return false;
  out.animated = ugoira->FrameCount() >= 2;
  perf::Log("decode", "ugoira first-frame %ux%u frames=%zu", out.width, out.height, ugoira->FrameCount());
  return true;
}

bool LoadUgoiraAnimation(const AnimBytes& bytes, uint64_t size, uint64_t budgetBytes, AnimSet& out,
                         const CancelToken* cancel, const char** mode) {
  if (!bytes) return false;
  auto ugoira = std::make_unique<UgoiraArchive>();
  // The result can be ignored: a failed Open leaves the list empty, and the count test below
  // rejects it.
  ugoira->Open(bytes.get(), size, bytes);
  const size_t count = ugoira->FrameCount();
  if (count < kMinFrames || count > kMaxFrames) return false;

  ImageData first;
  if (!ugoira->DecodeFrame(0, first, cancel) || !first.pixels) return false;
  if (!ImageSizeAllowed(first.width, first.height)) return false;
  const uint32_t w = first.width, h = first.height;
  const uint64_t canvasBytes = 4ull * w * h;
  out.canvasWidth = w;
  out.canvasHeight = h;

  // 150 frames of 1920 x 1080 need 1,244,160,000 bytes, so a budget of 1 GiB streams them.
  if (budgetBytes < count * canvasBytes) {
    if (mode) *mode = "stream";
    std::vector<uint32_t> delays;
    delays.reserve(count);
    // Delays are copied out before the archive moves into the producer.
    for (const UgoiraFrameEntry& e : ugoira->frames) delays.push_back(e.delayMs);
    auto producer = std::make_unique<UgoiraProducer>(std::move(ugoira));
    producer->canvasWidth = w;
    producer->canvasHeight = h;
    producer->delays = std::move(delays);
    return out.AttachStream(std::move(producer), budgetBytes, w, h, cancel);
  }

  if (mode) *mode = "resident";
  try {
    out.frames.reserve(count);
  } catch (...) {
    return false;
  }
  const std::shared_ptr<uint8_t[]> block =
      canvasBytes < kBlockBelowCanvasBytes ? AllocateCanvasBlock(count * canvasBytes) : nullptr;
  for (size_t i = 0; i < count; ++i) {
    if (IsCancelled(cancel)) return false;
    ImageData image;
    if (i == 0) {
      image = std::move(first);
    } else if (!ugoira->DecodeFrame(i, image, cancel)) {
      // A frame that fails to decode ends the animation there; the frames before it are kept.
      break;
    }
    if (!HasPicture(image)) break;
    // A differing stride also goes this way, since resident frames are tightly packed.
    if (image.width != w || image.height != h || image.stride != 4 * w) {
      std::shared_ptr<uint8_t[]> canvas =
          block ? std::shared_ptr<uint8_t[]>(block, block.get() + i * canvasBytes) : AllocatePixels(canvasBytes);
      if (!canvas) return false;
      PlaceFrameOnCanvas(image, canvas.get(), w, h);
      ImageData placed;
      placed.pixels = std::move(canvas);
      placed.width = w;
      placed.height = h;
      placed.stride = 4 * w;
      image = std::move(placed);
    } else if (block) {
      uint8_t* canvas = block.get() + i * canvasBytes;
      std::memcpy(canvas, image.pixels.get(), canvasBytes);
      // Shares ownership of the whole block while pointing at this frame's slot, so the block
      // lives until its last frame is released. The decoder's own buffer is let go here.
      image.pixels = std::shared_ptr<uint8_t[]>(block, canvas);
    }
    image.srcWidth = w;
    image.srcHeight = h;
    image.animated = true;
    AnimFrame f;
    f.image = std::move(image);
    f.delayMs = ugoira->frames[i].delayMs;
    out.frames.push_back(std::move(f));
  }
  ugoira.reset();
  // A cancelled decode also leaves the loop through break, so the token is checked again lest a
  // cut-off list pass for a complete one.
  return out.frames.size() >= kMinFrames && !IsCancelled(cancel);
}

void RegisterUgoiraReader() { InstallUgoiraReader(&DecodeUgoiraFirstFrame, &LoadUgoiraAnimation); }

}  // namespace vrellcore
