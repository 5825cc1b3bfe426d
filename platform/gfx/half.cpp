#include "platform/gfx/half.h"

#include <algorithm>

namespace plat::gfx {

// Rounded to the nearest half, ties to even; values past the largest half become infinity,
// a NaN stays a NaN with the top bits of its payload.
uint16_t FloatToHalf(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  const uint32_t sign = (u >> 16) & 0x8000u, magnitude = u & 0x7FFFFFFFu;
  if (magnitude >= 0x7F800000u)
    return static_cast<uint16_t>(sign | 0x7C00u | (magnitude > 0x7F800000u ? std::max(1u, (magnitude & 0x7FFFFFu) >> 13) : 0u));
  const int exponent = static_cast<int>(magnitude >> 23) - 127;
  if (exponent > 15) return static_cast<uint16_t>(sign | 0x7C00u);
  uint32_t mantissa = magnitude & 0x7FFFFFu;
  int shift = 13;
  uint32_t half = 0;
  if (exponent >= -14) {
    half = static_cast<uint32_t>(exponent + 15) << 10;
  } else {
    // Below the smallest normal half: the leading one joins the mantissa, shifted further.
    if (exponent < -25) return static_cast<uint16_t>(sign);
    mantissa |= 0x800000u;
    shift = -exponent - 1;
  }
  const uint32_t kept = mantissa >> shift, rest = mantissa & ((1u << shift) - 1), tie = 1u << (shift - 1);
  // A carry out of the mantissa steps the exponent, and out of the largest one gives infinity.
  half += kept + ((rest > tie || (rest == tie && (kept & 1))) ? 1u : 0u);
  return static_cast<uint16_t>(sign | half);
}

float HalfToFloat(uint16_t h) {
  const uint32_t sign = static_cast<uint32_t>(h & 0x8000u) << 16, exponent = (h >> 10) & 0x1Fu;
  uint32_t mantissa = h & 0x3FFu, u;
  if (exponent == 0x1F) {
    u = sign | 0x7F800000u | (mantissa << 13);
  } else if (exponent != 0) {
    u = sign | ((exponent + 112) << 23) | (mantissa << 13);
  } else if (mantissa == 0) {
    u = sign;
  } else {
    uint32_t shift = 0;
    while (!(mantissa & 0x400u)) mantissa <<= 1, ++shift;
    u = sign | ((113 - shift) << 23) | ((mantissa & 0x3FFu) << 13);
  }
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

}  // namespace plat::gfx
