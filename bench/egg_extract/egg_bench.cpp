// egg_bench make OUT MIB   in OUT: m0.egg .. m4.egg (MIB MiB of 8 MiB entries, one method
//                          each), the same bytes as files below src/, and the raw streams
//                          m2.bz2 (bzip2 streams back to back) and m4.lzma (.lzma alone)
//                          for bzip2 -dc and xz --format=lzma -dc
// The archives come from the tests' generators (zlib, libbz2, the LZMA SDK encoder and the
// tests' AZO encoder).
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/archive_content.h"
#include "tests/archive/egg_fixtures.h"

namespace {

bool Append(FILE* f, const std::string& bytes) { return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || std::string(argv[1]) != "make") {
    std::fprintf(stderr, "usage: egg_bench make OUT MIB\n");
    return 2;
  }
  const std::string out = argv[2];
  const size_t entries = std::max<size_t>(1, std::strtoul(argv[3], nullptr, 10) / 8);
  ::mkdir((out + "/src").c_str(), 0755);
  std::vector<std::string> data;
  for (size_t i = 0; i < entries; ++i) {
    data.push_back(benchsupport::ArchiveContent(8u << 20, static_cast<uint32_t>(i)));
    FILE* f = std::fopen((out + "/src/p" + std::to_string(i) + ".bin").c_str(), "wb");
    if (!f || !Append(f, data.back())) return 1;
    std::fclose(f);
  }
  FILE* bz = std::fopen((out + "/m2.bz2").c_str(), "wb");
  FILE* lz = std::fopen((out + "/m4.lzma").c_str(), "wb");
  if (!bz || !lz) return 1;
  for (uint8_t m = 0; m <= 4; ++m) {
    FILE* f = std::fopen((out + "/m" + std::to_string(m) + ".egg").c_str(), "wb");
    if (!f || !Append(f, readertest::EggHeader() + readertest::EggEndOfGroup())) return 1;
    std::string all;
    for (size_t i = 0; i < entries; ++i) {
      readertest::EggEntrySpec e;
      e.name = "pages/p" + std::to_string(i) + ".bin";
      e.method = m;
      e.pieces = {data[i]};
      const std::string entry = readertest::EggEntry(static_cast<uint32_t>(i + 1), e);
      if (!Append(f, entry)) return 1;
      if (m == 2) Append(bz, readertest::EggCompress(2, data[i]));
      all += m == 4 ? data[i] : std::string();
    }
    std::fclose(f);
    if (m == 4) {  // .lzma alone: properties, the 64-bit size, the stream
      const std::string packed = readertest::EggCompress(4, all);
      std::string header = packed.substr(4, 5);
      for (int i = 0; i < 8; ++i) header.push_back(static_cast<char>((static_cast<uint64_t>(all.size()) >> (8 * i)) & 0xFF));
      Append(lz, header + packed.substr(9));
    }
  }
  std::fclose(bz);
  std::fclose(lz);
  return 0;
}
