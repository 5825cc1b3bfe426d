#pragma once
// The stream source of an ugoira: extracts and decodes one frame after the other from the
// archive it owns and places each at the top-left of a transparent canvas the size of
// frame 0. Frames are whole pictures, so any position can be produced directly.
#include <cstdint>
#include <memory>

#include "core/decode/anim_producer.h"
#include "core/ugoira/ugoira_archive.h"

namespace vrellcore {

class UgoiraProducer final : public IAnimProducer {
 public:
  explicit UgoiraProducer(std::unique_ptr<UgoiraArchive> archive);
  bool NextFrame(uint8_t* dst) override;
  uint64_t Position() const override { return position_; }
  bool Rewind() override;
  bool Seek(uint64_t index) override;

 private:
  std::unique_ptr<UgoiraArchive> archive_;
  uint64_t position_ = 0;
};

// Copies the top-left min(height) rows of min(width) pixels of the frame into a zeroed
// canvas of width x height (rows 4 x width bytes).
void PlaceFrameOnCanvas(const ImageData& frame, uint8_t* canvas, uint32_t width, uint32_t height);

}  // namespace vrellcore
