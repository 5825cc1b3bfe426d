#pragma once
// The scaler of Interpolation::HighQualityCubic.
#include <memory>

#include "platform/imaging/imaging.h"

namespace plat::imaging {

// The source (32bppPBGRA or 32bppBGR, read whole) resampled to width × height with
// Catmull-Rom, pixel centres mapped onto pixel centres, edges repeated; the result keeps the
// source's format. Null for another format, an empty size or a failed read or allocation.
std::unique_ptr<BitmapSource> CreateCubicScaler(BitmapSource& source, uint32_t width, uint32_t height);

}  // namespace plat::imaging
