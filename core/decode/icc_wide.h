#pragma once
// Applying an embedded ICC profile to 16-bit samples before they are reduced to 8 bits:
// reducing first throws away the shadow levels a linear-light (or any wide-gamma)
// profile spreads over many output levels.
#include <cstddef>
#include <cstdint>

#include "core/decode/color_target.h"

namespace vrellcore {

// The transform from 16-bit R, G, B, A samples to 8-bit BGRA that the profile gets on this
// thread: into the target (`ToTarget`) or into sRGB (`SrgbArtifact`). Null when the 8-bit
// road applies as it is: colour management off, a profile under 128 bytes or one that
// cannot be used, one equal to the target, or a thread that keeps the source colours.
cmsHTRANSFORM IccTransformForRgba16(const uint8_t* icc, size_t iccSize);

// Converts width x height samples (rows of width x 8 bytes) through t into straight 8-bit
// BGRA rows at out, stride bytes apart, alpha rounded to 8 bits; marks the colour as
// handled and logs the conversion like the 8-bit step. Returns whether any alpha is below 255.
bool ConvertRgba16WithIcc(cmsHTRANSFORM t, const uint16_t* samples, uint32_t width, uint32_t height, uint8_t* out,
                          int32_t stride, const uint8_t* icc, size_t iccSize);

}  // namespace vrellcore
