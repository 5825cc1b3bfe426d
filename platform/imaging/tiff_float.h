#pragma once
// Floating-point TIFF samples in layouts the float pixel formats do not hold as stored:
// 64-bit samples, separate planes, grey (with or without alpha). Each strip, or row of
// tiles, is decoded once for all its planes and its rows are served from it as 32-bit
// float RGB or RGBA.
#include <tiffio.h>

#include <cstdint>
#include <vector>

#include "platform/imaging/imaging.h"

namespace plat::imaging::detail {

class TiffFloatRows {
 public:
  // IEEE samples of 16, 32 or 64 bits; grey or RGB, each with an optional first extra
  // sample taken as alpha; interleaved or in separate planes.
  static bool Takes(uint16_t sampleFormat, uint16_t bits, uint16_t spp, uint16_t photometric);
  // Reads the layout of the directory libtiff stands on; false when it cannot be served.
  bool Open(TIFF* tif, uint32_t width, uint32_t height);
  // kFormat96bppRGBFloat, or the straight or premultiplied 128-bit RGBA float layout.
  PixelFormat Format() const;
  // Rows [y, y + count) into buffer; every band held stays within limits.memoryBytes.
  bool CopyRows(uint32_t y, uint32_t count, uint8_t* buffer, size_t stride, const DecodeLimits& limits);

 private:
  bool ReadBand(uint32_t band, const DecodeLimits& limits);
  float Sample(uint32_t plane, size_t index) const;

  TIFF* tif_ = nullptr;
  uint32_t w_ = 0, h_ = 0;
  uint32_t bytes_ = 4;      // per sample
  uint32_t spp_ = 1;
  uint32_t colours_ = 1;    // 1 grey, 3 RGB
  bool alpha_ = false, associated_ = false;
  bool separate_ = false, tiled_ = false;
  uint32_t bandRows_ = 1, tileW_ = 0;
  uint32_t bandIndex_ = UINT32_MAX;
  size_t planeRowBytes_ = 0;  // one row of one plane
  std::vector<uint8_t> band_, tile_;
};

}  // namespace plat::imaging::detail
