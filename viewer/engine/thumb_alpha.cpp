// The JPEG encoder of the thumbnail files (also the region tools' JPEG output) and the
// alpha half of the format: a thumbnail with transparency is stored as its un-premultiplied
// colour over an opaque JPEG plus one zlib stream of its alpha bytes.
#include <libdeflate.h>
#include <turbojpeg.h>

#include <algorithm>
#include <new>

#include "core/base/perf_log.h"
#include "viewer/engine/thumb_disk_cache.h"

namespace engine {

using vrellcore::ImageData;

// Compresses into a buffer that turbojpeg allocates itself (`buf` starts as null), then copies it
// to `out`. Null pixels or an empty size are refused before any handle exists.
bool EncodeJpegBgra(const uint8_t* bgra, int width, int height, int pitch, std::vector<uint8_t>& out, int quality) {
  if (!bgra || width <= 0 || height <= 0) return false;
  tjhandle tj = tjInitCompress();
  if (!tj) return false;
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  const int rc = tjCompress2(tj, bgra, width, pitch, height, TJPF_BGRA, &buf, &size, TJSAMP_420, quality,
                             TJFLAG_FASTDCT);
  bool ok = rc == 0 && buf && size > 0;
  if (ok) {
    try {
      // The copy can throw when memory runs out. Catching it here lets the buffer and the handle
      // below still be released, and the caller gets false instead of an exception.
      out.assign(buf, buf + size);
    } catch (...) {
      ok = false;
    }
  }
  if (buf) tjFree(buf);
  tjDestroy(tj);
  return ok;
}

// Works on premultiplied BGRA and leaves `image` untouched: one pass splits colour from alpha, a
// second fills the transparent pixels, then each half is compressed. `alpha` and its size are set
// only on full success, but `jpeg` may already be filled when the zlib half fails, so on false
// both must be ignored.
bool BuildAlphaThumbPayload(const ImageData& image, std::vector<uint8_t>& jpeg, std::unique_ptr<uint8_t[]>& alpha,
                            size_t* alphaSize, double* jpegMs, double* zlibMs, const char** reason) {
  *alphaSize = 0;
  *jpegMs = 0;
  *zlibMs = 0;
  *reason = nullptr;
  const uint32_t w = image.width, h = image.height;
  if (!image.pixels || w == 0 || h == 0) {
    *reason = "mem";
    return false;
  }
  const uint64_t n = static_cast<uint64_t>(w) * h;
  const uint64_t stride = image.stride ? image.stride : static_cast<uint64_t>(w) * 4;
  std::unique_ptr<uint8_t[]> colour(new (std::nothrow) uint8_t[n * 4]);
  std::unique_ptr<uint8_t[]> plane(new (std::nothrow) uint8_t[n]);
  if (!colour || !plane) {
    *reason = "mem";
    return false;
  }
  // T[a]: the nearest integer to 255 x 65536 / a.
  uint32_t T[256];
  T[0] = 0;
  // A fixed-point reciprocal per alpha value, so that the pixel loop multiplies and shifts instead
  // of dividing. Index 0 has no reciprocal and is never used for colour.
  for (uint32_t a = 1; a < 256; ++a) T[a] = (255u * 65536u + a / 2) / a;
  uint64_t sumA = 0, sumB = 0, sumG = 0, sumR = 0;
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* s = image.pixels.get() + y * stride;
    uint8_t* d = colour.get() + static_cast<uint64_t>(y) * w * 4;
    uint8_t* pa = plane.get() + static_cast<uint64_t>(y) * w;
    for (uint32_t x = 0; x < w; ++x, s += 4, d += 4) {
      const uint8_t a = s[3];
      pa[x] = a;
      d[3] = 255;
      if (a == 255) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
      } else if (a != 0) {
        // Example: alpha 128 and a stored value of 64 give T = 130560, and (64 x 130560 + 32768)
        // >> 16 = 128. The product fits 32 bits even at 255 x T[1] = 4261478400. The clamp catches
        // colour values above their alpha.
        for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(std::min<uint32_t>(255, (s[c] * T[a] + 32768) >> 16));
      }
      if (a > 0) {
        sumA += a;
        sumB += s[0];
        sumG += s[1];
        sumR += s[2];
      }
    }
  }
  uint8_t fill[3] = {0, 0, 0};
  if (sumA > 0) {
    const uint64_t sums[3] = {sumB, sumG, sumR};
    // The sums are of premultiplied values, so dividing by the alpha sum gives an average colour
    // weighted by opacity. Blue 100 at alpha 255 with blue 85 at alpha 85 gives (185 x 255 + 170)
    // / 340 = 139.
    for (int c = 0; c < 3; ++c) fill[c] = static_cast<uint8_t>(std::min<uint64_t>(255, (sums[c] * 255 + sumA / 2) / sumA));
  }
  // The first pass wrote no colour where alpha is 0, so those bytes are still uninitialised. The
  // average colour also keeps hard edges out of the JPEG blocks and shared chroma samples that
  // straddle the outline.
  for (uint64_t i = 0; i < n; ++i)
    if (plane[i] == 0) {
      colour[i * 4 + 0] = fill[0];
      colour[i * 4 + 1] = fill[1];
      colour[i * 4 + 2] = fill[2];
    }
  double t0 = perf::NowMs();
  if (!EncodeJpegBgra(colour.get(), static_cast<int>(w), static_cast<int>(h), static_cast<int>(w * 4), jpeg, 75)) {
    *reason = "jpeg";
    return false;
  }
  *jpegMs = perf::NowMs() - t0;
  t0 = perf::NowMs();
  libdeflate_compressor* z = libdeflate_alloc_compressor(6);
  if (!z) {
    *reason = "mem";
    return false;
  }
  const size_t bound = libdeflate_zlib_compress_bound(z, static_cast<size_t>(n));
  std::unique_ptr<uint8_t[]> packed(new (std::nothrow) uint8_t[bound]);
  if (!packed) {
    libdeflate_free_compressor(z);
    *reason = "mem";
    return false;
  }
  const size_t got = libdeflate_zlib_compress(z, plane.get(), static_cast<size_t>(n), packed.get(), bound);
  libdeflate_free_compressor(z);
  if (got == 0) {
    *reason = "zlib";
    return false;
  }
  *zlibMs = perf::NowMs() - t0;
  // The buffer keeps its full worst-case capacity; only the first `alphaSize` bytes are the
  // stream.
  alpha = std::move(packed);
  *alphaSize = got;
  return true;
}

// Reverses the split: takes the decoded opaque colour and multiplies it by the stored alpha.
// `resultCode` is -1 for missing pixels, an empty size or no memory, a positive libdeflate code
// for a bad stream, and 0 on success. The stream is unpacked into a separate plane first, so a
// failure leaves the pixels unchanged.
bool ApplyAlphaPlane(const uint8_t* zlib, size_t size, ImageData& image, int* resultCode) {
  const uint32_t w = image.width, h = image.height;
  const uint64_t n = static_cast<uint64_t>(w) * h;
  std::unique_ptr<uint8_t[]> plane(n ? new (std::nothrow) uint8_t[n] : nullptr);
  libdeflate_decompressor* z = plane && image.pixels ? libdeflate_alloc_decompressor() : nullptr;
  if (!z) {
    *resultCode = -1;
    return false;
  }
  // No actual-size output: a stream that yields fewer or more bytes than w x h fails.
  const libdeflate_result rc = libdeflate_zlib_decompress(z, zlib, size, plane.get(), static_cast<size_t>(n), nullptr);
  libdeflate_free_decompressor(z);
  if (rc != LIBDEFLATE_SUCCESS) {
    *resultCode = static_cast<int>(rc);
    return false;
  }
  const uint64_t stride = image.stride ? image.stride : static_cast<uint64_t>(w) * 4;
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* p = image.pixels.get() + y * stride;
    const uint8_t* pa = plane.get() + static_cast<uint64_t>(y) * w;
    for (uint32_t x = 0; x < w; ++x, p += 4) {
      const uint32_t a = pa[x];
      if (a == 255) continue;
      p[3] = static_cast<uint8_t>(a);
      // Premultiplies with rounding: 200 at alpha 128 gives (25600 + 127) / 255 = 100. At alpha 0
      // the result is 0, so the fill colour put in by BuildAlphaThumbPayload disappears again.
      for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((p[c] * a + 127) / 255);
    }
  }
  *resultCode = 0;
  return true;
}

}  // namespace engine
