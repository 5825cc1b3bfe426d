// libFuzzer target: any bytes as an ICC profile for the tag walk, the XYZ tags, the
// gamut matrix and the red tone curve.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "core/decode/icc_inspect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using vrellcore::IccSig;
  for (uint32_t sig : {IccSig('r', 'X', 'Y', 'Z'), IccSig('w', 't', 'p', 't'), IccSig('r', 'T', 'R', 'C'),
                       IccSig('c', 'h', 'a', 'd')}) {
    const uint8_t* tag = nullptr;
    uint32_t tagSize = 0;
    if (vrellcore::FindIccTag(data, size, sig, &tag, &tagSize) && tagSize > 0) {
      // The answer must lie inside the profile.
      volatile uint8_t sink = tag[tagSize - 1];
      (void)sink;
    }
    float xyz[3];
    vrellcore::ReadIccXyzTag(data, size, sig, xyz);
  }
  vrellcore::Mat3 m;
  vrellcore::IccToLinearSrgbMatrix(data, size, m);
  float table[256];
  vrellcore::IccRedTrcTable(data, size, table);
  return 0;
}
