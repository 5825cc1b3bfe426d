#pragma once
// Device bitmaps: pixels the software device draws from or into. A bitmap made over a
// caller's buffer keeps that buffer alive and never copies it.
#include <cstdint>
#include <memory>

#include "platform/gfx/gfx_types.h"
#include "platform/gfx/prescale_offer.h"

namespace plat::gfx {

struct BitmapImpl;  // the layer's pixel object (private to platform/gfx)

// A pixel rectangle: left and top inclusive, right and bottom exclusive.
struct RectU {
  uint32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct BitmapOptions {
  bool target = false;      // may be set as a device context's target
  bool cannotDraw = false;  // may not be drawn from (swap-chain buffers)
};

class Bitmap {
 public:
  Bitmap(std::unique_ptr<BitmapImpl> impl, uint64_t domain, PixelFormat format, BitmapOptions options);
  ~Bitmap();
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  uint32_t Width() const;
  uint32_t Height() const;
  SizeF Size() const { return {static_cast<float>(Width()), static_cast<float>(Height())}; }
  SizeU PixelSize() const { return {Width(), Height()}; }
  PixelFormat Format() const { return format_; }
  BitmapOptions Options() const { return options_; }
  // The device that made it; drawing it with another device's context fails.
  uint64_t Domain() const { return domain_; }
  // The identity of the pixels in the process (keys of derived caches): unique per bitmap,
  // except that bitmaps reading the same region of one live external buffer share it.
  uint64_t Serial() const { return serial_; }

  // Every pixel has full alpha (worked out once, on first ask).
  bool IsOpaque() const;

  // Read access to the pixels (rows `pitch` bytes apart); false without pixels.
  bool Map(const uint8_t*& data, uint32_t& pitch) const;

  // Writes pixels of the bitmap's format into dstRect (the whole bitmap when null) from
  // `src`, rows `pitch` bytes apart. The bitmap counts as a new picture afterwards (new
  // serial), so nothing derived from its old pixels is reused. E_INVALIDARG for a rectangle
  // outside the bitmap, a short pitch or a swap-chain buffer.
  HRESULT CopyFromMemory(const RectU* dstRect, const void* src, uint32_t pitch);

  // A pre-scale of this bitmap's pixels made elsewhere (prescale_offer.h), taken by the
  // first draw onto its grid. Refused (false) when it was built from other pixels than the
  // external buffer this bitmap reads.
  bool OfferPrescale(std::shared_ptr<const PrescaleOffer> offer);
  const std::shared_ptr<const PrescaleOffer>& Offer() const { return offer_; }

  BitmapImpl& Impl() const { return *impl_; }

 private:
  std::unique_ptr<BitmapImpl> impl_;
  uint64_t domain_;
  uint64_t serial_;
  PixelFormat format_;
  BitmapOptions options_;
  std::shared_ptr<const PrescaleOffer> offer_;
};

using BitmapPtr = std::shared_ptr<Bitmap>;

}  // namespace plat::gfx
