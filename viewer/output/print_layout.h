#pragma once
// Where a picture lands on the paper: the page layout in millimetres, its mapping to printer
// device pixels, and the conversion of a decoded picture into the bitmap that is printed.
#include <cstdint>

#include "core/decode/image_data.h"
#include "platform/window/gdi.h"

namespace output::printmgr {

// Millimetres from the paper's top-left corner. The image may reach past the area; what lies
// outside the area is clipped away when drawing.
struct PageLayout {
  double areaX = 0, areaY = 0, areaWidth = 0, areaHeight = 0;
  double imageX = 0, imageY = 0, imageWidth = 0, imageHeight = 0;
  bool valid = false;
};

// With rotate the picture is turned a quarter turn on the paper; with fit it covers the area
// (the scale is then unused); otherwise scale percent (at least 1) of the size that touches the
// area from inside. The picture is centred on the area.
PageLayout ComputePageLayout(std::uint32_t imageWidth, std::uint32_t imageHeight, bool rotate, bool fit,
                             std::int32_t scalePercent, double paperWidth, double paperHeight, std::int32_t marginLeft,
                             std::int32_t marginTop, std::int32_t marginRight, std::int32_t marginBottom);

// The nearest integer, halves away from zero; 0 for a value that is not finite or does not
// fit 32 bits.
int RoundToInt(double value);

// A layout in printer pixels: the destination rectangle of the picture and the clip of the
// printable area, both relative to the printable origin (the physical offsets).
struct DevicePlacement {
  int x = 0, y = 0, width = 1, height = 1;
  RECT clip{0, 0, 0, 0};
};
DevicePlacement PlaceOnDevice(const PageLayout& layout, int dpiX, int dpiY, int offsetX, int offsetY);

// The paper size in millimetres of a device's physical size in pixels; a dimension whose
// resolution is below 1 keeps its fallback.
void PaperFromDevice(int physicalWidth, int physicalHeight, int dpiX, int dpiY, double& widthMm, double& heightMm);

// A top-down 32-bit DIB section of the picture on white paper (each colour channel plus
// 255 − alpha, capped at 255; alpha 255). Null for an empty picture, one past the bitmap limits
// or a failed DIB section.
HBITMAP MakePrintBitmap(const vrellcore::ImageData& image, std::int32_t& width, std::int32_t& height);
// The same bitmap made of a picture that is not needed afterwards, which is emptied once the
// bitmap is made (kept when none can be): where
// nothing else shares its pixels and its rows are packed, they are put on white paper in place
// and become the bitmap's, so the picture is never held twice.
HBITMAP TakePrintBitmap(vrellcore::ImageData& image, std::int32_t& width, std::int32_t& height);

}  // namespace output::printmgr
