#include "platform/gfx/half.h"

#include <QFloat16>

namespace plat::gfx {

uint16_t FloatToHalf(float f) {
  const qfloat16 h(f);
  uint16_t bits;
  std::memcpy(&bits, &h, 2);
  return bits;
}

}  // namespace plat::gfx
