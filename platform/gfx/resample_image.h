#pragma once
// The resampling of resample.h over the toolkit's images.
#include <QImage>

#include "platform/gfx/resample.h"

namespace plat::gfx {

inline PixelPlane PlaneOf(const QImage& image) {
  return PixelPlane{const_cast<uint8_t*>(image.constBits()), static_cast<size_t>(image.bytesPerLine()), image.width(),
                    image.height(), image.format() == QImage::Format_RGBA16FPx4_Premultiplied};
}

// Resamples `src` (Format_ARGB32_Premultiplied or Format_RGBA16FPx4_Premultiplied) into a
// new image of the same format, mx.count x my.count pixels, in the source's orientation; a
// null image when the maps select nothing or memory runs out.
inline QImage Resample(const QImage& src, const AxisMap& mx, const AxisMap& my, ResampleKernel kernel) {
  if (mx.count <= 0 || my.count <= 0) return {};
  QImage dst(mx.count, my.count, src.format());
  if (dst.isNull()) return {};
  PixelPlane out = PlaneOf(dst);
  out.bits = dst.bits();
  return ResamplePlane(PlaneOf(src), mx, my, kernel, out) ? dst : QImage();
}

}  // namespace plat::gfx
