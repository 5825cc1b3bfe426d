#pragma once
// What the GIF route needs of an animated file through the imaging component: the canvas
// size, each frame's rectangle, delay and disposal (read once, when opened), and each
// frame's pixels on request. Two query profiles: GIF and APNG.
#include <cstdint>
#include <memory>

#include "core/decode/anim_decode.h"
#include "core/decode/cancel.h"

namespace vrellcore {

struct WicAnimFrameInfo {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;  // 0 (with height): a frame that is not decoded
  uint32_t height = 0;
  uint32_t delayMs = 100;
  uint8_t disposal = 0;  // 0..3 in the GIF sense: 2 clears, 3 restores the previous picture
};

// Which values a container holds and how they read. The names say where the values come
// from in the container's own terms.
struct WicAnimQueryProfile {
  const char* canvasWidth;   // null: the canvas is frame 0's size
  const char* canvasHeight;
  const char* delay;
  const char* left;
  const char* top;
  const char* disposal;
  uint32_t delayMultiplier;  // to milliseconds
  bool readDisposal;
  bool apngDisposal;  // disposal values in APNG terms (1 clears, 2 restores)
};

extern const WicAnimQueryProfile kWicAnimGifProfile;
extern const WicAnimQueryProfile kWicAnimApngProfile;

// A stored disposal value in the GIF sense: values of 4 or more become 0; APNG's 1
// (background) becomes 2 and its 2 (previous) becomes 3.
uint8_t WicAnimDisposal(const WicAnimQueryProfile& profile, uint32_t value);

class WicAnimReader {
 public:
  virtual ~WicAnimReader() = default;
  virtual uint32_t CanvasWidth() const = 0;
  virtual uint32_t CanvasHeight() const = 0;
  virtual uint64_t FrameCount() const = 0;
  // index < FrameCount().
  virtual const WicAnimFrameInfo& Frame(uint64_t index) const = 0;
  // The frame rectangle as premultiplied BGRA, width x height, rows 4 x width bytes.
  virtual bool DecodeFrame(uint64_t index, uint8_t* dst) = 0;
};

// Null when the bytes hold fewer than 2 or more than 4096 frames, a canvas out of bounds,
// or the decode is cancelled while the frames are read.
std::unique_ptr<WicAnimReader> OpenWicAnimReader(const AnimBytes& bytes, uint64_t size, bool gif,
                                                 const CancelToken* cancel);

}  // namespace vrellcore
