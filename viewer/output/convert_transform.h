#pragma once
// Turning a picture by quarter turns and bringing it to a new size for a conversion. Every
// operation puts a new packed buffer into the record (other holders keep the old one) and
// keeps to the picture limits: a request beyond them, or a failed allocation, is false with
// the picture unchanged.
#include "core/decode/image_data.h"
#include "platform/imaging/imaging.h"
#include "viewer/output/convert_options.h"

namespace output {

// Clockwise by 90, 180 or 270 degrees (other angles reduce to 0..359; 0 changes nothing).
bool RotateImage(vrellcore::ImageData& image, int degrees);
// Fant scaling to width × height through the imaging component's scaler.
bool ScaleWithWic(plat::imaging::Factory* factory, vrellcore::ImageData& image, unsigned width, unsigned height);
// Reduced to fit the box (never enlarged) and centred on a box-sized canvas of the background
// colour (0x00BBGGRR, opaque) or of transparent pixels.
bool FitAndPad(plat::imaging::Factory* factory, vrellcore::ImageData& image, unsigned boxWidth, unsigned boxHeight,
               std::uint32_t background, bool transparent);
// Scaled to cover the box, then its centre cut to the box.
bool FillAndCrop(plat::imaging::Factory* factory, vrellcore::ImageData& image, unsigned boxWidth, unsigned boxHeight);
// The options' resize mode; a failure leaves the picture as it was.
void ApplyResize(plat::imaging::Factory* factory, vrellcore::ImageData& image, const ConvertOptions& options);

}  // namespace output
