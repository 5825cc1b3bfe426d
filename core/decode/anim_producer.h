#pragma once
// The source of a streamed animation: composes one frame after the other into a buffer of
// the canvas size (premultiplied BGRA, rows 4 x canvasWidth bytes; a canvas larger than the
// box the animation is shown in may be composed reduced) that the caller supplies, returns to frame 0, and depending on the format jumps to a frame or saves and
// restores its canvas. One thread at a time uses a producer.
#include <cstdint>
#include <vector>

namespace vrellcore {

class IAnimProducer {
 public:
  virtual ~IAnimProducer() = default;
  // Writes the frame at the position and advances by one; false (position unchanged) at
  // the end, for a null destination or when the frame cannot be produced.
  virtual bool NextFrame(uint8_t* dst) = 0;
  // The frame the next NextFrame produces.
  virtual uint64_t Position() const = 0;
  // Back to frame 0, with a clear canvas where the producer keeps one.
  virtual bool Rewind() = 0;
  virtual bool Seek(uint64_t) { return false; }
  virtual bool CanSnapshot() const { return false; }
  // A canvas saved right after frame k was produced continues at k + 1 when restored.
  virtual bool SaveCanvas(uint8_t*) { return false; }
  virtual bool RestoreCanvas(uint64_t, const uint8_t*) { return false; }

  uint32_t canvasWidth = 0;
  uint32_t canvasHeight = 0;
  // The canvas the file declares when the producer composes it reduced (0: the canvas size).
  uint32_t sourceWidth = 0;
  uint32_t sourceHeight = 0;
  // Buffers of the canvas size the producer keeps besides the caller's (its canvas, the
  // rectangle kept for a restoring disposal, a decoder's own canvases).
  uint32_t canvasesKept = 1;
  std::vector<uint32_t> delays;  // one per frame, each at least 11 ms
};

}  // namespace vrellcore
