#pragma once
// One HEVC picture decoded by libde265 from its NAL units (parameter sets first), for the
// still formats that carry HEVC (BPG, single-image HEIF): the units are handed over one by
// one, and the first picture is taken once the stream is flushed. A picture that decodes
// with a warning other than the harmless ones about threads is refused.
#include <libde265/de265.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vrellcore {

class HevcFrame {
 public:
  // A new decoder (the frame of an earlier one is released).
  bool Begin();
  // One NAL unit (its two-byte header and payload), without a start code or length.
  bool Push(const uint8_t* nal, size_t size);
  // Flushes the stream and decodes up to its first picture.
  bool Finish();
  // The picture (null before Finish succeeds); it lives as long as this object or until
  // Release.
  const de265_image* Image() const { return image_; }
  void Release();

 private:
  struct Free {
    void operator()(de265_decoder_context* c) const;
  };
  std::unique_ptr<de265_decoder_context, Free> ctx_;
  const de265_image* image_ = nullptr;
};

}  // namespace vrellcore
