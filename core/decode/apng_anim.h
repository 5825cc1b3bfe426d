#pragma once
// Animated PNG through our own chunk reader: every frame becomes a standalone PNG (its
// frame control's size in the IHDR, its fdAT data as IDAT, the palette chunks copied,
// CRCs computed anew) decoded by libspng and composed onto the canvas with the frame's
// blend and disposal operations. Resident full-canvas frames, or a stream over
// ApngAnimProducer. A PNG without an animation falls back to the GIF route's reader.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/decode/anim_decode.h"
#include "core/decode/anim_producer.h"
#include "core/decode/anim_reduce.h"
#include "platform/imaging/png_gamma.h"

namespace vrellcore {

struct ApngFrameControl {
  uint32_t width = 0, height = 0, x = 0, y = 0;
  uint16_t delayNum = 0, delayDen = 0;
  uint8_t dispose = 0;  // 0 none, 1 background (clear), 2 previous (restore)
  uint8_t blend = 0;    // 0 source, 1 over
  std::vector<std::pair<uint64_t, uint32_t>> data;  // offset and length of each piece of compressed data
};

struct ApngIndex {
  uint32_t width = 0, height = 0;
  uint8_t ihdrRest[5] = {};  // bit depth, colour type, compression, filter, interlace
  bool animated = false;     // an acTL chunk came before the image data
  std::vector<std::pair<uint64_t, uint32_t>> shared;  // PLTE and tRNS: type offset and data length
  std::vector<ApngFrameControl> frames;  // frames with data, at most 4096
  plat::imaging::PngGammaMap gamma;      // the file's gAMA, applied to every frame
};

// Reads the chunk structure (no pixels). False without a PNG signature and IHDR.
bool IndexApng(const uint8_t* data, uint64_t size, ApngIndex& out);

// The frame's delay: delay_num / delay_den seconds (a denominator of 0 is 100) to the
// nearest millisecond; 10 ms or less plays as 100.
uint32_t ApngDelayMs(uint16_t num, uint16_t den);

// The frame as a standalone PNG.
bool BuildApngFramePng(const uint8_t* data, const ApngIndex& index, size_t frame, std::vector<uint8_t>& png);

// Frames counted: 1 for a PNG without animation; false without frames or with a size of 0
// or above 100,000 a side.
bool ProbeApng(const uint8_t* data, uint64_t size, uint32_t& width, uint32_t& height, uint64_t& frameCount);

bool DecodeApngResident(const uint8_t* data, uint64_t size, AnimSet& out, const CancelToken* cancel);

// Snapshots yes, Seek no. With a factor above 1 the canvas is kept reduced by it and each
// frame is scaled to its reduced rectangle as its rows are decoded.
class ApngAnimProducer final : public IAnimProducer {
 public:
  ApngAnimProducer(AnimBytes bytes, uint64_t size, uint32_t factor = 1);
  bool Init();
  bool Reset(uint64_t frame, const uint8_t* savedCanvas);
  bool NextFrame(uint8_t* dst) override;
  uint64_t Position() const override { return position_; }
  bool Rewind() override { return Reset(0, nullptr); }
  bool CanSnapshot() const override { return true; }
  bool SaveCanvas(uint8_t* dst) override;
  bool RestoreCanvas(uint64_t index, const uint8_t* src) override;

 private:
  bool DrawReduced(size_t frame);
  void DisposeReduced(size_t frame);

  AnimBytes bytes_;
  uint64_t size_ = 0;
  uint32_t k_ = 1;
  RectScaler scaler_;
  ApngIndex index_;
  std::vector<uint32_t> canvas_;
  std::vector<uint32_t> backup_;
  std::vector<uint8_t> png_, work_;
  uint64_t position_ = 0;
};

std::unique_ptr<ApngAnimProducer> MakeApngAnimProducer(const AnimBytes& bytes, uint64_t size, uint32_t factor = 1);

}  // namespace vrellcore
