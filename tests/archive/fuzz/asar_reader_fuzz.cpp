// libFuzzer target: any bytes as an ASAR file for the ASAR reader: the listing, every
// entry (the first 64) into memory, and everything extracted to a folder.
#include <cstdint>
#include <vector>

#include "archive/readers/asar_decoder.h"
#include "tests/archive/fuzz/reader_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring path = fuzzinput::WriteInput(data, size, ".asar");
  VrellZip::AsarDecoder d;
  if (d.Open(path) != VrellZip::ExtractResult::Ok) return 0;
  std::vector<uint8_t> out;
  for (uint32_t i = 0; i < d.ItemCount() && i < 64; ++i) (void)d.ExtractToBuffer(i, out);
  (void)d.ExtractAll(fuzzinput::OutputFolder());
  VrellZip::RemoveTree(fuzzinput::OutputFolder());
  return 0;
}
