/*
 * Reads the few parts of an ICC profile needed to convert its colours to sRGB: the matrix from the
 * profile's linear RGB to linear sRGB, and the red tone curve as 256 values. Both go through
 * FindIccTag, which checks the tag table and hands out pointers into the caller's buffer, valid
 * only as long as that buffer. The two differ on a bad profile: the matrix function answers false,
 * while the curve function fills its table with the sRGB curve.
 */
#include "core/decode/icc_inspect.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vrellcore {

namespace {

uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
// Signed 16.16 fixed point: 0x00010000 is 1.0 and 0xFFFF8000 is -0.5.
float S15(const uint8_t* p) { return static_cast<float>(static_cast<int32_t>(Be32(p))) / 65536.0f; }

// ICC colorants are relative to D50 while the sRGB matrix below expects D65, so this adaptation
// goes between them.
const Mat3 kBradfordD50ToD65 = {{{0.9555766f, -0.0230393f, 0.0631636f},
                                 {-0.0282895f, 1.0099416f, 0.0210077f},
                                 {0.0122982f, -0.0204830f, 1.3299098f}}};
const Mat3 kXyzToLinearSrgb = {{{3.2404542f, -1.5371385f, -0.4985314f},
                                {-0.9692660f, 1.8760108f, 0.0415560f},
                                {0.0556434f, -0.2040259f, 1.0572252f}}};

// The cofactors over the determinant, worked out in double to limit cancellation.
bool Invert(const Mat3& a, Mat3& out) {
  const auto& m = a.m;
  const double c00 = double(m[1][1]) * m[2][2] - double(m[1][2]) * m[2][1];
  const double c01 = double(m[1][2]) * m[2][0] - double(m[1][0]) * m[2][2];
  const double c02 = double(m[1][0]) * m[2][1] - double(m[1][1]) * m[2][0];
  const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
  // Written as a negated comparison so that a NaN determinant is refused along with a tiny one.
  if (!(std::fabs(det) > 1e-12)) return false;
  const double inv = 1.0 / det;
  out.m[0][0] = float(c00 * inv);
  out.m[0][1] = float((double(m[0][2]) * m[2][1] - double(m[0][1]) * m[2][2]) * inv);
  out.m[0][2] = float((double(m[0][1]) * m[1][2] - double(m[0][2]) * m[1][1]) * inv);
  out.m[1][0] = float(c01 * inv);
  out.m[1][1] = float((double(m[0][0]) * m[2][2] - double(m[0][2]) * m[2][0]) * inv);
  out.m[1][2] = float((double(m[0][2]) * m[1][0] - double(m[0][0]) * m[1][2]) * inv);
  out.m[2][0] = float(c02 * inv);
  out.m[2][1] = float((double(m[0][1]) * m[2][0] - double(m[0][0]) * m[2][1]) * inv);
  out.m[2][2] = float((double(m[0][0]) * m[1][1] - double(m[0][1]) * m[1][0]) * inv);
  return true;
}

float SrgbToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

}  // namespace

void Mat3::Multiply(const Mat3& other, Mat3& out) const {
  // A local result lets out be one of the two operands.
  Mat3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.m[i][j] = m[i][0] * other.m[0][j] + m[i][1] * other.m[1][j] + m[i][2] * other.m[2][j];
  out = r;
}

bool FindIccTag(const uint8_t* icc, size_t size, uint32_t signature, const uint8_t** data, uint32_t* dataSize) {
  if (!icc || size < 132 || size < Be32(icc)) return false;
  const uint64_t count = Be32(icc + 128);
  // The table starts at byte 132, after the 128-byte header and the count, with 12 bytes an entry:
  // entry 3 lies at 168.
  if (count > 1024 || size < 132 + 12 * count) return false;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* e = icc + 132 + 12 * i;
    if (Be32(e) != signature) continue;
    const uint64_t off = Be32(e + 4), len = Be32(e + 8);
    // The first entry with the signature decides: if its range is bad the search fails and does
    // not go on. The sum is taken in 64 bits, so it cannot wrap.
    if (off < 128 || len < 8 || off + len > size) return false;
    if (data) *data = icc + off;
    if (dataSize) *dataSize = static_cast<uint32_t>(len);
    return true;
  }
  return false;
}

bool ReadIccXyzTag(const uint8_t* icc, size_t size, uint32_t signature, float xyz[3]) {
  const uint8_t* d = nullptr;
  uint32_t n = 0;
  // Eight bytes of type and reserved space, then three 4-byte numbers, make 20.
  if (!FindIccTag(icc, size, signature, &d, &n) || n < 20 || std::memcmp(d, "XYZ ", 4) != 0) return false;
  xyz[0] = S15(d + 8);
  xyz[1] = S15(d + 12);
  xyz[2] = S15(d + 16);
  return true;
}

bool IccToLinearSrgbMatrix(const uint8_t* icc, size_t size, Mat3& out) {
  float r[3], g[3], b[3];
  if (!ReadIccXyzTag(icc, size, IccSig('r', 'X', 'Y', 'Z'), r) || !ReadIccXyzTag(icc, size, IccSig('g', 'X', 'Y', 'Z'), g) ||
      !ReadIccXyzTag(icc, size, IccSig('b', 'X', 'Y', 'Z'), b))
    return false;
  Mat3 m;
  for (int i = 0; i < 3; ++i) {
    // Each colorant is a column, so multiplying by (R, G, B) gives XYZ.
    m.m[i][0] = r[i];
    m.m[i][1] = g[i];
    m.m[i][2] = b[i];
  }
  Mat3 adapt = kBradfordD50ToD65;
  const uint8_t* d = nullptr;
  uint32_t n = 0;
  // The profile's own adaptation leads to D50, so its inverse leads back to the original white. A
  // matrix that cannot be inverted leaves the Bradford one in place. Nine numbers after eight
  // bytes need 44.
  if (FindIccTag(icc, size, IccSig('c', 'h', 'a', 'd'), &d, &n) && n >= 44 && std::memcmp(d, "sf32", 4) == 0) {
    Mat3 chad;
    for (int i = 0; i < 9; ++i) chad.m[i / 3][i % 3] = S15(d + 8 + 4 * i);
    Mat3 inv;
    if (Invert(chad, inv)) adapt = inv;
  }
  Mat3 am;
  adapt.Multiply(m, am);
  kXyzToLinearSrgb.Multiply(am, out);
  for (int i = 0; i < 3; ++i) {
    // A row's sum is that channel's value for white (1, 1, 1), which should come out near 1. A NaN
    // fails the test as well. out has already been written when this answers false.
    const float sum = out.m[i][0] + out.m[i][1] + out.m[i][2];
    if (!(sum > 0.92f && sum < 1.08f)) return false;
  }
  return true;
}

float EvalParametricCurve(uint16_t type, const float p[7], int count, float x) {
  static const int kNeeds[5] = {1, 3, 4, 5, 7};
  // An unknown type or too few parameters gives the identity.
  if (type > 4 || count < kNeeds[type]) return x;
  const float g = p[0], a = count > 1 ? p[1] : 0, b = count > 2 ? p[2] : 0, c = count > 3 ? p[3] : 0,
              d = count > 4 ? p[4] : 0, e = count > 5 ? p[5] : 0, f = count > 6 ? p[6] : 0;
  switch (type) {
    case 0:
      return x > 0 ? std::pow(x, g) : 0.0f;
    case 1:
      if (a == 0) return x;
      // Below -b / a the base would be negative for a positive a, and a fractional power of it is
      // NaN.
      if (x >= -b / a) {
        const float v = a * x + b;
        return v > 0 ? std::pow(v, g) : 0.0f;
      }
      return 0.0f;
    case 2:
      if (a == 0) return x;
      if (x >= -b / a) {
        const float v = a * x + b;
        return v > 0 ? std::pow(v, g) + c : c;
      }
      return c;
    case 3:
      // The sRGB curve has this shape: with c = 1 / 12.92 and d = 0.04045, an input of 0.02 takes
      // the linear part and gives about 0.00155.
      if (x >= d) {
        const float v = a * x + b;
        return v > 0 ? std::pow(v, g) : 0.0f;
      }
      return c * x;
    default:
      if (x >= d) {
        const float v = a * x + b;
        return v > 0 ? std::pow(v, g) + e : e;
      }
      return c * x + f;
  }
}

void IccRedTrcTable(const uint8_t* icc, size_t size, float out[256]) {
  bool filled = false;
  const uint8_t* d = nullptr;
  uint32_t n = 0;
  if (FindIccTag(icc, size, IccSig('r', 'T', 'R', 'C'), &d, &n) && n >= 12) {
    if (std::memcmp(d, "curv", 4) == 0) {
      const uint64_t entries = Be32(d + 8);
      if (entries == 0) {
        for (int i = 0; i < 256; ++i) out[i] = i / 255.0f;
        filled = true;
      } else if (entries == 1) {
        if (n >= 14) {
          // Unsigned 8.8 fixed point: 0x0233 is 563 / 256, about 2.2. A gamma outside the limits
          // leaves the table to the fallback.
          const float gamma = Be16(d + 12) / 256.0f;
          if (gamma > 0.05f && gamma < 10.0f) {
            for (int i = 0; i < 256; ++i) out[i] = std::pow(i / 255.0f, gamma);
            filled = true;
          }
        }
      } else if (12 + 2 * entries <= n) {
        // Linear interpolation between samples: with 1024 entries, step 128 falls at 513.506,
        // between samples 513 and 514. At step 255 the second index is held at the last entry.
        for (int i = 0; i < 256; ++i) {
          const float x = i / 255.0f * static_cast<float>(entries - 1);
          uint64_t k = static_cast<uint64_t>(std::floor(x));
          if (k > entries - 1) k = entries - 1;
          const uint64_t k1 = std::min<uint64_t>(k + 1, entries - 1);
          const float v0 = Be16(d + 12 + 2 * k) / 65535.0f, v1 = Be16(d + 12 + 2 * k1) / 65535.0f;
          out[i] = v0 + (v1 - v0) * (x - static_cast<float>(k));
        }
        filled = true;
      }
    } else if (std::memcmp(d, "para", 4) == 0) {
      static const int kCount[5] = {1, 3, 4, 5, 7};
      const uint16_t type = Be16(d + 8);
      // The type is tested first because it indexes the count table.
      if (type <= 4 && 12u + 4u * kCount[type] <= n) {
        float p[7] = {0, 0, 0, 0, 0, 0, 0};
        for (int i = 0; i < kCount[type]; ++i) p[i] = S15(d + 12 + 4 * i);
        for (int i = 0; i < 256; ++i) out[i] = EvalParametricCurve(type, p, kCount[type], i / 255.0f);
        filled = true;
      }
    }
  }
  if (!filled)
    for (int i = 0; i < 256; ++i) out[i] = SrgbToLinear(i / 255.0f);
  for (int i = 0; i < 256; ++i) {
    // Infinity and NaN become 0 here, so the cap at 4 only meets finite values.
    if (!std::isfinite(out[i]) || out[i] < 0) out[i] = 0;
    if (out[i] > 4) out[i] = 4;
  }
}

}  // namespace vrellcore
