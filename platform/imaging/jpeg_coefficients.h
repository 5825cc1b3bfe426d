#pragma once
// The memory a multi-scan (progressive) JPEG keeps while its scans are read: libjpeg holds
// the coefficients of the whole picture, blocks of 64 coefficients of 2 bytes each, padded
// to whole sampling units. Both JPEG decoders weigh it against their memory limit before
// they start the scans.
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace plat::imaging {

inline std::uint64_t JpegWholeCoefficientBytes(const jpeg_decompress_struct& c) {
  std::uint64_t bytes = 0;
  for (int ci = 0; ci < c.num_components; ++ci) {
    const jpeg_component_info& comp = c.comp_info[ci];
    const std::uint64_t h = static_cast<std::uint64_t>(comp.h_samp_factor);
    const std::uint64_t v = static_cast<std::uint64_t>(comp.v_samp_factor);
    const std::uint64_t bw = (comp.width_in_blocks + h - 1) / h * h, bh = (comp.height_in_blocks + v - 1) / v * v;
    bytes += bw * bh * sizeof(JBLOCK);
  }
  return bytes;
}

}  // namespace plat::imaging
