#pragma once
// Separable resampling of a premultiplied picture region onto a pixel grid aligned with
// the device's pixels: the pre-scale behind cubic and high-quality interpolation. Over plain
// rows of pixels, so the imaging component's cubic scaler uses it without the toolkit;
// resample_image.h gives it over the toolkit's images.
#include <cstddef>
#include <cstdint>

namespace plat::gfx {

enum class ResampleKernel : uint8_t {
  Nearest = 0,
  Linear = 1,      // tent over the four nearest texels, not widened on reduction
  CatmullRom = 2,  // cubic sampling of 4 x 4 texels
  HighQuality = 3, // Lanczos-3 widened by the reduction factor (box pre-reduction first), cubic when enlarging
};

// One output axis: output index i (pixel centre) samples the source at
// first + i * step (source pixel j has its centre at j + 0.5).
struct AxisMap {
  double first = 0.5;
  double step = 1.0;
  int count = 0;
  int srcBegin = 0;  // source pixels usable (edges are clamped to this range)
  int srcEnd = 0;
};

// A picture's rows: premultiplied 8-bit pixels (memory B, G, R, A) or, with `half`,
// premultiplied half floats R, G, B, A.
struct PixelPlane {
  uint8_t* bits = nullptr;
  size_t stride = 0;  // bytes from one row to the next
  int width = 0, height = 0;
  bool half = false;
  uint8_t* Row(int y) const { return bits + static_cast<size_t>(y) * stride; }
};

// Resamples `src` into `dst`, mx.count x my.count pixels of the source's kind made by the
// caller, in the source's orientation; false (dst untouched or partly written) when the
// maps select no source pixel or memory runs out.
bool ResamplePlane(const PixelPlane& src, const AxisMap& mx, const AxisMap& my, ResampleKernel kernel,
                   const PixelPlane& dst);

}  // namespace plat::gfx
