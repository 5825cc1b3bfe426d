#pragma once
// The record every decode ends in, and the interface every format decoder implements.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "core/decode/cancel.h"

namespace plat::gfx {
struct PrescaleOffer;  // platform/gfx/prescale_offer.h
}

namespace vrellcore {

// Decoded pixels: 8-bit BGRA, alpha premultiplied, rows top-down. Copies share the
// pixel buffers (the cache, the published slot and the UI hold the same bytes).
struct ImageData {
  std::shared_ptr<uint8_t[]> pixels;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t stride = 0;
  uint32_t srcWidth = 0;   // before decode-time scaling
  uint32_t srcHeight = 0;
  uint32_t orientation = 1;  // EXIF orientation still to be applied (1 = none)
  bool animated = false;     // the pixels are then the first frame
  uint8_t colorSpace = 0;    // 0 display target, 1 sRGB, 2 Display P3
  std::shared_ptr<uint8_t[]> hdr;  // half-float RGBA, linear scRGB, hdrWidth * 8 bytes per row
  uint32_t hdrWidth = 0;
  uint32_t hdrHeight = 0;
  float hdrMaxComp = 0.0f;
  float hdrWhiteScale = 0.0f;
  // These very pixels pre-scaled by the read-ahead onto the grid the window draws the shown
  // picture on (platform/gfx/prescale_offer.h); a bitmap of other pixels refuses it.
  std::shared_ptr<const plat::gfx::PrescaleOffer> prescaled;

  bool IsValid() const { return pixels != nullptr && width != 0 && height != 0; }
  // Renders the HDR side plane to 8-bit BGRA into out (which may be this record).
  bool ToneMapHdrPlane(ImageData& out) const;

  // Pixel operations (image_ops.cpp). Each one that changes the picture puts a new buffer in
  // place, so other holders of the old pixels keep them; none touches the HDR plane.
  // Bakes the EXIF orientation into the pixels; the orientation becomes 1.
  void ApplyOrientation();
  // Area-average reduction so that the longer side is at most maxSide.
  void DownscaleToMaxSide(unsigned maxSide);
  // Separable Lanczos-3 reduction to exactly width x height (never larger than the picture).
  bool DownscaleLanczos(unsigned width, unsigned height);
};

// `out` becomes a new record of a decoded 8-bit picture: the pixels of w x h (stride w x 4)
// from a source of srcW x srcH, no orientation left to apply, a still, nothing else.
void TakeDecodedPicture(ImageData& out, std::shared_ptr<uint8_t[]> pixels, uint32_t w, uint32_t h, uint32_t srcW,
                        uint32_t srcH);
inline void TakeDecodedPicture(ImageData& out, std::shared_ptr<uint8_t[]> pixels, uint32_t w, uint32_t h) {
  TakeDecodedPicture(out, std::move(pixels), w, h, w, h);
}

// Four-sample reduction (or enlargement) into a new picture whose longer side is longSide;
// empty on failure. The source is not changed.
ImageData ResizeToLongSide(const ImageData& src, unsigned longSide);

// Limits every producer keeps.
constexpr uint32_t kMaxImageSide = 65536;
constexpr uint64_t kMaxImageBytes = 2147483648ull;  // 2 GiB of BGRA

// True when a w x h BGRA picture is allowed to exist.
inline bool ImageSizeAllowed(uint64_t w, uint64_t h) {
  return w >= 1 && h >= 1 && w <= kMaxImageSide && h <= kMaxImageSide && w * h * 4 <= kMaxImageBytes;
}

// How a decoder chooses its size for the box maxW x maxH (a zero side: no box).
enum class ScaleMode : int {
  Within = 0,  // never larger than the box
  Cover = 1,   // covers the box on both sides (a JPEG takes only the factors of its fast IDCTs)
  Thumb = 2,   // square thumbnail box; scaling decoders treat it as Cover
  Fit = 3,     // the limiting side reaches the box (box in display orientation)
  // Covers the box on both sides with the least pixels the decoder can give (a JPEG takes any
  // of its eighths): for callers that scale the result themselves and want it small.
  CoverSmallest = 4,
};

struct DecodeStats {
  double readMs = 0;
  double decodeMs = 0;
  double convertMs = 0;
  double extractMs = 0;
  const char* decoder = nullptr;
};

// A buffer for one decode's pixels (or a file's bytes read for a decode), allocated without
// throwing (null on failure). Large buffers are aligned for transparent huge pages: a
// 24-megapixel decode otherwise spends a third of its time in page faults.
std::shared_ptr<uint8_t[]> AllocatePixels(uint64_t bytes);

// Asks for transparent huge pages over the 2 MB pages wholly inside a large buffer that did not
// come from AllocatePixels (a vector's reserved room): its first writes then fault once per
// 2 MB instead of once per 4 KB. A hint only; small buffers are left alone.
void AdviseHugePages(void* p, uint64_t bytes);

class IDecoder {
 public:
  virtual ~IDecoder() = default;
  // Reads the whole file (no token while reading), then decodes it with the caller's token.
  virtual bool DecodeFile(const std::wstring& path, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                          const CancelToken* cancel);
  virtual bool DecodeMemory(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ScaleMode mode,
                            ImageData& out, const CancelToken* cancel) = 0;

  double convertMs = 0;  // colour-conversion time of the last DecodeMemory
};

}  // namespace vrellcore
