#pragma once
// IEEE half-precision conversions used by the capture and the half-float stages.
#include <cstdint>
#include <cstring>

namespace plat::gfx {

// Sub-normals exact, NaN read as 0, infinity read as 65504, sign applied.
inline float HalfToFloatForCapture(uint16_t h) {
  const uint32_t sign = h >> 15, exp = (h >> 10) & 0x1F, man = h & 0x3FF;
  float v;
  if (exp == 0) {
    v = static_cast<float>(man) * (1.0f / 16777216.0f);  // man * 2^-24
  } else if (exp == 31) {
    v = man ? 0.0f : 65504.0f;
  } else {
    uint32_t bits = ((exp + 112) << 23) | (man << 13);
    std::memcpy(&v, &bits, 4);
  }
  return sign ? -v : v;
}

// IEEE conversions: a float to the nearest half (ties to even), a half exactly to a float.
uint16_t FloatToHalf(float f);
float HalfToFloat(uint16_t h);

}  // namespace plat::gfx
