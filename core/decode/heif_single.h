#pragma once
// A HEIF picture coded as one HEVC image (the primary item an 'hvc1' of its own, as cameras
// and encoders write most) reduced for a box straight from the decoder's planes: the item's
// NAL units go to libde265, and its Y'CbCr rows are turned into RGB one at a time and summed
// into the blocks of the reduced picture. libheif's copy of the planes and its RGB
// picture are never made, so the decode holds libde265's own frame and little more.
#include <cstddef>
#include <cstdint>

#include "core/decode/cancel.h"
#include "core/decode/heif_tiles.h"

namespace vrellcore {

struct HeifCodedImage {
  uint32_t item = 0;
  uint32_t width = 0, height = 0;  // the item's extent
  uint32_t chroma = 1;             // of its configuration: 1 4:2:0, 2 4:2:2, 3 4:4:4
  size_t configBegin = 0, configEnd = 0;  // the hvcC payload in the file
  // The turn as the grid's (heif_tiles.h).
  uint8_t quarterTurns = 0;
  int8_t mirror = -1;
  // How its Y'CbCr becomes RGB: the matrix (H.273 codes 1, 2, 5, 6 or 9) and range of its
  // nclx colour box, BT.601 at full range when it has none (as libheif takes it).
  uint16_t matrix = 6;
  bool fullRange = true;
};

// The primary item as one 8-bit 'hvc1' image this route reproduces: false for a grid, another
// codec, samples above 8 bits, monochrome, a clean aperture, a turn together with a mirror,
// or another colour matrix.
bool ReadHeifCodedImage(const uint8_t* data, size_t size, HeifCodedImage& out);

// The bytes the reduced decode holds at once: the coded data, libde265's planes and its
// per-block records, the sums and the picture.
uint64_t HeifCodedReducedBytes(const HeifCodedImage& image, uint32_t factor, uint64_t fileBytes);

// The smallest factor from `factor` on whose reduced decode fits `budget` bytes (a picture that
// falls short of the box rather than none); 0 when even the decoder's frame does not fit.
uint32_t HeifCodedFactorWithin(const HeifCodedImage& image, uint32_t factor, uint64_t fileBytes, uint64_t budget);

// Decodes the image reduced by the factor, turned as it says; false when the decoder fails,
// gives another picture than the item declares, or the decode is cancelled.
bool DecodeHeifCodedReduced(const uint8_t* data, size_t size, const HeifCodedImage& image, uint32_t factor,
                            const CancelToken* cancel, HeifReducedPicture& out);

}  // namespace vrellcore
