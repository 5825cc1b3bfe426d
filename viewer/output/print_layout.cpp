/*
 * Works out where a picture lands on the paper and makes the bitmap that is printed there.
 * ComputePageLayout places it in millimetres, and PlaceOnDevice turns a valid layout into printer
 * pixels measured from the printable origin. The bitmap is made separately: TakePrintBitmap reuses
 * the picture's own pixels where it can and otherwise falls back on the copy of MakePrintBitmap.
 * No state is kept between calls.
 */
#include "viewer/output/print_layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace output::printmgr {

PageLayout ComputePageLayout(std::uint32_t imageWidth, std::uint32_t imageHeight, bool rotate, bool fit,
                             std::int32_t scalePercent, double paperWidth, double paperHeight, std::int32_t marginLeft,
                             std::int32_t marginTop, std::int32_t marginRight, std::int32_t marginBottom) {
  double w = imageWidth, h = imageHeight;
  // From here w and h are the sides as they lie on the paper, so the rest needs no case for
  // rotation.
  if (rotate) std::swap(w, h);
  PageLayout l;
  l.areaX = marginLeft;
  l.areaY = marginTop;
  l.areaWidth = paperWidth - marginLeft - marginRight;
  l.areaHeight = paperHeight - marginTop - marginBottom;
  // The negated comparisons also catch NaN. The area is already filled in, but valid stays false
  // and the image rectangle stays zero.
  if (!(w > 0) || !(h > 0) || !(l.areaWidth > 0) || !(l.areaHeight > 0)) return l;
  const double sx = l.areaWidth / w, sy = l.areaHeight / h;
  // On 210 × 297 mm with margins of 10 the area is 190 × 277. A 4000 × 3000 picture has factors
  // 0.0475 and 0.0923: fit takes the larger and gives 369.3 × 277 mm, 100 percent takes the
  // smaller and gives 190 × 142.5 mm.
  const double s = fit ? std::max(sx, sy) : std::max(scalePercent, 1) / 100.0 * std::min(sx, sy);
  l.imageWidth = s * w;
  l.imageHeight = s * h;
  // Goes negative when the picture is wider than the area: (190 − 369.3) / 2 + 10 is about −79.7
  // mm.
  l.imageX = (l.areaWidth - l.imageWidth) * 0.5 + marginLeft;
  l.imageY = (l.areaHeight - l.imageHeight) * 0.5 + marginTop;
  l.valid = true;
  return l;
}

int RoundToInt(double value) {
  // Checked before rounding, because lround and the cast have no defined result for a value
  // outside their range.
  if (!std::isfinite(value) || value >= 2147483647.5 || value < -2147483648.5) return 0;
  return static_cast<int>(std::lround(value));
}

namespace {
// An inch is 25.4 mm: 210 mm at 300 dpi is 2480.3, so 2480 pixels.
int Pixels(double mm, int dpi) { return RoundToInt(mm / 25.4 * dpi); }
}  // namespace

DevicePlacement PlaceOnDevice(const PageLayout& l, int dpiX, int dpiY, int offsetX, int offsetY) {
  DevicePlacement p;
  p.x = Pixels(l.imageX, dpiX) - offsetX;
  p.y = Pixels(l.imageY, dpiY) - offsetY;
  // The size is the difference of two rounded edges, not a rounded size, so the far edge is
  // rounded like the clip's edges. A tiny picture still gets one pixel.
  p.width = std::max(1, Pixels(l.imageX + l.imageWidth, dpiX) - Pixels(l.imageX, dpiX));
  p.height = std::max(1, Pixels(l.imageY + l.imageHeight, dpiY) - Pixels(l.imageY, dpiY));
  p.clip.left = Pixels(l.areaX, dpiX) - offsetX;
  p.clip.top = Pixels(l.areaY, dpiY) - offsetY;
  p.clip.right = Pixels(l.areaX + l.areaWidth, dpiX) - offsetX;
  p.clip.bottom = Pixels(l.areaY + l.areaHeight, dpiY) - offsetY;
  return p;
}

void PaperFromDevice(int physicalWidth, int physicalHeight, int dpiX, int dpiY, double& widthMm, double& heightMm) {
  if (dpiX >= 1) widthMm = static_cast<double>(physicalWidth) / dpiX * 25.4;
  if (dpiY >= 1) heightMm = static_cast<double>(physicalHeight) / dpiY * 25.4;
}

namespace {

bool Printable(const vrellcore::ImageData& image) {
  return image.IsValid() && vrellcore::ImageSizeAllowed(image.width, image.height) &&
         image.stride >= static_cast<std::uint64_t>(image.width) * 4;
}

// Each row's pixels on white paper: each colour channel plus 255 − alpha, capped; alpha 255.
// dst may be the picture's own pixels.
void OnPaper(const vrellcore::ImageData& image, std::uint8_t* dst) {
  const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 4;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* src = image.pixels.get() + static_cast<std::size_t>(y) * image.stride;
    std::uint8_t* out = dst + y * rowBytes;
    for (std::size_t x = 0; x < rowBytes; x += 4) {
      // Adding 255 − alpha puts colour already multiplied by its alpha on white: 64 at alpha 128
      // becomes 64 + 127 = 191. Alpha is read before it is overwritten, which working in place
      // depends on.
      const unsigned paper = 255u - src[x + 3];
      out[x] = static_cast<std::uint8_t>(std::min(255u, src[x] + paper));
      out[x + 1] = static_cast<std::uint8_t>(std::min(255u, src[x + 1] + paper));
      out[x + 2] = static_cast<std::uint8_t>(std::min(255u, src[x + 2] + paper));
      out[x + 3] = 255;
    }
  }
}

void ReleasePixels(void* held) { delete static_cast<std::shared_ptr<std::uint8_t[]>*>(held); }

}  // namespace

HBITMAP MakePrintBitmap(const vrellcore::ImageData& image, std::int32_t& width, std::int32_t& height) {
  width = height = 0;
  if (!Printable(image)) return nullptr;
  void* bits = nullptr;
  HBITMAP bitmap = plat::NewTopDownDib(static_cast<int>(image.width), static_cast<int>(image.height), &bits);
  if (!bitmap) return nullptr;
  OnPaper(image, static_cast<std::uint8_t*>(bits));
  width = static_cast<std::int32_t>(image.width);
  height = static_cast<std::int32_t>(image.height);
  return bitmap;
}

HBITMAP TakePrintBitmap(vrellcore::ImageData& image, std::int32_t& width, std::int32_t& height) {
  HBITMAP bitmap = nullptr;
  if (Printable(image) && image.stride == static_cast<std::uint64_t>(image.width) * 4 &&
      image.pixels.use_count() == 1) {
    width = height = 0;
    // A second share on the heap keeps the pixels alive for the bitmap after the picture is
    // emptied; ReleasePixels is handed over to drop it.
    auto* held = new std::shared_ptr<std::uint8_t[]>(image.pixels);
    bitmap = plat::DibOverPixels(static_cast<int>(image.width), static_cast<int>(image.height), held->get(),
                                 &ReleasePixels, held);
    if (bitmap) {
      // Done only once the bitmap exists, so after a failure the pixels are unchanged for
      // MakePrintBitmap.
      OnPaper(image, held->get());
      width = static_cast<std::int32_t>(image.width);
      height = static_cast<std::int32_t>(image.height);
    } else {
      delete held;
    }
  }
  if (!bitmap) bitmap = MakePrintBitmap(image, width, height);
  if (bitmap) image = vrellcore::ImageData{};
  return bitmap;
}

}  // namespace output::printmgr
