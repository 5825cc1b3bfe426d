/*
 * Turns, scales, pads and crops a decoded picture in memory, at 4 bytes a pixel in blue, green,
 * red, alpha order with premultiplied colour. Each step builds its result in a new packed buffer
 * and puts it into the image only when complete, so a step that fails leaves its input as it was.
 * ApplyResize chooses the operation from the options. FitAndPad and FillAndCrop scale through
 * ScaleWithWic first and then place or cut, so a failure after the scaling leaves the scaled
 * picture in the image.
 */
#include "viewer/output/convert_transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace output {
namespace {

// A new packed buffer of w × h pixels, null beyond the picture limits or when memory is short.
std::shared_ptr<std::uint8_t[]> NewBuffer(std::uint64_t w, std::uint64_t h) {
  if (!vrellcore::ImageSizeAllowed(w, h)) return nullptr;
  return vrellcore::AllocatePixels(w * h * 4);
}

// The source size becomes the new size too, so later readers see the result as the full picture.
// The rows are packed, as NewBuffer allots them.
void Take(vrellcore::ImageData& image, std::shared_ptr<std::uint8_t[]> pixels, std::uint32_t w, std::uint32_t h) {
  image.pixels = std::move(pixels);
  image.width = image.srcWidth = w;
  image.height = image.srcHeight = h;
  image.stride = w * 4;
}

// The picture's own rows as a source for the imaging component's scaler.
class PixelSource : public plat::imaging::BitmapSource {
 public:
  // Keeps only a reference: the picture must outlive this source and stay unchanged while a scaler
  // reads from it.
  explicit PixelSource(const vrellcore::ImageData& image) : image_(image) {}
  uint32_t Width() const override { return image_.width; }
  uint32_t Height() const override { return image_.height; }
  plat::imaging::PixelFormat Format() const override { return plat::imaging::kFormat32bppPBGRA; }
  bool CopyRows(uint32_t y, uint32_t count, uint8_t* buffer, size_t stride) override {
    // Comparing `count` with the rows left avoids `y + count`, which could wrap around in 32 bits.
    if (y > image_.height || count > image_.height - y) return false;
    for (uint32_t i = 0; i < count; ++i)
      std::memcpy(buffer + i * stride, image_.pixels.get() + size_t(y + i) * image_.stride, size_t(image_.width) * 4);
    return true;
  }

 private:
  const vrellcore::ImageData& image_;
};

// The row copies read width * 4 bytes from each row, so a stride shorter than that is refused.
bool Usable(const vrellcore::ImageData& image) {
  return image.IsValid() && image.stride >= std::uint64_t(image.width) * 4;
}

}  // namespace

bool RotateImage(vrellcore::ImageData& image, int degrees) {
  // Brings the angle into 0..359, negative ones included: -90 becomes 270 and 450 becomes 90.
  const int angle = ((degrees % 360) + 360) % 360;
  if (angle == 0 || !image.IsValid()) return true;
  if (!Usable(image)) return false;
  const std::uint32_t w = image.width, h = image.height;
  const std::uint32_t nw = angle == 180 ? w : h, nh = angle == 180 ? h : w;
  auto out = NewBuffer(nw, nh);
  if (!out) return false;
  const auto* src = image.pixels.get();
  auto* dst = reinterpret_cast<std::uint32_t*>(out.get());
  for (std::uint32_t y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(src + size_t(y) * image.stride);
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint32_t dx, dy;
      // Walks the source and computes each pixel's target. Turning a 3x2 picture by 90 sends its
      // top left pixel (0,0) to (1,0), the top right of the 2x3 result. The last branch is the
      // turn by 270, so angles are expected in multiples of 90.
      if (angle == 180) dx = w - 1 - x, dy = h - 1 - y;
      else if (angle == 90) dx = h - 1 - y, dy = x;
      else dx = y, dy = w - 1 - x;
      dst[size_t(dy) * nw + dx] = row[x];
    }
  }
  Take(image, std::move(out), nw, nh);
  // The pixels now stand as they should be shown, so the orientation is reset; otherwise a later
  // reader could turn them again.
  image.orientation = 1;
  return true;
}

bool ScaleWithWic(plat::imaging::Factory* factory, vrellcore::ImageData& image, unsigned width, unsigned height) {
  if (!factory || width == 0 || height == 0 || (width == image.width && height == image.height)) return true;
  if (!Usable(image)) return false;
  auto out = NewBuffer(width, height);
  if (!out) return false;
  PixelSource source(image);
  std::unique_ptr<plat::imaging::BitmapSource> scaler =
      factory->CreateScaler(source, width, height, plat::imaging::Interpolation::Fant);
  if (!scaler || !scaler->CopyRows(0, height, out.get(), size_t(width) * 4)) return false;
  const std::uint32_t orientation = image.orientation;
  Take(image, std::move(out), width, height);
  image.orientation = orientation;
  return true;
}

bool FitAndPad(plat::imaging::Factory* factory, vrellcore::ImageData& image, unsigned boxWidth, unsigned boxHeight,
               std::uint32_t background, bool transparent) {
  if (!Usable(image) || boxWidth == 0 || boxHeight == 0) return false;
  // Capped at 1.0, so a picture smaller than the box keeps its size and only gains margins.
  const double s = std::min({1.0, double(boxWidth) / image.width, double(boxHeight) / image.height});
  if (s < 1.0) {
    // Rounding could give 0 for a very thin picture; the clamp keeps each side within 1 and the
    // box, which the centring below relies on. A 4000x3000 picture in a 1920x1080 box has s = 0.36
    // and becomes 1440x1080, with margins of 240 left and right.
    const unsigned nw = unsigned(std::clamp<long long>(std::llrint(image.width * s), 1, boxWidth));
    const unsigned nh = unsigned(std::clamp<long long>(std::llrint(image.height * s), 1, boxHeight));
    if (!ScaleWithWic(factory, image, nw, nh)) return false;
  }
  auto canvas = NewBuffer(boxWidth, boxHeight);
  if (!canvas) return false;
  // The option holds the colour as 0x00BBGGRR, so blue is in the high byte: 0xFF0000 is pure blue.
  const std::uint8_t b = std::uint8_t(background >> 16), g = std::uint8_t(background >> 8), r = std::uint8_t(background);
  const size_t rowBytes = size_t(boxWidth) * 4;
  std::uint8_t* c = canvas.get();
  if (transparent) {
    std::memset(c, 0, rowBytes * boxHeight);
  } else {
    // Only the first row is filled pixel by pixel; the others are copies of it.
    for (unsigned x = 0; x < boxWidth; ++x) c[x * 4] = b, c[x * 4 + 1] = g, c[x * 4 + 2] = r, c[x * 4 + 3] = 255;
    for (unsigned y = 1; y < boxHeight; ++y) std::memcpy(c + y * rowBytes, c, rowBytes);
  }
  const unsigned x0 = (boxWidth - image.width) / 2, y0 = (boxHeight - image.height) / 2;
  const std::uint8_t bg[3] = {b, g, r};
  for (unsigned y = 0; y < image.height; ++y) {
    const std::uint8_t* s = image.pixels.get() + size_t(y) * image.stride;
    std::uint8_t* d = c + size_t(y0 + y) * rowBytes + size_t(x0) * 4;
    if (transparent) {
      std::memcpy(d, s, size_t(image.width) * 4);
      continue;
    }
    for (unsigned x = 0; x < image.width; ++x, s += 4, d += 4) {
      const unsigned a = s[3];
      if (a == 255) {
        std::memcpy(d, s, 4);
        continue;
      }
      // The source colour is already multiplied by its alpha, so only the background is weighted,
      // and 127 rounds the division. With s = 100, a = 128 and a background of 255 the background
      // adds 127, giving 227. The min guards against colour values larger than their alpha allows.
      for (int k = 0; k < 3; ++k) d[k] = std::uint8_t(std::min(255u, s[k] + (bg[k] * (255u - a) + 127u) / 255u));
      d[3] = 255;
    }
  }
  const std::uint32_t orientation = image.orientation;
  Take(image, std::move(canvas), boxWidth, boxHeight);
  image.orientation = orientation;
  return true;
}

bool FillAndCrop(plat::imaging::Factory* factory, vrellcore::ImageData& image, unsigned boxWidth, unsigned boxHeight) {
  if (!Usable(image) || boxWidth == 0 || boxHeight == 0) return false;
  // The larger ratio covers the box on both sides and, unlike in FitAndPad, may enlarge.
  const double s = std::max(double(boxHeight) / image.height, double(boxWidth) / image.width);
  // Never below the box, even after rounding, so the crop offsets cannot go negative. A 4000x3000
  // picture for a 1000x1000 box becomes 1333x1000 and is cut from x = 166.
  const long long nw = std::max<long long>(std::llrint(image.width * s), boxWidth);
  const long long nh = std::max<long long>(std::llrint(image.height * s), boxHeight);
  // Tested in 64 bits before the casts below: covering a 1000x1000 box with a 10000x1 picture
  // would need a width of 10,000,000.
  if (!vrellcore::ImageSizeAllowed(std::uint64_t(nw), std::uint64_t(nh))) return false;
  if ((nw != image.width || nh != image.height) && !ScaleWithWic(factory, image, unsigned(nw), unsigned(nh)))
    return false;
  if (image.width == boxWidth && image.height == boxHeight) return true;
  auto out = NewBuffer(boxWidth, boxHeight);
  if (!out) return false;
  const unsigned x0 = (image.width - boxWidth) / 2, y0 = (image.height - boxHeight) / 2;
  for (unsigned y = 0; y < boxHeight; ++y)
    std::memcpy(out.get() + size_t(y) * boxWidth * 4, image.pixels.get() + size_t(y0 + y) * image.stride + size_t(x0) * 4,
                size_t(boxWidth) * 4);
  const std::uint32_t orientation = image.orientation;
  Take(image, std::move(out), boxWidth, boxHeight);
  image.orientation = orientation;
  return true;
}

void ApplyResize(plat::imaging::Factory* factory, vrellcore::ImageData& image, const ConvertOptions& o) {
  // Also sorts out kResizeNone and values beyond the known modes; the picture then stays as it is.
  if (o.resizeMode < kResizeFitWidth || o.resizeMode > kResizeCropCanvas || o.width <= 0 || o.height <= 0) return;
  if (!image.IsValid()) return;
  // 64-bit, so that products such as `h * W` do not overflow.
  const std::uint64_t W = unsigned(o.width), H = unsigned(o.height), w = image.width, h = image.height;
  switch (o.resizeMode) {
    case kResizeFitWidth:
      // Only shrinks. A 4000x3000 picture at width 1920 gets height 3000 * 1920 / 4000 = 1440; the
      // max keeps a 5000x2 strip from reaching height 0.
      if (w > W) ScaleWithWic(factory, image, unsigned(W), unsigned(std::max<std::uint64_t>(1, h * W / w)));
      break;
    case kResizeFitHeight:
      if (h > H) ScaleWithWic(factory, image, unsigned(std::max<std::uint64_t>(1, w * H / h)), unsigned(H));
      break;
    case kResizeFitBoth: {
      // The smaller ratio keeps both sides inside the box, and fractions are cut off: 1000x333 in
      // 500x500 gives 500x166.
      const double s = std::min(double(H) / double(h), double(W) / double(w));
      if (s < 1.0)
        ScaleWithWic(factory, image, unsigned(std::max(1.0, std::trunc(double(w) * s))),
                     unsigned(std::max(1.0, std::trunc(double(h) * s))));
      break;
    }
    // The one mode that ignores the proportions; it may also enlarge.
    case kResizeAbsolute: ScaleWithWic(factory, image, unsigned(W), unsigned(H)); break;
    case kResizePadCanvas:
      // Margins are transparent only if the output can keep them so; otherwise the background
      // colour is used.
      FitAndPad(factory, image, unsigned(W), unsigned(H), o.background,
                o.transparentPad && o.keepAlpha && FormatCarriesAlpha(o.format));
      break;
    case kResizeCropCanvas: FillAndCrop(factory, image, unsigned(W), unsigned(H)); break;
    default: break;
  }
}

}  // namespace output
