/*
 * Decodes a PNG to RGBA with libspng and reorders it to the BGRA layout that Pixel reads. Any step
 * that fails returns a default PngImage, so callers see a whole picture or a null one.
 */
#include "tests/support/png_read.h"

#include <spng.h>

#include <cstdio>
#include <memory>

namespace testenv {

uint32_t PngImage::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  const uint8_t* p = &bgra[(static_cast<size_t>(y) * width + x) * 4];
  // The bytes 10 20 30 FF (hex) in memory give 0xFF302010.
  return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

PngImage ReadPng(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return {};
  // Declared after the file, so the context is freed before the file it reads from is closed.
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), &spng_ctx_free);
  if (!ctx || spng_set_png_file(ctx.get(), file.get()) != 0) return {};
  // Captured frames are window-sized; anything past this is not one of ours.
  spng_set_image_limits(ctx.get(), 1 << 14, 1 << 14);
  spng_ihdr ihdr{};
  size_t size = 0;
  if (spng_get_ihdr(ctx.get(), &ihdr) != 0 || spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size) != 0) return {};
  std::vector<uint8_t> rgba(size);
  // SPNG_DECODE_TRNS applies a tRNS chunk, so transparency stored that way reaches the alpha byte.
  if (spng_decode_image(ctx.get(), rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0) return {};
  PngImage img;
  img.width = static_cast<int>(ihdr.width);
  img.height = static_cast<int>(ihdr.height);
  img.bgra.resize(size);
  // Swaps red and blue; green and alpha keep their places.
  for (size_t i = 0; i + 3 < size; i += 4) {
    img.bgra[i] = rgba[i + 2];
    img.bgra[i + 1] = rgba[i + 1];
    img.bgra[i + 2] = rgba[i];
    img.bgra[i + 3] = rgba[i + 3];
  }
  return img;
}

}  // namespace testenv
