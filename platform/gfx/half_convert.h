#pragma once
// Bulk half-float conversions (hardware instructions where the processor has them).
#include <cstddef>
#include <cstdint>

namespace plat::gfx {

void HalfToFloatN(const uint16_t* in, float* out, size_t n);
void FloatToHalfN(const float* in, uint16_t* out, size_t n);

}  // namespace plat::gfx
