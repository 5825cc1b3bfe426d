/*
 * Builds JPEG test images in memory from computed samples. Both functions fill an interleaved
 * buffer, describe it on the compressor inside a MemoryJpegWriter and let Write run the
 * compression. The order of settings matters: input description first, then the library defaults,
 * then the overrides that the defaults would wipe out.
 */
#include "tests/decode/libjpeg_fixtures.h"

namespace fixtures {

Bytes MakeSampledJpeg(int w, int h, const std::array<std::pair<int, int>, 3>& factors, int quality) {
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      // Dividing by w - 1 makes the last column reach exactly 255; a one-pixel width divides by 1
      // instead of 0.
      p[0] = static_cast<uint8_t>((x * 255) / (w > 1 ? w - 1 : 1));
      p[1] = static_cast<uint8_t>((y * 255) / (h > 1 ? h - 1 : 1));
      p[2] = static_cast<uint8_t>(((x + y) * 3) & 0xFF);
    }
  MemoryJpegWriter j;
  j.c.image_width = static_cast<JDIMENSION>(w);
  j.c.image_height = static_cast<JDIMENSION>(h);
  j.c.input_components = 3;
  j.c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&j.c);
  jpeg_set_quality(&j.c, quality, TRUE);
  for (int k = 0; k < 3; ++k) {
    j.c.comp_info[k].h_samp_factor = factors[k].first;
    j.c.comp_info[k].v_samp_factor = factors[k].second;
  }
  return j.Write(rgb);
}

Bytes MakeCmykStripesJpeg(int w, int h, const std::vector<std::array<uint8_t, 4>>& stripes, bool adobeMarker) {
  std::vector<uint8_t> cmyk(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Integer scaling picks the stripe, so `stripes` must not be empty: with w = 10 and 3
      // stripes, x = 3 gives 9 / 10 = 0 and x = 4 gives 12 / 10 = 1.
      const auto& s = stripes[static_cast<size_t>(x) * stripes.size() / static_cast<size_t>(w)];
      for (int c = 0; c < 4; ++c) cmyk[(static_cast<size_t>(y) * w + x) * 4 + c] = s[c];
    }
  MemoryJpegWriter j;
  j.c.image_width = static_cast<JDIMENSION>(w);
  j.c.image_height = static_cast<JDIMENSION>(h);
  j.c.input_components = 4;
  j.c.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&j.c);
  jpeg_set_quality(&j.c, 98, TRUE);
  // The defaults turn the marker on for CMYK, so this has to follow them.
  j.c.write_Adobe_marker = adobeMarker ? TRUE : FALSE;
  return j.Write(cmyk);
}

}  // namespace fixtures
