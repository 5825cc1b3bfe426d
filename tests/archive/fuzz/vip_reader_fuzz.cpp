// libFuzzer target: any bytes as a VIP archive for its reader: the end record, the
// index, and every entry (the first 64) into memory and all of them to a folder. No
// password is set, so an encrypted entry stops before its key derivation.
#include <cstdint>
#include <vector>

#include "archive/vip/vip_decoder.h"
#include "tests/archive/fuzz/reader_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring path = fuzzinput::WriteInput(data, size, ".vip");
  VrellZip::VipDecoder d;
  if (d.Open(path) != VrellZip::ExtractResult::Ok) return 0;
  std::vector<uint8_t> out;
  for (uint32_t i = 0; i < d.ItemCount() && i < 64; ++i) (void)d.ExtractToBuffer(i, out);
  (void)d.ExtractAll(fuzzinput::OutputFolder());
  VrellZip::RemoveTree(fuzzinput::OutputFolder());
  return 0;
}
