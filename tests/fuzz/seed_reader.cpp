// fuzz_seed_reader icc|thumb|azo|sd FILE
//
// Reads one fuzz seed of a form no product tool opens on its own, through the product code its
// target drives: an ICC profile through the matrix/TRC reader, a thumbnail cache file through
// the cache's file reader (against the key it carries), an AZO stream (after the byte that
// picks the target's window sizes) through the stream decoder to its end, a set of PNG text chunks
// through the generation sources (a tool must be recognised). Exit status 0 when
// the seed reads, 1 with the reason when it does not, 2 on bad use.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/readers/azo_stream.h"
#include "core/decode/icc_inspect.h"
#include "tests/fuzz/sd_chunks.h"
#include "viewer/engine/thumb_disk_cache.h"
#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/read/sd_sources.h"

using metadata::ExifInfo;

namespace {

int Fail(const char* why) {
  std::printf("%s\n", why);
  return 1;
}

uint32_t IccSig(const char* s) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
         uint8_t(s[3]);
}

int ReadIcc(const std::vector<uint8_t>& b) {
  float xyz[3];
  for (const char* tag : {"wtpt", "rXYZ", "gXYZ", "bXYZ"})
    if (!vrellcore::ReadIccXyzTag(b.data(), b.size(), IccSig(tag), xyz)) return Fail("an XYZ tag does not read");
  vrellcore::Mat3 m;
  if (!vrellcore::IccToLinearSrgbMatrix(b.data(), b.size(), m)) return Fail("no matrix to linear sRGB");
  const uint8_t* trc = nullptr;
  uint32_t trcSize = 0;
  if (!vrellcore::FindIccTag(b.data(), b.size(), IccSig("rTRC"), &trc, &trcSize)) return Fail("no red tone curve");
  float table[256];
  vrellcore::IccRedTrcTable(b.data(), b.size(), table);
  if (!(table[255] > table[0])) return Fail("the red tone curve does not rise");
  return 0;
}

int ReadThumb(const std::vector<uint8_t>& b) {
  if (b.size() < 16) return Fail("shorter than a cache file's header");
  uint64_t hi = 0;
  std::memcpy(&hi, b.data() + 8, 8);
  // The key's extension word is not in the file: either one may have made it.
  for (uint64_t ns : {0u, 1u}) {
    vrellcore::ImageData out;
    int legacy = -1;
    if (engine::DecodeThumbFile(b.data(), b.size(), 1, hi, ns, out, &legacy) && out.IsValid()) return 0;
  }
  return Fail("the cache file reader refuses it");
}

int ReadAzo(const std::vector<uint8_t>& b) {
  if (b.size() < 2) return Fail("no stream after the window byte");
  VrellZip::AzoStream s;
  const uint8_t* in = b.data() + 1;
  uint32_t inLen = static_cast<uint32_t>(b.size() - 1);
  std::vector<uint8_t> window(1 << 16);
  int r = 0;
  for (int rounds = 0; r == 0 && rounds < 100000; ++rounds) {
    uint8_t* out = window.data();
    uint32_t outLen = static_cast<uint32_t>(window.size());
    const uint32_t before = inLen;
    r = s.Decompress(in, inLen, out, outLen);
    if (r == 0 && before == inLen && outLen == window.size()) break;  // nothing moved: cut short
  }
  s.Release();
  if (r < 0) return Fail("the stream decoder fails");
  if (r == 0) return Fail("the stream ends before its end block");
  return 0;
}

int ReadSd(const std::vector<uint8_t>& b) {
  metadata::SdSources sources;
  sdchunks::ForEachChunk(b.data(), b.size(), [&](const uint8_t* type, const uint8_t* body, size_t n) {
    sources.TakePngText(type, body, n);
  });
  ExifInfo info;
  sources.Resolve(info, nullptr);
  return info.hasSd ? 0 : Fail("no generation tool recognised");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz_seed_reader icc|thumb|azo|sd FILE\n");
    return 2;
  }
  std::ifstream f(argv[2], std::ios::binary);
  if (!f) return Fail("cannot open the file");
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const std::string kind = argv[1];
  if (kind == "icc") return ReadIcc(bytes);
  if (kind == "thumb") return ReadThumb(bytes);
  if (kind == "azo") return ReadAzo(bytes);
  if (kind == "sd") return ReadSd(bytes);
  std::fprintf(stderr, "unknown kind: %s\n", argv[1]);
  return 2;
}
