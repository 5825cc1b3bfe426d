#include "platform/gfx/bitmap.h"

#include <atomic>

#include "platform/gfx/gfx_private.h"
#include "platform/gfx/swap_chain_state.h"

namespace plat::gfx {

uint64_t NextSerial() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

QImage::Format QtFormat(PixelFormat f) {
  return f == PixelFormat::RgbaHalfPremultiplied ? QImage::Format_RGBA16FPx4_Premultiplied
                                                 : QImage::Format_ARGB32_Premultiplied;
}

QImage* ResolveImage(const Bitmap& b) {
  BitmapImpl& impl = b.Impl();
  if (impl.chainSurface) {
    auto chain = impl.chain.lock();
    return chain ? chain->BackImage() : nullptr;
  }
  return impl.image.isNull() ? nullptr : &impl.image;
}

Bitmap::Bitmap(std::unique_ptr<BitmapImpl> impl, uint64_t domain, PixelFormat format, BitmapOptions options)
    : impl_(std::move(impl)), domain_(domain), serial_(NextSerial()), format_(format), options_(options) {}

Bitmap::~Bitmap() = default;

uint32_t Bitmap::Width() const {
  const QImage* img = ResolveImage(*this);
  return img ? static_cast<uint32_t>(img->width()) : 0;
}

bool Bitmap::Map(const uint8_t*& data, uint32_t& pitch) const {
  const QImage* img = ResolveImage(*this);
  if (!img) return false;
  data = img->constBits();
  pitch = static_cast<uint32_t>(img->bytesPerLine());
  return true;
}

uint32_t Bitmap::Height() const {
  const QImage* img = ResolveImage(*this);
  return img ? static_cast<uint32_t>(img->height()) : 0;
}

}  // namespace plat::gfx
