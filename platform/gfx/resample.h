#pragma once
// Separable resampling of a premultiplied picture region onto a pixel grid aligned with
// the device's pixels: the pre-scale behind cubic and high-quality interpolation.
#include <QImage>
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

// Resamples `src` (Format_ARGB32_Premultiplied or Format_RGBA16FPx4_Premultiplied) into a
// new image of the same format, mx.count x my.count pixels, in the source's orientation.
QImage Resample(const QImage& src, const AxisMap& mx, const AxisMap& my, ResampleKernel kernel);

}  // namespace plat::gfx
