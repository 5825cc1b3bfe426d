#pragma once
// The decoded animation the engine hands to the animation player: either every frame in
// memory (resident) or a stream that decodes a few frames ahead on its own thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/decode/cancel.h"
#include "core/decode/image_data.h"

namespace vrellcore {

class IAnimProducer;

struct AnimFrame {
  ImageData image;  // the whole canvas for full frames, the frame rectangle otherwise
  uint32_t delayMs = 100;
  uint32_t x = 0;
  uint32_t y = 0;
  uint8_t blend = 0;     // BlitMode onto the canvas: 0 copy, 1 premultiplied over, 2 opaque pixels only
  uint8_t disposal = 0;  // 2: clear the frame's rectangle before the next frame is drawn
};

struct AnimKeyframe {
  uint32_t frameIndex = 0;
  ImageData canvas;  // the whole canvas as shown for that frame
};

// A streaming animation: its own decoding thread and a ring of finished canvases. Every
// operation locks inside the stream, so the UI thread may call them at any time.
class AnimStream {
 public:
  virtual ~AnimStream() = default;
  // The canvas size of every frame.
  virtual uint32_t Width() const = 0;
  virtual uint32_t Height() const = 0;
  virtual size_t FrameCount() const = 0;
  // 100 for a frame out of range.
  virtual int FrameDelayMs(size_t frame) const = 0;
  // The frame the decoder is to reach next (taken modulo the frame count).
  virtual void SetPlayhead(size_t frame) = 0;
  // Shares the frame's canvas (stride = width x 4) when the ring holds it.
  virtual bool TryGetFrame(size_t frame, ImageData& out) = 0;
  virtual bool Failed() const = 0;
  virtual void Stop() = 0;
};

struct AnimSet {
  std::vector<AnimFrame> frames;
  std::vector<AnimKeyframe> keyframes;  // ascending by frame index
  uint32_t canvasWidth = 0;
  uint32_t canvasHeight = 0;
  std::shared_ptr<AnimStream> stream;

  AnimSet() = default;
  AnimSet(AnimSet&& other) noexcept { *this = std::move(other); }
  AnimSet& operator=(AnimSet&& other) noexcept {
    frames = std::move(other.frames);
    keyframes = std::move(other.keyframes);
    canvasWidth = other.canvasWidth;
    canvasHeight = other.canvasHeight;
    stream = std::move(other.stream);
    other.frames.clear();
    other.keyframes.clear();
    return *this;
  }
  AnimSet(const AnimSet&) = delete;
  AnimSet& operator=(const AnimSet&) = delete;
  bool Empty() const { return frames.empty() && !stream; }

  // The stream form of every route: a stream over the producer (none: false) with the
  // canvas size; true when the decode is not cancelled.
  bool AttachStream(std::unique_ptr<IAnimProducer> producer, uint64_t budgetBytes, uint32_t width, uint32_t height,
                    const CancelToken* cancel);
};

}  // namespace vrellcore
