/*
 * Archive frames are decoded one at a time, in play order, onto a canvas of fixed size supplied by
 * the caller.
 */
#include "core/ugoira/ugoira_producer.h"

#include <algorithm>
#include <cstring>

namespace vrellcore {

void PlaceFrameOnCanvas(const ImageData& frame, uint8_t* canvas, uint32_t width, uint32_t height) {
  const uint64_t stride = 4ull * width;
  // Cleared first because a smaller frame, placed at the top left, leaves the rest transparent; a
  // larger one is cropped.
  std::memset(canvas, 0, stride * height);
  if (!frame.pixels || frame.width == 0 || frame.height == 0) return;
  const uint32_t rows = std::min(frame.height, height);
  const uint64_t rowBytes = 4ull * std::min(frame.width, width);
  for (uint32_t y = 0; y < rows; ++y)
    std::memcpy(canvas + y * stride, frame.pixels.get() + static_cast<uint64_t>(y) * frame.stride, rowBytes);
}

UgoiraProducer::UgoiraProducer(std::unique_ptr<UgoiraArchive> archive) : archive_(std::move(archive)) {}

bool UgoiraProducer::NextFrame(uint8_t* dst) {
  if (!archive_ || !dst || position_ >= archive_->FrameCount()) return false;
  ImageData frame;
  if (!archive_->DecodeFrame(position_, frame, nullptr)) return false;
  PlaceFrameOnCanvas(frame, dst, canvasWidth, canvasHeight);
  // Advances on success alone, so a failed frame stays the current one.
  ++position_;
  return true;
}

bool UgoiraProducer::Rewind() {
  position_ = 0;
  return true;
}

bool UgoiraProducer::Seek(uint64_t index) {
  // The frame count itself is allowed: it is the end position, where NextFrame returns false.
  if (!archive_ || index > archive_->FrameCount()) return false;
  position_ = index;
  return true;
}

}  // namespace vrellcore
