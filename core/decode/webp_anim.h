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
#include "core/decode/anim_reduce.h"

struct WebPAnimDecoder;
struct WebPDemuxer;

namespace vrellcore {

bool DecodeWebpAnimationResident(const uint8_t* data, uint64_t size, AnimSet& out, const CancelToken* cancel);

// Seek and snapshots: the base versions (the decoder keeps its own canvas). With a factor
// above 1 the producer composes the frames itself onto a canvas reduced by it, each frame
// decoded at its own size and scaled to its reduced rectangle (libwebp's animation decoder
// would keep two full-size canvases).
class WebpAnimProducer final : public IAnimProducer {
 public:
  WebpAnimProducer(AnimBytes bytes, uint64_t size, uint32_t factor = 1);
  ~WebpAnimProducer() override;
  bool Init();
  bool NextFrame(uint8_t* dst) override;
  uint64_t Position() const override { return position_; }
  bool Rewind() override;

 private:
  bool NextReduced(uint8_t* dst);
  bool DecodeFrame(const uint8_t* data, size_t size, uint32_t w, uint32_t h);

  AnimBytes bytes_;
  uint64_t size_ = 0;
  uint32_t k_ = 1;
  ::WebPAnimDecoder* decoder_ = nullptr;
  ::WebPDemuxer* demux_ = nullptr;
  std::vector<uint32_t> canvas_, frame_;
  RectScaler scaler_;
  std::vector<uint8_t> icc_;
  bool convertUntagged_ = false;
  bool hasAlpha_ = false;
  uint64_t position_ = 0;
};

std::unique_ptr<WebpAnimProducer> MakeWebpAnimProducer(const AnimBytes& bytes, uint64_t size, uint32_t factor = 1);

}  // namespace vrellcore
