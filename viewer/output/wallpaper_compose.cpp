// The per-monitor picture: the placement rule and the premultiplied "over" onto the background.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/imaging/imaging.h"
#include "viewer/output/wallpaper.h"

namespace output::wallpaper {
namespace {

// The picture's rows as a source for the scaler.
class MemorySource : public plat::imaging::BitmapSource {
 public:
  explicit MemorySource(const vrellcore::ImageData& image) : image_(image) {}
  uint32_t Width() const override { return image_.width; }
  uint32_t Height() const override { return image_.height; }
  plat::imaging::PixelFormat Format() const override { return plat::imaging::kFormat32bppPBGRA; }
  bool CopyRows(uint32_t y, uint32_t count, uint8_t* buffer, size_t stride) override {
    // Written as a subtraction so that y + count cannot wrap round and pass the test.
    if (y > image_.height || count > image_.height - y) return false;
    for (uint32_t i = 0; i < count; ++i)
      std::memcpy(buffer + i * stride, image_.pixels.get() + static_cast<size_t>(y + i) * image_.stride,
                  static_cast<size_t>(image_.width) * 4);
    return true;
  }

 private:
  // Held by reference, so the picture has to outlive this source.
  const vrellcore::ImageData& image_;
};

bool NewImage(int w, int h, COLORREF background, vrellcore::ImageData& out) {
  const size_t stride = static_cast<size_t>(w) * 4;
  // A large canvas can run to gigabytes; the nothrow form turns a failed allocation into a false
  // return.
  std::shared_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[stride * static_cast<size_t>(h)]);
  if (!pixels) return false;
  // Reorders the colour into the picture's BGRA bytes: 0x00112233 becomes 0x11, 0x22, 0x33, 255.
  const uint8_t px[4] = {static_cast<uint8_t>((background >> 16) & 0xFF), static_cast<uint8_t>((background >> 8) & 0xFF),
                         static_cast<uint8_t>(background & 0xFF), 255};
  for (size_t i = 0; i < static_cast<size_t>(w); ++i) std::memcpy(pixels.get() + i * 4, px, 4);
  // The first row is filled pixel by pixel and then copied to the others.
  for (int y = 1; y < h; ++y) std::memcpy(pixels.get() + static_cast<size_t>(y) * stride, pixels.get(), stride);
  out = vrellcore::ImageData{};
  out.pixels = std::move(pixels);
  out.width = out.srcWidth = static_cast<uint32_t>(w);
  out.height = out.srcHeight = static_cast<uint32_t>(h);
  out.stride = static_cast<uint32_t>(stride);
  return true;
}

}  // namespace

bool ComposeMonitorImage(plat::imaging::Factory* factory, const vrellcore::ImageData& picture, int w, int h,
                         COLORREF background, double scale, double offsetX, double offsetY,
                         vrellcore::ImageData& out) {
  if (!factory || !picture.IsValid() || w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return false;
  // NaN would slip past a plain "scale <= 0", and lround has no defined result for values that are
  // not finite.
  if (!std::isfinite(scale) || !std::isfinite(offsetX) || !std::isfinite(offsetY) || scale <= 0) return false;
  const double pwd = picture.width, phd = picture.height;
  // The 1.0 stops the fit from enlarging; only scale can. A 4000x3000 picture on 1920x1080 at
  // scale 1 takes min(0.36, 0.48, 1) = 0.36, so it is placed at 1440x1080.
  const double base = std::min({h / phd, w / pwd, 1.0}) * scale;
  const double placedW = base * pwd, placedH = base * phd;
  if (placedW > kMaxSide || placedH > kMaxSide) return false;
  // A very thin picture could round to zero, so each side keeps at least one pixel.
  const long pw = std::max(1L, std::lround(placedW));
  const long ph = std::max(1L, std::lround(placedH));
  // Offsets are fractions of the monitor: 0.1 on a width of 1920 moves the picture 192 pixels
  // right. With no offset, the 1440 wide picture above starts at 240.
  const double leftD = w * offsetX + w * 0.5 - placedW * 0.5;
  const double topD = h * offsetY + h * 0.5 - placedH * 0.5;
  const long left = std::lround(leftD), top = std::lround(topD);
  const long x0 = std::max(left, 0L), y0 = std::max(top, 0L);
  const long x1 = std::min(left + pw, static_cast<long>(w)), y1 = std::min(top + ph, static_cast<long>(h));
  if (!NewImage(w, h, background, out)) return false;
  // A picture moved wholly off the monitor is no error; the plain background is the result.
  if (x0 >= x1 || y0 >= y1) return true;

  // Declared before the scaler so that it is destroyed after it, as the scaler reads its rows from
  // here.
  MemorySource source(picture);
  std::unique_ptr<plat::imaging::BitmapSource> scaled = factory->CreateScaler(
      source, static_cast<uint32_t>(pw), static_cast<uint32_t>(ph), plat::imaging::Interpolation::Fant);
  if (!scaled) return false;
  std::vector<uint8_t> row(static_cast<size_t>(pw) * 4);
  const int bg[3] = {static_cast<int>((background >> 16) & 0xFF), static_cast<int>((background >> 8) & 0xFF),
                     static_cast<int>(background & 0xFF)};
  for (long y = y0; y < y1; ++y) {
    // Rows are counted in the scaled picture: with top at -100, monitor row 0 reads scaled row
    // 100.
    if (!scaled->CopyRows(static_cast<uint32_t>(y - top), 1, row.data(), row.size())) return false;
    const uint8_t* src = row.data() + static_cast<size_t>(x0 - left) * 4;
    uint8_t* dst = out.pixels.get() + static_cast<size_t>(y) * out.stride + static_cast<size_t>(x0) * 4;
    for (long x = x0; x < x1; ++x, src += 4, dst += 4) {
      const int a = src[3];
      // The source is already multiplied by its alpha, so only the background is weighted: 64 at
      // alpha 128 over 200 gives 64 + 99 = 163. The cap catches colours larger than their alpha.
      for (int c = 0; c < 3; ++c) dst[c] = static_cast<uint8_t>(std::min(255, src[c] + (255 - a) * bg[c] / 255));
      dst[3] = 255;
    }
  }
  return true;
}

RECT MonitorBounds(const std::vector<MonitorTarget>& monitors) {
  if (monitors.empty()) return RECT{};
  RECT b = monitors[0].rect;
  // Coordinates may be negative: monitors at -1920 to 0 and 0 to 1920 give bounds 3840 wide.
  for (const MonitorTarget& m : monitors) {
    b.left = std::min(b.left, m.rect.left);
    b.top = std::min(b.top, m.rect.top);
    b.right = std::max(b.right, m.rect.right);
    b.bottom = std::max(b.bottom, m.rect.bottom);
  }
  return b;
}

bool ComposeSpan(const RECT& bounds, const std::vector<MonitorTarget>& monitors,
                 const std::vector<vrellcore::ImageData>& pictures, COLORREF background, vrellcore::ImageData& out) {
  // Monitors and pictures are paired by index, so lists of different length are refused.
  if (monitors.size() != pictures.size()) return false;
  const long left = bounds.left, top = bounds.top, right = bounds.right, bottom = bounds.bottom;
  if (right - left <= 0 || bottom - top <= 0 || right - left > kMaxSide || bottom - top > kMaxSide) return false;
  if (!NewImage(static_cast<int>(right - left), static_cast<int>(bottom - top), background, out)) return false;
  for (size_t i = 0; i < monitors.size(); ++i) {
    const vrellcore::ImageData& p = pictures[i];
    // Shifts desktop coordinates to the canvas: with bounds starting at -1920, a monitor at 0
    // lands at column 1920.
    const long ox = monitors[i].rect.left - left, oy = monitors[i].rect.top - top;
    // A negative offset would write before the start of the buffer, so that monitor's area stays
    // background.
    if (ox < 0 || oy < 0 || !p.IsValid()) continue;
    // Limits the copy to the room left to the right and below, should a picture be larger than
    // that.
    const long cw = std::min<long>(p.width, out.width - ox), ch = std::min<long>(p.height, out.height - oy);
    for (long y = 0; y < ch; ++y)
      std::memcpy(out.pixels.get() + static_cast<size_t>(oy + y) * out.stride + static_cast<size_t>(ox) * 4,
                  p.pixels.get() + static_cast<size_t>(y) * p.stride, static_cast<size_t>(cw) * 4);
  }
  return true;
}

}  // namespace output::wallpaper
