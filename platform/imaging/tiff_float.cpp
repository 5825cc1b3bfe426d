/*
 * Serves float TIFF rows as 32-bit float RGB or RGBA from a cache holding one decoded band, which
 * is a strip or a row of tiles. Open records the layout and has to succeed before the other
 * members are used; it does not look at the sample format, so Takes has to accept that first.
 * CopyRows maps a row to its band, has ReadBand decode it when it is not the cached one, and
 * fetches values through Sample. Asking for rows in increasing order decodes a band once, while
 * jumping back and forth between bands decodes them again.
 */
#include "platform/imaging/tiff_float.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/half.h"

namespace plat::imaging::detail {

bool TiffFloatRows::Takes(uint16_t sampleFormat, uint16_t bits, uint16_t spp, uint16_t photometric) {
  if (sampleFormat != SAMPLEFORMAT_IEEEFP || (bits != 16 && bits != 32 && bits != 64)) return false;
  if (photometric == PHOTOMETRIC_RGB) return spp >= 3;
  return photometric == PHOTOMETRIC_MINISBLACK && spp >= 1;
}

bool TiffFloatRows::Open(TIFF* tif, uint32_t width, uint32_t height) {
  tif_ = tif, w_ = width, h_ = height;
  uint16_t bits = 32, spp = 1, planar = PLANARCONFIG_CONTIG, photo = PHOTOMETRIC_MINISBLACK;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photo);
  bytes_ = bits / 8, spp_ = spp;
  colours_ = photo == PHOTOMETRIC_RGB ? 3 : 1;
  if (spp_ < colours_ || w_ == 0 || h_ == 0) return false;
  alpha_ = spp_ > colours_;
  uint16_t extra = 0;
  uint16_t* kinds = nullptr;
  // An extra sample that is not marked as associated still counts as alpha, but is reported as
  // straight.
  associated_ = alpha_ && TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extra, &kinds) && extra >= 1 && kinds &&
                kinds[0] == EXTRASAMPLE_ASSOCALPHA;
  separate_ = planar == PLANARCONFIG_SEPARATE;
  tiled_ = TIFFIsTiled(tif) != 0;
  // In separate planes a pixel takes one sample per plane: 64-bit RGB gives 8 bytes here, against
  // 24 when interleaved.
  const uint64_t pixelBytes = uint64_t(separate_ ? 1 : spp_) * bytes_;
  planeRowBytes_ = static_cast<size_t>(uint64_t(w_) * pixelBytes);
  if (tiled_) {
    uint32_t tw = 0, th = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
    if (tw == 0 || th == 0) return false;
    // A tile of the declared size must fit in what libtiff decodes a tile to (divided, as
    // the product of two 32-bit sides and the pixel size may not fit 64 bits).
    if (TIFFTileSize64(tif) / pixelBytes / tw < th) return false;
    tileW_ = tw, bandRows_ = th;
  } else {
    uint32_t rps = h_;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rps);
    bandRows_ = rps;
  }
  // A strip height beyond the picture, as with the default of one strip for the whole image,
  // shrinks to h_. The lower bound keeps the division by bandRows_ in CopyRows valid.
  bandRows_ = std::clamp<uint32_t>(bandRows_, 1, h_);
  return true;
}

PixelFormat TiffFloatRows::Format() const {
  if (!alpha_) return kFormat96bppRGBFloat;
  return associated_ ? kFormat128bppPRGBAFloat : kFormat128bppRGBAFloat;
}

bool TiffFloatRows::ReadBand(uint32_t band, const DecodeLimits& limits) {
  if (limits.Stopped()) return false;
  // Dropped before the buffer is touched, so a read that fails midway cannot leave
  // half-overwritten bytes passing for the old band.
  bandIndex_ = UINT32_MAX;
  // The last band may be short: with 100 rows in bands of 32, band 3 starts at row 96 and holds 4.
  const uint32_t first = band * bandRows_, rows = std::min(bandRows_, h_ - first);
  const uint32_t planes = separate_ ? spp_ : 1;
  const uint64_t planeBytes = uint64_t(planeRowBytes_) * rows;
  const uint64_t tileBytes = tiled_ ? static_cast<uint64_t>(TIFFTileSize64(tif_)) : 0;
  if (planeBytes * planes + tileBytes > limits.memoryBytes) return false;
  try {
    band_.resize(static_cast<size_t>(planeBytes * planes));
    tile_.resize(static_cast<size_t>(tileBytes));
  } catch (...) {
    return false;
  }
  NoteRowBufferBytes(band_.size() + tile_.size());
  for (uint32_t p = 0; p < planes; ++p) {
    uint8_t* dst = band_.data() + p * planeBytes;
    if (!tiled_) {
      const tmsize_t want = static_cast<tmsize_t>(planeBytes);
      // A strip whose data ends early fails the rows it should have held.
      if (TIFFReadEncodedStrip(tif_, TIFFComputeStrip(tif_, first, static_cast<uint16_t>(p)), dst, want) != want)
        return false;
      continue;
    }
    const size_t pixelBytes = planeRowBytes_ / w_, tileRowBytes = size_t(tileW_) * pixelBytes;
    for (uint32_t tx = 0; tx < w_; tx += tileW_) {
      if (TIFFReadTile(tif_, tile_.data(), tx, first, 0, static_cast<uint16_t>(p)) < 0) return false;
      // Tiles are decoded whole even where they overhang the picture. At width 100 with 64-pixel
      // tiles, the second contributes 36 pixels per row.
      const size_t take = size_t(std::min(tileW_, w_ - tx)) * pixelBytes;
      for (uint32_t r = 0; r < rows; ++r)
        std::memcpy(dst + r * planeRowBytes_ + tx * pixelBytes, tile_.data() + r * tileRowBytes, take);
    }
  }
  bandIndex_ = band;
  return true;
}

// Sample `index` of the band's plane, as libtiff leaves it: native byte order.
float TiffFloatRows::Sample(uint32_t plane, size_t index) const {
  const uint8_t* p = band_.data() + plane * (band_.size() / (separate_ ? spp_ : 1)) + index * bytes_;
  if (bytes_ == 8) {
    double v;
    std::memcpy(&v, p, 8);
    return static_cast<float>(v);
  }
  if (bytes_ == 4) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
  }
  uint16_t v;
  std::memcpy(&v, p, 2);
  return gfx::HalfToFloatForCapture(v);
}

bool TiffFloatRows::CopyRows(uint32_t y, uint32_t count, uint8_t* buffer, size_t stride, const DecodeLimits& limits) {
  if (uint64_t(y) + count > h_) return false;
  const uint32_t out = alpha_ ? 4 : 3;
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t row = y + k, band = row / bandRows_;
    // Cancellation is polled every 64 rows here, besides once per band in ReadBand.
    if ((row & 63) == 0 && limits.Stopped()) return false;
    if (band != bandIndex_ && !ReadBand(band, limits)) return false;
    const size_t r = row - band * bandRows_;
    auto* dst = reinterpret_cast<float*>(buffer + k * stride);
    for (uint32_t x = 0; x < w_; ++x) {
      for (uint32_t c = 0; c < out; ++c) {
        // Grey repeats its one sample in R, G and B; alpha is the sample after the colours.
        const uint32_t s = c == 3 ? colours_ : (colours_ == 1 ? 0 : c);
        // Interleaved example: width 10, 4 samples, r = 1, x = 2, alpha (s = 3) reads sample (10 +
        // 2) * 4 + 3 = 51.
        const float v = separate_ ? Sample(s, r * w_ + x) : Sample(0, (r * w_ + x) * spp_ + s);
        std::memcpy(dst + size_t(x) * out + c, &v, 4);
      }
    }
  }
  return true;
}

}  // namespace plat::imaging::detail
