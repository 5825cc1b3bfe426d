#pragma once
// The CPU stages behind the device's effects and half-float drawing (private to platform/gfx).
#include <QImage>
#include <vector>

#include "platform/gfx/effects.h"
#include "platform/gfx/gfx_types.h"

namespace plat::gfx {

// Runs the pointwise `stages` over `srcRect` of `src` and composites the result onto
// `dst` at `dstPos`; colour is then multiplied by `colourScale` and everything by `opacity`.
void CompositeRows(const QImage& src, QRect srcRect, QImage& dst, QPoint dstPos, const std::vector<const Effect*>& stages,
                   CompositeMode mode, float opacity, float colourScale = 1.0f);

bool StagesNeedNeighbours(const std::vector<const Effect*>& stages);
// Runs the stages that read neighbouring pixels (sharpen) over the whole image in place.
void ApplyNeighbourStages(QImage& img, const std::vector<const Effect*>& stages);

// Solid fill of a half-float image; `color` is straight (not premultiplied).
void FillHalf(QImage& dst, const QRect& r, ColorF color, CompositeMode mode);
// Pattern fill of the device pixels `r` of a half-float image: texture `tex` repeated, placed by
// `brush` in user space and `world` from user space to the device, nearest sampling.
void FillPatternHalf(QImage& dst, const QRect& r, const RectF& userRect, const Matrix& world, const QImage& tex,
                     const Matrix& brush);

bool Invert(const Matrix& m, Matrix& out);

// Source-over copy of `q` onto a half-float image through an integer axis mapping:
// pixel (i, j) covers the destination pixel (a*i + b*j + ex, c*i + d*j + ey), where a
// negative step counts from the far edge; a, b, c, d are -1, 0 or 1.
void BlitHalfAxis(QImage& dst, const QImage& q, int a, int b, int c, int d, int ex, int ey, const QRect& clip,
                  float opacity);

}  // namespace plat::gfx
