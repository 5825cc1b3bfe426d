#pragma once
// Bilinear sampling of an opaque 8-bit premultiplied picture onto a surface through an
// axis-aligned scale, in bands on the band pool: the frames of a picture whose scale changes
// every frame (a slow zoom), drawn from one pre-scale close to their own size.
#include <QImage>
#include <QRect>

namespace plat::gfx {

// Writes the surface pixels of `area` whose centres fall inside `q` placed by
// x' = sx * x + tx, y' = sy * y + ty (sx, sy > 0): each pixel centre is mapped back into `q`
// and read bilinearly, the edges clamped. Both images Format_ARGB32_Premultiplied, `q` opaque.
// False, drawing nothing, for any other format or an empty placement.
bool SampleOpaqueScaled(const QImage& q, QImage& surface, const QRect& area, double sx, double tx, double sy,
                        double ty);

}  // namespace plat::gfx
