// QOI files through the QOI reference decoder, inside the generic decoder.
#define QOI_IMPLEMENTATION
#define QOI_NO_STDIO
#include <qoi.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/base/image_budget.h"
#include "core/base/perf_log.h"
#include "core/decode/freeimage_decoder.h"
#include "core/decode/png_decoder.h"

namespace vrellcore {

namespace {

constexpr uint64_t kQoiHeaderBytes = 14;
constexpr uint8_t kQoiEnd[8] = {0, 0, 0, 0, 0, 0, 0, 1};

uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

// True when the chunks of the stream give at least `pixels` pixels before its end.
bool ChunksCoverPixels(const uint8_t* p, uint64_t len, uint64_t pixels) {
  uint64_t covered = 0, pos = 0;
  while (covered < pixels) {
    if (pos >= len) return false;
    const uint8_t b = p[pos];
    if (b == 0xFE) {
      pos += 4;
      covered += 1;
    } else if (b == 0xFF) {
      pos += 5;
      covered += 1;
    } else if ((b & 0xC0) == 0xC0) {
      pos += 1;
      covered += (b & 0x3F) + 1u;
    } else if ((b & 0xC0) == 0x80) {
      pos += 2;
      covered += 1;
    } else {
      pos += 1;
      covered += 1;
    }
  }
  return pos <= len;
}

}  // namespace

bool DecodeQoi(const uint8_t* data, uint64_t size, ImageData& out, const CancelToken* cancel, double* convertMs) {
  if (convertMs) *convertMs = 0;
  if (!data || size < kQoiHeaderBytes + sizeof kQoiEnd || size > static_cast<uint64_t>(INT_MAX)) return false;
  if (std::memcmp(data, "qoif", 4) != 0) return false;
  // The header decides before the reference decoder allocates the whole picture: its own
  // limit (height below 400,000,000 / width), the picture limits and the image budget.
  const uint64_t w = Be32(data + 4), h = Be32(data + 8);
  const uint8_t channels = data[12], colorspace = data[13];
  if (w == 0 || h == 0 || h >= 400000000ull / w || (channels != 3 && channels != 4) || colorspace > 1) return false;
  if (!ImageSizeAllowed(w, h) || w * h * 4 > ImageMemoryBudget()) return false;
  // A stream cut short lacks its end marker or chunks for every pixel; the reference
  // decoder would repeat the last pixel to the end of the picture instead of failing.
  if (std::memcmp(data + size - sizeof kQoiEnd, kQoiEnd, sizeof kQoiEnd) != 0) return false;
  if (!ChunksCoverPixels(data + kQoiHeaderBytes, size - kQoiHeaderBytes - sizeof kQoiEnd, w * h)) return false;
  if (IsCancelled(cancel)) return false;

  qoi_desc desc{};
  uint8_t* rgba = static_cast<uint8_t*>(qoi_decode(data, static_cast<int>(size), &desc, 4));
  if (!rgba) return false;
  struct Free {
    uint8_t* p;
    ~Free() { QOI_FREE(p); }
  } owner{rgba};
  if (desc.width != w || desc.height != h || IsCancelled(cancel)) return false;

  const double t0 = perf::NowMs();
  const uint64_t bytes = w * h * 4;
  std::shared_ptr<uint8_t[]> px = AllocatePixels(bytes);
  if (!px) return false;
  bool translucent = false;
  uint8_t* dst = px.get();
  for (uint64_t i = 0; i < bytes; i += 4) {
    dst[i] = rgba[i + 2];
    dst[i + 1] = rgba[i + 1];
    dst[i + 2] = rgba[i];
    dst[i + 3] = rgba[i + 3];
    translucent |= rgba[i + 3] != 255;
  }
  const uint32_t W = static_cast<uint32_t>(w), H = static_cast<uint32_t>(h);
  if (channels == 4 && translucent) PremultiplyBgra(dst, W, H, W * 4);
  if (convertMs) *convertMs = perf::NowMs() - t0;
  TakeDecodedPicture(out, std::move(px), W, H);
  return true;
}

}  // namespace vrellcore
