/*
 * Turns tight BGRA rows into an in-memory PNG with libspng, one row at a time, so just a single
 * converted row is held besides the input and the output. The encoder hands finished bytes to a
 * stream callback that appends them to the caller's vector.
 */
#include "viewer/region/crop_png.h"

#include <spng.h>

#include <cstring>
#include <memory>
#include <new>

namespace region::search {
namespace {

struct Writer {
  std::vector<std::uint8_t>* out;
};

// libspng is C code, so a bad_alloc must not leave this callback; it becomes an error code that
// makes the encode fail.
int Append(spng_ctx*, void* user, void* data, size_t length) {
  auto* w = static_cast<Writer*>(user);
  try {
    const auto* p = static_cast<const std::uint8_t*>(data);
    w->out->insert(w->out->end(), p, p + length);
  } catch (const std::bad_alloc&) {
    return SPNG_IO_ERROR;
  }
  return 0;
}

}  // namespace

bool EncodeClipboardPng(const std::uint8_t* bgra, std::uint32_t width, std::uint32_t height,
                        std::vector<std::uint8_t>& png) {
  png.clear();
  if (!bgra || width == 0 || height == 0) return false;
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
  if (!ctx) return false;
  Writer writer{&png};
  if (spng_set_png_stream(ctx.get(), Append, &writer) != 0) return false;
  spng_ihdr ihdr{};
  ihdr.width = width;
  ihdr.height = height;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  if (spng_set_ihdr(ctx.get(), &ihdr) != 0) return false;
  spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 1);
  // One filter (Sub) for every row: trying all five per row doubles the time for little gain
  // on photographs.
  spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_SUB);
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 0);
  // With a null image and the progressive flag this call just prepares the encoder; the pixels
  // follow in the row loop.
  if (spng_encode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE) != 0)
    return false;
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  std::vector<std::uint8_t> row;
  try {
    row.resize(rowBytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* src = bgra + rowBytes * y;
    for (size_t x = 0; x < rowBytes; x += 4) {
      // Red and blue swap places: the bytes 10, 20, 30, 255 become 30, 20, 10, 255.
      row[x] = src[x + 2];
      row[x + 1] = src[x + 1];
      row[x + 2] = src[x];
      row[x + 3] = src[x + 3];
    }
    const int rc = spng_encode_row(ctx.get(), row.data(), rowBytes);
    // SPNG_EOI is the normal answer to the last row; on an earlier row it counts as a failure.
    if (rc != 0 && !(rc == SPNG_EOI && y + 1 == height)) {
      png.clear();
      return false;
    }
  }
  return !png.empty();
}

}  // namespace region::search
