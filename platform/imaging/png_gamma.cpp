/*
 * Reads the gamma a PNG states and corrects samples through lookup tables made from it. The chunk
 * walk yields a gAMA value or 0, and 0 leaves the map inactive. Build fills the 8-bit table at
 * once; the 16-bit one waits for the first Reduce16 and is dropped by the next Build, so it never
 * outlives its exponent.
 */
#include "platform/imaging/png_gamma.h"

#include <cmath>
#include <cstring>
#include <new>

namespace plat::imaging {

namespace {

constexpr double kDisplayGamma = 2.2;
constexpr uint32_t kLeastGamma = 16;
constexpr uint32_t kMostGamma = 625000000;

uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

uint32_t Crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

bool Is(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

}  // namespace

uint32_t PngStatedGamma(const uint8_t* png, size_t size) {
  static const uint8_t sig[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  // 33 bytes hold the signature (8) and a whole IHDR chunk (4 + 4 + 13 + 4), which keeps the type
  // at offset 12 in bounds.
  if (!png || size < 33 || std::memcmp(png, sig, 8) != 0 || !Is(png + 12, "IHDR")) return 0;
  uint32_t gama = 0;
  bool seenPalette = false;
  size_t pos = 8;
  while (pos + 12 <= size) {
    const uint64_t len = Be32(png + pos);
    const uint8_t* type = png + pos + 4;
    // The loop condition keeps this subtraction from wrapping. A chunk that runs past the end
    // stops the walk, and a gamma found before it still counts.
    if (len > size - pos - 12) break;
    if (Is(type, "IDAT") || Is(type, "IEND")) break;
    // Chunks that describe the colours themselves take precedence over gAMA.
    if (Is(type, "sRGB") || Is(type, "iCCP") || Is(type, "cICP")) return 0;
    if (Is(type, "PLTE")) seenPalette = true;
    // As libpng does, the first gAMA counts, and one after the palette is out of place.
    if (Is(type, "gAMA") && gama == 0 && !seenPalette && len == 4 && Crc32(type, 8) == Be32(png + pos + 12)) {
      const uint32_t v = Be32(png + pos + 8);
      if (v >= kLeastGamma && v <= kMostGamma) gama = v;
    }
    pos += 12 + static_cast<size_t>(len);
  }
  return gama;
}

bool PngGammaMap::Build(uint32_t gama) {
  table16_.clear();
  active_ = false;
  exponent_ = 1.0;
  if (gama < kLeastGamma || gama > kMostGamma) return false;
  // A gAMA of 100000 gives 1 / 2.2 = 0.4545, which lifts sample 64 to 136; 45455 gives about
  // 0.99999 and changes no 8-bit sample.
  exponent_ = 100000.0 / (static_cast<double>(gama) * kDisplayGamma);
  bool identity = true;
  for (int i = 0; i < 256; ++i) {
    const double v = std::pow(i / 255.0, exponent_) * 255.0 + 0.5;
    table8_[i] = static_cast<uint8_t>(v >= 255.0 ? 255 : static_cast<int>(v));
    identity = identity && table8_[i] == i;
  }
  active_ = !identity;
  return active_;
}

void PngGammaMap::Apply8(uint8_t* pixels, size_t count) const {
  if (!active_) return;
  for (size_t i = 0; i < count; ++i, pixels += 4) {
    pixels[0] = table8_[pixels[0]];
    pixels[1] = table8_[pixels[1]];
    pixels[2] = table8_[pixels[2]];
  }
}

void PngGammaMap::Reduce16(const uint16_t* in, uint8_t* out, size_t count) {
  if (table16_.empty()) {
    try {
      table16_.resize(65536);
    } catch (const std::bad_alloc&) {
      table16_.clear();
    }
    for (size_t i = 0; i < table16_.size(); ++i) {
      const double v = std::pow(static_cast<double>(i) / 65535.0, exponent_) * 255.0 + 0.5;
      table16_[i] = static_cast<uint8_t>(v >= 255.0 ? 255 : static_cast<int>(v));
    }
  }
  for (size_t i = 0; i < count; ++i, in += 4, out += 4) {
    if (table16_.empty()) {
      // With no memory for the large table, the high byte goes through the 8-bit one, so inputs 0
      // to 255 share one output.
      for (int c = 0; c < 3; ++c) out[c] = table8_[in[c] >> 8];
    } else {
      for (int c = 0; c < 3; ++c) out[c] = table16_[in[c]];
    }
    // Rounds to nearest: 128 gives 0, 129 gives 1, 65535 gives 255.
    out[3] = static_cast<uint8_t>((static_cast<uint32_t>(in[3]) * 255u + 32767u) / 65535u);
  }
}

}  // namespace plat::imaging
