// libFuzzer target: any bytes through the DC-only 1/8 JPEG decode, its pieces of entropy
// data at the size rule or a few bytes long (from the input length), under the fuzz image
// budget. A file it decodes must be one libjpeg decodes at 1/8 to the same samples.
// jpeglib.h needs FILE and size_t declared first.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/base/image_budget.h"
#include "core/decode/jpeg_dc_decode.h"
#include "tests/fuzz/fuzz_budget.h"

namespace {

struct Jump {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

// libjpeg's 1/8 decode as Y, Cb, Cr, 255 (grey in all three); false on its error exit.
// Free of objects with destructors: the error exit jumps back here.
bool LibjpegEighth(const uint8_t* data, size_t size, uint8_t* out, int width, int height, uint8_t* row) {
  jpeg_decompress_struct d;
  Jump err;
  d.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = [](j_common_ptr c) { longjmp(reinterpret_cast<Jump*>(c->err)->jump, 1); };
  err.mgr.output_message = [](j_common_ptr) {};
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, data, static_cast<unsigned long>(size));
  jpeg_read_header(&d, TRUE);
  d.scale_num = 1;
  d.scale_denom = 8;
  const bool grey = d.num_components == 1;
  d.out_color_space = grey ? JCS_GRAYSCALE : JCS_YCbCr;
  jpeg_start_decompress(&d);
  if (static_cast<int>(d.output_width) != width || static_cast<int>(d.output_height) != height) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  const int n = d.output_components;
  while (d.output_scanline < d.output_height) {
    uint8_t* o = out + static_cast<size_t>(d.output_scanline) * static_cast<size_t>(width) * 4;
    JSAMPROW p = row;
    if (jpeg_read_scanlines(&d, &p, 1) != 1) break;
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) o[x * 4 + c] = row[x * n + (grey ? 0 : c)];
  }
  jpeg_abort_decompress(&d);
  jpeg_destroy_decompress(&d);
  return true;
}

// The frame size from the first SOF0/SOF1 marker, or false.
bool FrameSize(const uint8_t* data, size_t size, int& width, int& height) {
  for (size_t at = 2; at + 9 <= size;) {
    if (data[at] != 0xFF) return false;
    const uint8_t code = data[at + 1];
    const size_t len = static_cast<size_t>(data[at + 2] << 8 | data[at + 3]);
    if (code == 0xC0 || code == 0xC1) {
      height = data[at + 5] << 8 | data[at + 6];
      width = data[at + 7] << 8 | data[at + 8];
      return width > 0 && height > 0;
    }
    at += 2 + len;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbudget::Install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr size_t kPieces[] = {0, 3, 29};
  int w = 0, h = 0;
  if (!FrameSize(data, size, w, h)) return 0;
  w = (w + 7) / 8;
  h = (h + 7) / 8;
  const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  if (bytes > (64u << 20)) return 0;
  std::vector<uint8_t> ours(bytes);
  vrellcore::SetJpegDcPieceBytesForTesting(kPieces[size % 3]);
  const bool ok = vrellcore::DecodeJpegDcEighth(data, size, w, h, ours.data(), vrellcore::ImageMemoryBudget(),
                                                nullptr, vrellcore::JpegDcPixels::YCbCrFull);
  vrellcore::SetJpegDcPieceBytesForTesting(0);
  if (!ok) return 0;
  std::vector<uint8_t> theirs(bytes, 255), row(static_cast<size_t>(w) * 4);
  if (!LibjpegEighth(data, size, theirs.data(), w, h, row.data())) std::abort();  // ours read what libjpeg refuses
  for (size_t i = 0; i < bytes; ++i)
    if (ours[i] != theirs[i]) std::abort();
  return 0;
}
