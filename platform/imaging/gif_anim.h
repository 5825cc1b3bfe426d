#pragma once
// A GIF's animation, its records read through giflib and its pixels through gif_lzw.h:
// opening walks the records once and indexes the logical screen, every frame's descriptor and its graphic control extension, without decoding
// any pixels; a frame's pixels are decoded when asked, straight from its descriptor's
// place in the data. The data must outlive the reader.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace plat::imaging {

struct GifAnimFrameRecord {
  uint32_t left = 0, top = 0, width = 0, height = 0;
  bool hasControl = false;    // a graphic control extension precedes the frame
  uint32_t delayCs = 0;       // its delay in hundredths of a second
  uint8_t disposal = 0;       // its disposal method as stored (0..7)
  int transparent = -1;       // its transparent index, -1 without one
  uint64_t descriptorAt = 0;  // offset of the frame's image separator
  bool interlaced = false;
};

class GifAnimation {
 public:
  // Null when the data is no GIF or its first frame's descriptor cannot be read. Indexing
  // stops after maxFrames + 1 frames (so a caller sees that there are more) and at the
  // first damaged record: the frames read so far stay. stop (when set) is asked every 64
  // records; true fails the open.
  static std::unique_ptr<GifAnimation> Open(const uint8_t* data, size_t size, uint32_t maxFrames,
                                            const std::function<bool()>& stop = {});

  uint32_t ScreenWidth() const { return screenW_; }
  uint32_t ScreenHeight() const { return screenH_; }
  size_t FrameCount() const { return frames_.size(); }
  const GifAnimFrameRecord& Frame(size_t i) const { return frames_[i]; }

  // The frame's rectangle as premultiplied BGRA, rows 4 x width bytes: transparent and
  // out-of-palette indices are transparent black. Rows the data does not reach stay
  // transparent. False for an index out of range, a null destination or a frame whose
  // descriptor or colour table cannot be read.
  bool DecodeFrame(size_t i, uint8_t* dst) const;

 private:
  GifAnimation() = default;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  uint32_t screenW_ = 0, screenH_ = 0;
  std::vector<GifAnimFrameRecord> frames_;
};

}  // namespace plat::imaging
