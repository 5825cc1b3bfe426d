#pragma once
// AVIF sequences through libavif, which decodes every image as a full picture: resident
// full-canvas frames, or a stream over AvifAnimProducer. The clean-aperture crop anchored
// at the origin applies to every frame. Frames are converted with straight alpha through
// the colour step and premultiplied last.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/decode/anim_decode.h"
#include "core/decode/anim_producer.h"
#include "core/decode/color_target.h"

struct avifDecoder;
struct avifImage;

namespace vrellcore {

bool DecodeAvifAnimationResident(const AnimBytes& bytes, uint64_t size, uint64_t budgetBytes, AnimSet& out,
                                 const CancelToken* cancel, const char** mode);

// Seeks by image number (libavif decodes from the nearest earlier key image); no snapshots.
class AvifAnimProducer final : public IAnimProducer {
 public:
  AvifAnimProducer(AnimBytes bytes, uint64_t size);
  ~AvifAnimProducer() override;
  bool Init();
  bool NextFrame(uint8_t* dst) override;
  uint64_t Position() const override { return position_; }
  bool Rewind() override;
  bool Seek(uint64_t index) override;

 private:
  AnimBytes bytes_;
  uint64_t size_ = 0;
  ::avifDecoder* decoder_ = nullptr;
  std::vector<uint8_t> icc_;
  CicpInfo cicp_;
  bool colorCaptured_ = false;
  uint64_t position_ = 0;
  ::avifImage* view_ = nullptr;
  uint32_t lastWidth_ = 0, lastHeight_ = 0;
  int cutWidth_ = 0, cutHeight_ = 0;
  bool cut_ = false;
};

std::unique_ptr<AvifAnimProducer> MakeAvifAnimProducer(const AnimBytes& bytes, uint64_t size);

}  // namespace vrellcore
