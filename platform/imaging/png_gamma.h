#pragma once
// The gamma a PNG states with gAMA alone. Its samples are brought from that gamma to the
// display's (a 2.2 power, as an sRGB screen is taken to have), so a file written at gamma
// 1.0 does not show its linear samples raw. A file whose sRGB, iCCP or cICP chunk
// describes its colours is left to that description, and a gAMA of 1/2.2 (what ordinary
// files carry) changes no 8-bit sample, so such files cost one walk over their chunk
// headers.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat::imaging {

// The gAMA value (gamma x 100000) of a PNG, when its colours are described by gAMA alone:
// a valid gAMA chunk (4 bytes, CRC right, a value libpng accepts: 16..625,000,000) before
// the image data, and no sRGB, iCCP or cICP chunk there. 0 otherwise.
uint32_t PngStatedGamma(const uint8_t* png, size_t size);

// Sample tables for one gAMA value: out = in ^ (1 / (gamma x 2.2)), rounded.
class PngGammaMap {
 public:
  // False (and nothing to do) when the gamma leaves every 8-bit sample as it is.
  bool Build(uint32_t gama);
  // The same for the PNG's own gAMA (PngStatedGamma).
  bool BuildFor(const uint8_t* png, size_t size) { return Build(PngStatedGamma(png, size)); }
  bool Active() const { return active_; }
  // Maps the first three samples of each 4-byte pixel (RGBA or BGRA, straight alpha).
  void Apply8(uint8_t* pixels, size_t count) const;
  // 16-bit straight RGBA samples (host order) to 8-bit RGBA through the gamma of an
  // active map, so a 16-bit file's dark tones keep their steps; alpha is rounded to 8 bits.
  void Reduce16(const uint16_t* in, uint8_t* out, size_t count);

 private:
  bool active_ = false;
  double exponent_ = 1;
  uint8_t table8_[256] = {};
  std::vector<uint8_t> table16_;
};

}  // namespace plat::imaging
