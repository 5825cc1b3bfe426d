#include "platform/imaging/cubic_scaler.h"

#include <QImage>
#include <cstring>
#include <new>

#include "platform/gfx/resample.h"

namespace plat::imaging {
namespace {

// The resampled picture, handed out by rows.
class CubicScaled : public BitmapSource {
 public:
  CubicScaled(QImage image, PixelFormat format) : image_(std::move(image)), format_(format) {}
  uint32_t Width() const override { return static_cast<uint32_t>(image_.width()); }
  uint32_t Height() const override { return static_cast<uint32_t>(image_.height()); }
  PixelFormat Format() const override { return format_; }
  bool CopyRows(uint32_t y, uint32_t count, uint8_t* buffer, size_t stride) override {
    if (!buffer || static_cast<uint64_t>(y) + count > Height() || stride < 4ull * Width()) return false;
    for (uint32_t i = 0; i < count; ++i)
      std::memcpy(buffer + i * stride, image_.constScanLine(static_cast<int>(y + i)), 4ull * Width());
    return true;
  }

 private:
  QImage image_;
  PixelFormat format_;
};

gfx::AxisMap Axis(uint32_t from, uint32_t to) {
  gfx::AxisMap m;
  m.step = static_cast<double>(from) / to;
  m.first = 0.5 * m.step;
  m.count = static_cast<int>(to);
  m.srcBegin = 0;
  m.srcEnd = static_cast<int>(from);
  return m;
}

}  // namespace

std::unique_ptr<BitmapSource> CreateCubicScaler(BitmapSource& source, uint32_t width, uint32_t height) {
  const PixelFormat format = source.Format();
  const bool opaque = format == kFormat32bppBGR;
  if (width == 0 || height == 0 || width > 0x7FFF || height > 0x7FFF || (!opaque && format != kFormat32bppPBGRA))
    return nullptr;
  const uint32_t sw = source.Width(), sh = source.Height();
  if (sw == 0 || sh == 0 || sw > 0x7FFF || sh > 0x7FFF) return nullptr;
  try {
    QImage src(static_cast<int>(sw), static_cast<int>(sh), QImage::Format_ARGB32_Premultiplied);
    if (src.isNull()) return nullptr;
    if (!source.CopyRows(0, sh, src.bits(), static_cast<size_t>(src.bytesPerLine()))) return nullptr;
    if (opaque) {
      for (uint32_t y = 0; y < sh; ++y) {
        uint8_t* row = src.scanLine(static_cast<int>(y));
        for (uint32_t x = 0; x < sw; ++x) row[4 * x + 3] = 255;
      }
    }
    QImage out = gfx::Resample(src, Axis(sw, width), Axis(sh, height), gfx::ResampleKernel::CatmullRom);
    if (out.isNull() || out.width() != static_cast<int>(width) || out.height() != static_cast<int>(height)) return nullptr;
    return std::make_unique<CubicScaled>(std::move(out), format);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace plat::imaging
