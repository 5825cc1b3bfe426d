#pragma once
// The Gaussian blur stage of the software device (private to platform/gfx): three box
// passes per axis whose widths match the standard deviation.
#include <QImage>

namespace plat::gfx {

// Blurs `img` in place. With clampEdges the pixels beyond the edges repeat the edge pixel,
// otherwise they are transparent; the result keeps the image's size either way.
void GaussianBlurInPlace(QImage& img, float standardDeviation, bool clampEdges);

// The factor by which a blur of this deviation works on a reduced copy (1: at full size).
int ReducedBlurFactor(float standardDeviation);

// The three box widths (odd, at least 1) whose passes approximate the deviation.
void GaussianBoxWidths(float standardDeviation, int widths[3]);

}  // namespace plat::gfx
