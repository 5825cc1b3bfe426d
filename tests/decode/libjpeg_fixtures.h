#pragma once
// JPEGs written through libjpeg itself, for what TurboJPEG's encoder does not write:
// free sampling factors per component, CMYK samples as given, with or without an Adobe marker.
// jpeglib.h needs FILE and size_t declared first.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <utility>
#include <vector>

namespace fixtures {

using Bytes = std::vector<uint8_t>;

// A compressor writing into memory; the library's error exit throws (the writes here are
// of valid settings, so it does not happen).
struct MemoryJpegWriter {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  unsigned char* out = nullptr;
  unsigned long size = 0;
  MemoryJpegWriter() {
    c.err = jpeg_std_error(&err);
    err.error_exit = [](j_common_ptr) { throw std::runtime_error("libjpeg encode"); };
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &out, &size);
  }
  ~MemoryJpegWriter() {
    jpeg_destroy_compress(&c);
    std::free(out);
  }
  Bytes Write(const std::vector<uint8_t>& samples) {
    jpeg_start_compress(&c, TRUE);
    const size_t pitch = static_cast<size_t>(c.image_width) * c.input_components;
    while (c.next_scanline < c.image_height) {
      JSAMPROW row = const_cast<uint8_t*>(samples.data()) + c.next_scanline * pitch;
      jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    return Bytes(out, out + size);
  }
};

// A w x h YCbCr JPEG of a smooth gradient whose three components sample as `factors`
// ({h, v} each, the first for Y).
Bytes MakeSampledJpeg(int w, int h, const std::array<std::pair<int, int>, 3>& factors, int quality = 95);
// A CMYK JPEG of vertical stripes, one per entry of `stripes` (the samples as stored, C, M,
// Y, K), with an Adobe marker or without one.
Bytes MakeCmykStripesJpeg(int w, int h, const std::vector<std::array<uint8_t, 4>>& stripes, bool adobeMarker);

}  // namespace fixtures
