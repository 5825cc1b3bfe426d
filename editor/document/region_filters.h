#pragma once
// The rectangles of the region filters and the one-line box blur they are made of.
#include <cstdint>

#include "platform/win/types.h"

namespace uikit {

// Normalises r (left ≤ right, top ≤ bottom) and clamps it to 0..width × 0..height; true when
// the result is not empty.
bool ClampRect(RECT& r, int width, int height);
// ⌊√(|width| × |height|)⌋ of the rectangle; 0 when either side is 0.
int RectMeanSide(const RECT& r);

}  // namespace uikit

namespace BgraImage {

// One line of length 4-byte samples, step bytes apart, box-blurred with radius from src into
// dst: each byte is the rounded mean of the 2·radius + 1 samples about it, the edge samples
// repeating. Time proportional to the length whatever the radius.
void BoxBlurLine(const std::uint8_t* src, std::uint8_t* dst, int length, int step, int radius);

}  // namespace BgraImage
