#pragma once
// Reading the gamut matrix and the tone curve of a matrix/TRC ICC profile straight from
// its bytes, for decoders that build linear-light HDR planes without Little CMS.
#include <cstddef>
#include <cstdint>

namespace vrellcore {

struct Mat3 {
  float m[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  void Multiply(const Mat3& other, Mat3& out) const;
};

bool FindIccTag(const uint8_t* icc, size_t size, uint32_t signature, const uint8_t** data, uint32_t* dataSize);
bool ReadIccXyzTag(const uint8_t* icc, size_t size, uint32_t signature, float xyz[3]);
bool IccToLinearSrgbMatrix(const uint8_t* icc, size_t size, Mat3& out);
void IccRedTrcTable(const uint8_t* icc, size_t size, float out[256]);
float EvalParametricCurve(uint16_t functionType, const float params[7], int paramCount, float x);

constexpr uint32_t IccSig(char a, char b, char c, char d) {
  return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) | uint8_t(d);
}

}  // namespace vrellcore
