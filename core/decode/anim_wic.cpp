/*
 * Loads an animation through a WicAnimReader in one of two forms. LoadWicAnimation adds up what
 * all frame rectangles and keyframes would take; if that fits the budget and the canvas needs no
 * reduction, ComposeResidentDiff decodes everything at once, otherwise a stream draws frames one
 * by one from a WicAnimProducer. Both run the same cycle on a kept canvas: save what the frame
 * covers if it is to be restored, draw its opaque pixels, copy the canvas where a copy is wanted,
 * then dispose. Disposal comes last because it prepares the background of the next frame and must
 * not show in this one.
 */
#include "core/decode/anim_wic.h"

#include <cstring>
#include <new>

#include "core/base/frame_rect.h"
#include "core/base/image_budget.h"
#include "core/base/perf_log.h"
#include "core/decode/anim_reduce.h"
#include "core/decode/anim_stream.h"
#include "core/decode/image_data.h"

namespace vrellcore {

namespace {

constexpr uint64_t kMiB = 1048576ull;
constexpr uint32_t kKeyframeEvery = 64;
constexpr uint32_t kKeyframeMinFrames = 8;

// The sides are bounded before they are multiplied, so oversized values never reach the product.
bool FrameBytesAllowed(uint64_t w, uint64_t h) {
  return w >= 1 && h >= 1 && w <= kMaxImageSide && h <= kMaxImageSide && 4 * w * h <= kMaxImageBytes;
}

bool CanvasAllowed(uint64_t w, uint64_t h) { return FrameBytesAllowed(w, h); }

// An allocation failure gives an ImageData without pixels, which the caller has to test for.
ImageData CanvasCopy(const uint32_t* canvas, uint32_t w, uint32_t h) {
  ImageData d;
  const uint64_t bytes = 4ull * w * h;
  d.pixels = AllocatePixels(bytes);
  if (!d.pixels) return ImageData();
  std::memcpy(d.pixels.get(), canvas, bytes);
  d.width = d.srcWidth = w;
  d.height = d.srcHeight = h;
  d.stride = w * 4;
  d.animated = true;
  return d;
}

}  // namespace

// Limits both the count and the bytes of rectangles between two keyframes. A mark falls on the
// 64th frame since the last one, or earlier once at least 8 frames together exceed one canvas.
// Full-canvas frames are marked at indexes 7, 15, 23; frames of a sixteenth of the canvas at 16,
// since 17 of them are needed to exceed it.
uint64_t PlanWicKeyframes(const WicAnimReader& reader, uint64_t canvasBytes, std::vector<uint8_t>& marks) {
  const uint64_t n = reader.FrameCount();
  marks.assign(static_cast<size_t>(n), 0);
  uint64_t projected = canvasBytes, sinceBytes = 0;
  uint32_t sinceCount = 0;
  for (uint64_t i = 0; i < n; ++i) {
    const WicAnimFrameInfo& f = reader.Frame(i);
    const uint64_t b = 4ull * f.width * f.height;
    projected += b;
    sinceBytes += b;
    ++sinceCount;
    if (sinceCount >= kKeyframeEvery || (sinceBytes > canvasBytes && sinceCount >= kKeyframeMinFrames)) {
      marks[static_cast<size_t>(i)] = 1;
      projected += canvasBytes;
      sinceBytes = 0;
      sinceCount = 0;
    }
  }
  return projected;
}

// Keeps the frames as separate rectangles and composes them on the canvas only to take the
// keyframes. A frame that does not decode is still recorded, without pixels, so that indexes and
// delays stay in step. A failed pixel allocation or backup ends the loop, and the frames gathered
// so far count if there are at least two.
bool ComposeResidentDiff(WicAnimReader& reader, uint64_t canvasBytes, const std::vector<uint8_t>& marks, AnimSet& out,
                         const CancelToken* cancel) {
  const uint32_t cw = reader.CanvasWidth(), ch = reader.CanvasHeight();
  std::vector<uint32_t> canvas, saved;
  try {
    canvas.assign(static_cast<size_t>(canvasBytes / 4), 0);
    out.frames.reserve(static_cast<size_t>(reader.FrameCount()));
  } catch (...) {
    return false;
  }
  uint64_t diffBytes = 0;
  for (uint64_t i = 0; i < reader.FrameCount(); ++i) {
    if (IsCancelled(cancel)) break;
    const WicAnimFrameInfo& info = reader.Frame(i);
    AnimFrame rec;
    rec.delayMs = info.delayMs;
    rec.x = info.x;
    rec.y = info.y;
    rec.disposal = info.disposal;
    rec.blend = kBlitCopyOpaque;
    bool drawn = false;
    if (FrameBytesAllowed(info.width, info.height)) {
      const uint64_t bytes = 4ull * info.width * info.height;
      std::shared_ptr<uint8_t[]> px = AllocatePixels(bytes);
      if (!px) break;
      if (reader.DecodeFrame(i, px.get())) {
        rec.image.pixels = std::move(px);
        rec.image.width = rec.image.srcWidth = info.width;
        rec.image.height = rec.image.srcHeight = info.height;
        rec.image.stride = info.width * 4;
        rec.image.animated = true;
        // A frame that restores the previous picture keeps what it covers.
        if (info.disposal == 3 && !SaveFrameRect(canvas.data(), cw, ch, info.x, info.y, info.width, info.height, saved))
          break;
        BlitFrameRect(canvas.data(), cw, ch, reinterpret_cast<const uint32_t*>(rec.image.pixels.get()), info.x,
                      info.y, info.width, info.height, kBlitCopyOpaque);
        diffBytes += bytes;
        drawn = true;
      }
    }
    // Taken after the draw and before the disposal, so the keyframe holds the picture as shown for
    // this frame. If the copy fails the keyframe is left out and the load goes on.
    if (i < marks.size() && marks[static_cast<size_t>(i)]) {
      AnimKeyframe k;
      k.frameIndex = static_cast<uint32_t>(i);
      k.canvas = CanvasCopy(canvas.data(), cw, ch);
      if (k.canvas.pixels) out.keyframes.push_back(std::move(k));
    }
    // Only a drawn frame is disposed of: for one that was not, saved could still hold the
    // rectangle of an earlier frame.
    if (drawn && info.disposal == 2) ClearFrameRect(canvas.data(), cw, ch, info.x, info.y, info.width, info.height);
    if (drawn && info.disposal == 3) RestoreFrameRect(canvas.data(), cw, ch, info.x, info.y, info.width, info.height, saved);
    out.frames.push_back(std::move(rec));
  }
  out.canvasWidth = cw;
  out.canvasHeight = ch;
  std::vector<uint32_t>().swap(canvas);
  perf::Log("decode", "anim resident-diff frames=%zu diffMB=%.1f kf=%zu canvas=%ux%u", out.frames.size(),
            static_cast<double>(diffBytes) / kMiB, out.keyframes.size(), cw, ch);
  return out.frames.size() >= 2 && !IsCancelled(cancel);
}

// A factor of 0 counts as 1. The source size is set only when the canvas is reduced; left at 0, it
// tells the stream that both sizes are the same.
WicAnimProducer::WicAnimProducer(std::unique_ptr<WicAnimReader> reader, uint32_t factor)
    : reader_(std::move(reader)), k_(factor < 1 ? 1 : factor) {
  canvasWidth = ReducedSide(reader_->CanvasWidth(), k_);
  canvasHeight = ReducedSide(reader_->CanvasHeight(), k_);
  if (k_ > 1) {
    sourceWidth = reader_->CanvasWidth();
    sourceHeight = reader_->CanvasHeight();
  }
  // AnimStreamCanvasesFit counts these beside the ring. LoadWicAnimation passes the same 2 to its
  // own check, so the two numbers must change together.
  canvasesKept = 2;
  delays.reserve(static_cast<size_t>(reader_->FrameCount()));
  for (uint64_t i = 0; i < reader_->FrameCount(); ++i) delays.push_back(reader_->Frame(i).delayMs);
}

// Has to succeed before the first NextFrame; with an empty canvas NextFrame, SaveCanvas and
// RestoreCanvas all return false.
bool WicAnimProducer::AllocateCanvas() {
  try {
    canvas_.assign(static_cast<size_t>(canvasWidth) * canvasHeight, 0);
  } catch (...) {
    return false;
  }
  return true;
}

// Writes the picture of the frame at position_ to dst and steps on. A frame that does not decode
// still counts and repeats the canvas as it stands, so the delays keep matching. False leaves
// position_ where it was.
bool WicAnimProducer::NextFrame(uint8_t* dst) {
  if (position_ >= delays.size() || !dst || canvas_.empty()) return false;
  if (k_ > 1) return NextReduced(dst);
  const WicAnimFrameInfo& f = reader_->Frame(position_);
  bool drawn = false;
  if (f.width != 0 && f.height != 0) {
    try {
      scratch_.resize(static_cast<size_t>(f.width) * f.height);
    } catch (...) {
      return false;
    }
    if (reader_->DecodeFrame(position_, reinterpret_cast<uint8_t*>(scratch_.data()))) {
      // Saved before the blit, since the backup must show the canvas without this frame.
      if (f.disposal == 3 && !SaveFrameRect(canvas_.data(), canvasWidth, canvasHeight, f.x, f.y, f.width, f.height,
                                            saved_))
        return false;
      BlitFrameRect(canvas_.data(), canvasWidth, canvasHeight, scratch_.data(), f.x, f.y, f.width, f.height,
                    kBlitCopyOpaque);
      drawn = true;
    }
  }
  std::memcpy(dst, canvas_.data(), canvas_.size() * 4);
  if (drawn && f.disposal == 2) ClearFrameRect(canvas_.data(), canvasWidth, canvasHeight, f.x, f.y, f.width, f.height);
  if (drawn && f.disposal == 3)
    RestoreFrameRect(canvas_.data(), canvasWidth, canvasHeight, f.x, f.y, f.width, f.height, saved_);
  ++position_;
  return true;
}

// The frame decoded at its own size (a rectangle larger than the image budget counts as one
// that does not decode) and scaled onto its blocks of the reduced canvas.
bool WicAnimProducer::NextReduced(uint8_t* dst) {
  const WicAnimFrameInfo& f = reader_->Frame(position_);
  // Covers whole blocks: with k = 4 a frame at x = 6, 5 wide, spans pixels 6 to 10 and so blocks 1
  // and 2, giving x = 1 and w = 2.
  const ReducedRect r = ReduceFrameRect(f.x, f.y, f.width, f.height, k_);
  bool drawn = false;
  if (f.width != 0 && f.height != 0 && 4ull * f.width * f.height <= ImageMemoryBudget()) {
    try {
      scratch_.resize(static_cast<size_t>(f.width) * f.height);
    } catch (...) {
      return false;
    }
    if (reader_->DecodeFrame(position_, reinterpret_cast<uint8_t*>(scratch_.data()))) {
      if (!scaler_.Start(f.width, f.height, r.w, r.h)) return false;
      for (uint32_t y = 0; y < f.height; ++y) scaler_.AddRow(scratch_.data() + static_cast<size_t>(y) * f.width);
      if (f.disposal == 3 &&
          !SaveFrameRect(canvas_.data(), canvasWidth, canvasHeight, r.x, r.y, r.w, r.h, saved_))
        return false;
      BlitFrameRect(canvas_.data(), canvasWidth, canvasHeight, scaler_.Pixels(), r.x, r.y, r.w, r.h, kBlitCopyOpaque);
      drawn = true;
    }
  }
  std::memcpy(dst, canvas_.data(), canvas_.size() * 4);
  // Disposal uses the same block rectangle as the draw; one computed otherwise could leave parts
  // of the frame at its edges.
  if (drawn && f.disposal == 2) ClearFrameRect(canvas_.data(), canvasWidth, canvasHeight, r.x, r.y, r.w, r.h);
  if (drawn && f.disposal == 3) RestoreFrameRect(canvas_.data(), canvasWidth, canvasHeight, r.x, r.y, r.w, r.h, saved_);
  ++position_;
  return true;
}

// The reader is given the frame index with each call, so only the canvas and the position go back.
bool WicAnimProducer::Rewind() {
  std::fill(canvas_.begin(), canvas_.end(), 0u);
  position_ = 0;
  return true;
}

bool WicAnimProducer::SaveCanvas(uint8_t* dst) {
  if (!dst || canvas_.empty()) return false;
  std::memcpy(dst, canvas_.data(), canvas_.size() * 4);
  return true;
}

// The canvas must be one that SaveCanvas wrote when Position() was index: it already has the
// disposal of the frame before applied. An index equal to the frame count is accepted, and
// NextFrame then returns false.
bool WicAnimProducer::RestoreCanvas(uint64_t index, const uint8_t* src) {
  if (!src || index > delays.size() || canvas_.empty()) return false;
  std::memcpy(canvas_.data(), src, canvas_.size() * 4);
  position_ = index;
  return true;
}

std::unique_ptr<WicAnimProducer> MakeWicAnimProducer(std::unique_ptr<WicAnimReader> reader, uint32_t factor) {
  if (!reader) return nullptr;
  try {
    return std::make_unique<WicAnimProducer>(std::move(reader), factor);
  } catch (...) {
    return nullptr;
  }
}

bool LoadWicAnimation(const AnimBytes& bytes, uint64_t size, bool gif, uint64_t budgetBytes, AnimSet& out,
                      const CancelToken* cancel, const char** mode) {
  std::unique_ptr<WicAnimReader> reader = OpenWicAnimReader(bytes, size, gif, cancel);
  if (!reader) return false;
  const uint32_t cw = reader->CanvasWidth(), ch = reader->CanvasHeight();
  if (!CanvasAllowed(cw, ch)) return false;
  const uint64_t canvasBytes = 4ull * cw * ch;
  std::vector<uint8_t> marks;
  // Twenty full frames on a 1000 x 500 canvas (2,000,000 bytes) get marks at 7 and 15, so 1 + 20 +
  // 2 canvases, 46,000,000 bytes, are held against the budget.
  const uint64_t projected = PlanWicKeyframes(*reader, canvasBytes, marks);
  // A canvas larger than the box always streams: the resident form composes at full size.
  if (projected <= budgetBytes && StreamReduction(cw, ch) < 2) {
    if (mode) *mode = "resident";
    const bool ok = ComposeResidentDiff(*reader, canvasBytes, marks, out, cancel);
    reader.reset();
    return ok;
  }
  if (mode) *mode = "stream";
  perf::Log("decode", "anim gif projectedMB=%.1f > budgetMB=%llu — 스트리밍 폴백", static_cast<double>(projected) / kMiB,
            static_cast<unsigned long long>(budgetBytes / kMiB));
  // Composed at the size shown; a canvas the stream could not keep beside its ring is
  // refused before it is allocated.
  const uint32_t k = StreamReduction(cw, ch);
  const uint32_t rw = ReducedSide(cw, k), rh = ReducedSide(ch, k);
  // Same arguments as in the stream's constructor, so the ring checked here is the ring the stream
  // will use.
  const AnimStreamSizing sizing = SizeAnimStream(reader->FrameCount(), 4ull * rw * rh, budgetBytes, true);
  if (!AnimStreamFitsBudget(rw, rh, sizing.ring, 2)) return false;
  std::unique_ptr<WicAnimProducer> producer = MakeWicAnimProducer(std::move(reader), k);
  // A producer without a canvas is dropped, and AttachStream returns false for the null.
  if (producer && !producer->AllocateCanvas()) producer.reset();
  return out.AttachStream(std::move(producer), budgetBytes, cw, ch, cancel);
}

}  // namespace vrellcore
