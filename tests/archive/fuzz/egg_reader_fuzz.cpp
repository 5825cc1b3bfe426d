// libFuzzer target: any bytes as an EGG file (and, cut in two, as a volume set) for the
// EGG reader: the listing, every entry's blocks read back through the logical stream, and
// extraction with the seeds' password: into memory, into a file, a selection with a strip
// prefix, and everything (parallel, sequential or solid).
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "archive/readers/egg_decoder.h"
#include "tests/archive/fuzz/reader_fuzz_input.h"

namespace {

void Exercise(const std::wstring& path) {
  VrellZip::EggDecoder d;
  d.SetPassword(L"pw");
  if (d.Open(path) != VrellZip::ExtractResult::Ok) return;
  std::vector<uint8_t> buffer;
  std::vector<uint32_t> some;
  for (uint32_t i = 0; i < d.ItemCount() && i < 64; ++i) {
    std::vector<VrellZip::EggBlock> blocks{d.FirstBlock(i)};
    if (const auto* all = d.Blocks(i)) blocks = *all;
    for (const auto& b : blocks) {
      buffer.resize(static_cast<size_t>(std::min<uint64_t>(b.compressedSize, 1 << 20)));
      d.Volumes().position = b.offset;
      uint32_t got = 0;
      (void)d.Volumes().Read(buffer.data(), static_cast<uint32_t>(buffer.size()), got);
    }
    (void)d.Encryption(i);
    (void)d.ExtractToBuffer(i, buffer);
    if (i % 2 == 0) some.push_back(i);
  }
  const std::wstring out = fuzzinput::OutputFolder();
  if (d.ItemCount() > 0) (void)d.ExtractToFile(0, out + L"/single");
  (void)d.ExtractIndices(some, fuzzinput::OutputFolder(), d.ItemCount() > 0 ? d.Items()[0].path.substr(0, 2) : L"");
  (void)d.ExtractAll(fuzzinput::OutputFolder());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Exercise(fuzzinput::WriteInput(data, size, ".egg"));
  // The same bytes as two volumes, cut where the last byte says.
  const size_t cut = size > 1 ? data[size - 1] % size : 0;
  const std::string base = fuzzinput::WorkPath("fuzz-set");
  const std::wstring first = fuzzinput::WriteInput(data, cut, "");
  const std::wstring second = fuzzinput::WriteInput(data + cut, size - cut, ".2");
  ::rename(VrellZip::PathToOs(first).c_str(), (base + ".vol1.egg").c_str());
  ::rename(VrellZip::PathToOs(second).c_str(), (base + ".vol2.egg").c_str());
  Exercise(VrellZip::PathFromOs(base + ".vol2.egg"));
  return 0;
}
