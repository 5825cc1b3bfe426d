/*
 * Resamples a whole picture at creation and then serves the result by rows. The scaler reads the
 * source into one buffer, describes each axis separately, runs the shared plane resampler and
 * moves the output into a bitmap source that no longer needs the original.
 */
#include "platform/imaging/cubic_scaler.h"

#include <cstring>
#include <new>
#include <vector>

#include "platform/gfx/resample.h"

namespace plat::imaging {
namespace {

// The resampled picture, handed out by rows.
class CubicScaled : public BitmapSource {
 public:
  CubicScaled(std::vector<uint8_t> pixels, uint32_t width, uint32_t height, PixelFormat format)
      : pixels_(std::move(pixels)), width_(width), height_(height), format_(format) {}
  uint32_t Width() const override { return width_; }
  uint32_t Height() const override { return height_; }
  PixelFormat Format() const override { return format_; }
  bool CopyRows(uint32_t y, uint32_t count, uint8_t* buffer, size_t stride) override {
    // The sum is taken in 64 bits so that a huge count cannot wrap around and pass the height
    // check.
    if (!buffer || static_cast<uint64_t>(y) + count > Height() || stride < 4ull * Width()) return false;
    for (uint32_t i = 0; i < count; ++i)
      std::memcpy(buffer + i * stride, &pixels_[(static_cast<size_t>(y) + i) * 4 * width_], 4ull * Width());
    return true;
  }

 private:
  std::vector<uint8_t> pixels_;
  uint32_t width_, height_;
  PixelFormat format_;
};

// Maps destination pixels to source positions: 100 to 50 gives step 2 and first 1.0, the boundary
// between the first two source pixels.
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
  // Straight alpha is refused because filtering unmultiplied colour would let transparent pixels
  // bleed into their neighbours.
  if (width == 0 || height == 0 || width > 0x7FFF || height > 0x7FFF || (!opaque && format != kFormat32bppPBGRA))
    return nullptr;
  const uint32_t sw = source.Width(), sh = source.Height();
  if (sw == 0 || sh == 0 || sw > 0x7FFF || sh > 0x7FFF) return nullptr;
  try {
    std::vector<uint8_t> src(static_cast<size_t>(sw) * sh * 4);
    if (!source.CopyRows(0, sh, src.data(), static_cast<size_t>(sw) * 4)) return nullptr;
    // The fourth byte of 32bppBGR carries no meaning, so it is set to 255 to make each pixel
    // opaque before resampling.
    if (opaque)
      for (size_t i = 3; i < src.size(); i += 4) src[i] = 255;
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
    const gfx::PixelPlane from{src.data(), static_cast<size_t>(sw) * 4, static_cast<int>(sw), static_cast<int>(sh)};
    const gfx::PixelPlane to{out.data(), static_cast<size_t>(width) * 4, static_cast<int>(width), static_cast<int>(height)};
    if (!gfx::ResamplePlane(from, Axis(sw, width), Axis(sh, height), gfx::ResampleKernel::CatmullRom, to))
      return nullptr;
    return std::make_unique<CubicScaled>(std::move(out), width, height, format);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace plat::imaging
