#pragma once
// JPEGs written through libjpeg itself, for what TurboJPEG's encoder does not write:
// free sampling factors per component, CMYK samples as given, with or without an Adobe marker.
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace fixtures {

using Bytes = std::vector<uint8_t>;

// A w x h YCbCr JPEG of a smooth gradient whose three components sample as `factors`
// ({h, v} each, the first for Y).
Bytes MakeSampledJpeg(int w, int h, const std::array<std::pair<int, int>, 3>& factors, int quality = 95);
// A CMYK JPEG of vertical stripes, one per entry of `stripes` (the samples as stored, C, M,
// Y, K), with an Adobe marker or without one.
Bytes MakeCmykStripesJpeg(int w, int h, const std::vector<std::array<uint8_t, 4>>& stripes, bool adobeMarker);

}  // namespace fixtures
