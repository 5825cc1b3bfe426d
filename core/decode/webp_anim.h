#pragma once
// Animated WebP through libwebp's demultiplexer and animation decoder (which composes
// every frame onto the canvas itself): resident full-canvas frames, or a stream over
// WebpAnimProducer. Frames with an ICC profile, or untagged frames while the display
// target is not sRGB, are converted with straight alpha and premultiplied afterwards.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/decode/anim_decode.h"
#include "core/decode/anim_producer.h"

struct WebPAnimDecoder;

namespace vrellcore {

bool DecodeWebpAnimationResident(const uint8_t* data, uint64_t size, AnimSet& out, const CancelToken* cancel);

// Seek and snapshots: the base versions (the decoder keeps its own canvas).
class WebpAnimProducer final : public IAnimProducer {
 public:
  WebpAnimProducer(AnimBytes bytes, uint64_t size);
  ~WebpAnimProducer() override;
  bool Init();
  bool NextFrame(uint8_t* dst) override;
  uint64_t Position() const override { return position_; }
  bool Rewind() override;

 private:
  AnimBytes bytes_;
  uint64_t size_ = 0;
  ::WebPAnimDecoder* decoder_ = nullptr;
  std::vector<uint8_t> icc_;
  bool convertUntagged_ = false;
  bool hasAlpha_ = false;
  uint64_t position_ = 0;
};

std::unique_ptr<WebpAnimProducer> MakeWebpAnimProducer(const AnimBytes& bytes, uint64_t size);

}  // namespace vrellcore
