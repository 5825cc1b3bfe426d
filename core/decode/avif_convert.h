#pragma once
// libavif's YUV to RGB conversion spread over threads: libavif of this version converts on
// the calling thread only, so large pictures are cut into bands of rows, each converted as
// a view of the image on the band pool.
#include <avif/avif.h>

namespace vrellcore {

// Converts image into rgb (pixels and rowBytes set by the caller, for the image's size) with
// up to threads bands at once; the result is the same as one avifImageYUVToRGB call. Pictures
// below 1,000,000 pixels, or a thread count below 2, convert on the calling thread.
avifResult AvifYuvToRgbThreaded(const avifImage* image, const avifRGBImage& rgb, int threads);

}  // namespace vrellcore
