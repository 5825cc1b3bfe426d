// libFuzzer target: any bytes as an ALZ file for the ALZ reader: the listing, every
// entry (the first 64) into memory, and everything extracted to a folder on its workers.
#include <cstdint>
#include <vector>

#include "archive/readers/alz_decoder.h"
#include "tests/archive/fuzz/reader_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring path = fuzzinput::WriteInput(data, size, ".alz");
  VrellZip::AlzDecoder d;
  if (size > 0 && (data[size - 1] & 1)) d.SetPassword(L"pw");
  if (d.Open(path) != VrellZip::ExtractResult::Ok) return 0;
  std::vector<uint8_t> out;
  for (uint32_t i = 0; i < d.ItemCount() && i < 64; ++i) (void)d.ExtractToBuffer(i, out);
  d.SetConflictCallback([](const std::wstring&) { return VrellZip::ConflictAction::Rename; });
  (void)d.ExtractAll(fuzzinput::OutputFolder());
  VrellZip::RemoveTree(fuzzinput::OutputFolder());
  return 0;
}
