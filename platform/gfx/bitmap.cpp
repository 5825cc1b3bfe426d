#include "platform/gfx/bitmap.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/gfx/gfx_private.h"
#include "platform/gfx/swap_chain_state.h"
#include "platform/sys/band_pool.h"

namespace plat::gfx {

uint64_t NextSerial() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

namespace {

// Bitmaps reading the same region of the same live external buffer show the same pixels, so
// they share a serial: what was derived from the pixels through one of them (pre-scaled
// pictures) serves the others, also those of a device created afterwards.
struct WrappedRegion {
  std::weak_ptr<const void> buffer;
  const void* data;
  int width, height;
  qsizetype pitch;
  QImage::Format format;
  uint64_t serial;
  std::shared_ptr<std::atomic<int8_t>> opaque;
};

// The serial of the region `impl` reads; its opacity, once known, is shared the same way.
uint64_t WrappedSerial(BitmapImpl& impl) {
  static std::mutex lock;
  static std::vector<WrappedRegion> regions;
  const QImage& img = impl.image;
  const std::lock_guard<std::mutex> hold(lock);
  for (const WrappedRegion& r : regions) {
    const bool sameBuffer = !r.buffer.owner_before(impl.keepAlive) && !impl.keepAlive.owner_before(r.buffer);
    if (sameBuffer && !r.buffer.expired() && r.data == img.constBits() && r.width == img.width() &&
        r.height == img.height() && r.pitch == img.bytesPerLine() && r.format == img.format()) {
      impl.sharedOpaque = r.opaque;
      return r.serial;
    }
  }
  std::erase_if(regions, [](const WrappedRegion& r) { return r.buffer.expired(); });
  const uint64_t serial = NextSerial();
  impl.sharedOpaque = std::make_shared<std::atomic<int8_t>>(-1);
  regions.push_back({impl.keepAlive, img.constBits(), img.width(), img.height(), img.bytesPerLine(), img.format(),
                     serial, impl.sharedOpaque});
  return serial;
}

}  // namespace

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
    : impl_(std::move(impl)), domain_(domain), serial_(impl_->keepAlive ? WrappedSerial(*impl_) : NextSerial()),
      format_(format), options_(options) {}

Bitmap::~Bitmap() = default;

bool Bitmap::OfferPrescale(std::shared_ptr<const PrescaleOffer> offer) {
  if (!offer || impl_->chainSurface || !impl_->keepAlive || impl_->image.isNull()) return false;
  const PrescaleGrid& g = PrescaleOfferGrid(*offer);
  if (PrescaleOfferPixels(*offer) != impl_->image.constBits() || g.bitmapWidth != Width() ||
      g.bitmapHeight != static_cast<uint32_t>(impl_->image.height()))
    return false;
  offer_ = std::move(offer);
  return true;
}

uint32_t Bitmap::Width() const {
  const QImage* img = ResolveImage(*this);
  return img ? static_cast<uint32_t>(img->width()) : 0;
}

namespace {

// Whether rows y0..y1 of `img` are all opaque; stops early once `seen` says another band
// found a pixel that is not.
bool RowsOpaque(const QImage& img, bool half, int y0, int y1, const std::atomic<bool>& seen) {
  // Alpha of two pixels per word: 0xFF of 8-bit BGRA, or half 1.0 of half-float RGBA.
  const uint64_t mask = half ? 0xFFFF000000000000ull : 0xFF000000FF000000ull;
  const uint64_t want = half ? 0x3C00000000000000ull : 0xFF000000FF000000ull;
  const int perWord = half ? 1 : 2;
  const int words = img.width() / perWord;
  for (int y = y0; y < y1; ++y) {
    if (seen.load(std::memory_order_relaxed)) return false;
    const uint8_t* row = img.constScanLine(y);
    uint64_t acc = 0;
    for (int i = 0; i < words; ++i) {
      uint64_t v;
      std::memcpy(&v, row + static_cast<size_t>(i) * 8, 8);
      acc |= (v & mask) ^ want;
    }
    if (!half && (img.width() & 1) && row[static_cast<size_t>(img.width() - 1) * 4 + 3] != 255) acc = 1;
    if (acc != 0) return false;
  }
  return true;
}

// Rows a band of the opacity scan: a large picture's scan, the first time it is drawn, would
// otherwise hold its first frame for a pass over all its memory on one core.
constexpr int kOpaqueBandRows = 128;

}  // namespace

bool Bitmap::IsOpaque() const {
  BitmapImpl& impl = *impl_;
  if (impl.chainSurface) return false;
  if (impl.opaque < 0 && impl.sharedOpaque) impl.opaque = impl.sharedOpaque->load(std::memory_order_relaxed);
  if (impl.opaque < 0) {
    const QImage& img = impl.image;
    const bool half = format_ == PixelFormat::RgbaHalfPremultiplied;
    std::atomic<bool> seen{img.isNull()};
    const int bands = (img.height() + kOpaqueBandRows - 1) / kOpaqueBandRows;
    plat::RunBands(static_cast<size_t>(bands), [&](size_t b) {
      const int y0 = static_cast<int>(b) * kOpaqueBandRows, y1 = std::min(img.height(), y0 + kOpaqueBandRows);
      if (!RowsOpaque(img, half, y0, y1, seen)) seen.store(true, std::memory_order_relaxed);
    });
    impl.opaque = seen.load() ? 0 : 1;
    if (impl.sharedOpaque) impl.sharedOpaque->store(impl.opaque, std::memory_order_relaxed);
  }
  return impl.opaque == 1;
}

bool Bitmap::Map(const uint8_t*& data, uint32_t& pitch) const {
  const QImage* img = ResolveImage(*this);
  if (!img) return false;
  data = img->constBits();
  pitch = static_cast<uint32_t>(img->bytesPerLine());
  return true;
}

HRESULT Bitmap::CopyFromMemory(const RectU* dstRect, const void* src, uint32_t pitch) {
  BitmapImpl& impl = *impl_;
  if (impl.chainSurface || impl.image.isNull() || !src) return E_INVALIDARG;
  const uint32_t w = static_cast<uint32_t>(impl.image.width()), h = static_cast<uint32_t>(impl.image.height());
  const RectU r = dstRect ? *dstRect : RectU{0, 0, w, h};
  if (r.left >= r.right || r.top >= r.bottom || r.right > w || r.bottom > h) return E_INVALIDARG;
  const size_t row = static_cast<size_t>(r.right - r.left) * BytesPerPixel(format_);
  if (pitch < row) return E_INVALIDARG;
  // Writing detaches pixels that wrapped a caller's buffer: from here the bitmap owns them.
  uint8_t* first = impl.image.bits();
  if (!first) return E_OUTOFMEMORY;
  impl.keepAlive.reset();
  impl.sharedOpaque.reset();
  const size_t dstPitch = static_cast<size_t>(impl.image.bytesPerLine());
  const size_t x0 = static_cast<size_t>(r.left) * BytesPerPixel(format_);
  for (uint32_t y = r.top; y < r.bottom; ++y)
    std::memcpy(first + y * dstPitch + x0, static_cast<const uint8_t*>(src) + static_cast<size_t>(y - r.top) * pitch,
                row);
  impl.opaque = -1;
  serial_ = NextSerial();
  offer_.reset();
  return S_OK;
}

uint32_t Bitmap::Height() const {
  const QImage* img = ResolveImage(*this);
  return img ? static_cast<uint32_t>(img->height()) : 0;
}

}  // namespace plat::gfx
