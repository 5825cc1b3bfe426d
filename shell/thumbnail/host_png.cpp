/*
 * Turns premultiplied BGRA pixels into PNG bytes appended to a string. EncodeThumbnailPng checks
 * the geometry and owns the row buffer; Encode drives libpng one row at a time, with
 * StraightRgbaRow converting each row just before it is written. A failure cuts the string back to
 * its former length.
 */
#include "shell/thumbnail/host_png.h"

#include <png.h>

#include <csetjmp>
#include <vector>

namespace vrellshell {

namespace {

void Append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

// Passed because libpng, given a null flush function, may use its own, which treats the io pointer
// as a FILE.
void NoFlush(png_structp) {}

// Level 1 with the Sub filter: a 256-pixel photograph deflates in a fifth of the time the
// default level and the adaptive filter take, for a file some 5 % larger.
constexpr int kDeflateLevel = 1;

// The row buffer belongs to the caller because a libpng error leaves by longjmp, which runs no
// destructors of locals made after setjmp.
bool Encode(const uint8_t* bgra, uint32_t width, uint32_t height, uint32_t stride, std::string& out,
            std::vector<uint8_t>& row) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, Append, NoFlush);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, kDeflateLevel);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_write_info(png, info);
  for (uint32_t y = 0; y < height; ++y) {
    StraightRgbaRow(bgra + static_cast<uint64_t>(y) * stride, width, row.data());
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

void StraightRgbaRow(const uint8_t* bgra, uint32_t width, uint8_t* rgba) {
  for (uint32_t x = 0; x < width; ++x, bgra += 4, rgba += 4) {
    const uint32_t a = bgra[3];
    if (a == 255 || a == 0) {
      rgba[0] = a ? bgra[2] : 0;
      rgba[1] = a ? bgra[1] : 0;
      rgba[2] = a ? bgra[0] : 0;
    } else {
      for (int c = 0; c < 3; ++c) {
        // Undoes the premultiplication, with a / 2 for rounding: 64 at alpha 128 gives 16384 / 128
        // = 128. A colour above its alpha would pass 255, as 120 at alpha 100 gives 306, and is
        // clamped.
        const uint32_t v = (bgra[2 - c] * 255u + a / 2) / a;
        rgba[c] = static_cast<uint8_t>(v > 255 ? 255 : v);
      }
    }
    rgba[3] = static_cast<uint8_t>(a);
  }
}

bool EncodeThumbnailPng(const uint8_t* bgra, uint32_t width, uint32_t height, uint32_t stride, std::string& png) {
  // The product is 64-bit, as a width of 0x40000000 times 4 would wrap to 0 in 32 bits and pass
  // the test.
  if (!bgra || width == 0 || height == 0 || stride < static_cast<uint64_t>(width) * 4) return false;
  std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
  const size_t start = png.size();
  if (Encode(bgra, width, height, stride, png, row)) return true;
  png.resize(start);
  return false;
}

}  // namespace vrellshell
