#pragma once
// Small DNG files written in the test: a Bayer (RGGB) or one-channel linear raw image in a
// SubIFD, and IFD0 holding the embedded preview (a JPEG, or an uncompressed RGB bitmap).
#include <cstdint>
#include <vector>

#include "tests/decode/fixtures.h"

namespace fixtures {

struct DngSpec {
  int rawW = 600, rawH = 400;
  bool monochrome = false;  // one-channel LinearRaw instead of a colour filter array
  int orientation = 1;      // TIFF orientation of IFD0
  // The preview: a JPEG when jpeg is not empty, else an uncompressed RGB bitmap of
  // bitmapW x bitmapH when those are set, else none.
  Bytes jpeg;
  int bitmapW = 0, bitmapH = 0;
};

// The raw scene: the left half red, the right half blue, on a mid-grey green level.
Bytes MakeDng(const DngSpec& spec);

}  // namespace fixtures
