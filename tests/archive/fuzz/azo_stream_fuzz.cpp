// libFuzzer target: any bytes as an AZO stream, fed in pieces and drained through
// windows whose sizes the first byte chooses, until it ends, fails or stops moving.
// Blocks announcing more than 32 MiB are cut off first: the stream decodes what a
// header announces, and the reader that feeds it bounds entry sizes.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "archive/readers/azo_stream.h"

namespace {

uint32_t Be32(const uint8_t* p) { return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]; }

// The input up to the first block header that announces more than the limit.
size_t Bounded(const uint8_t* data, size_t size) {
  size_t at = 2;
  while (at + 12 <= size) {
    const uint32_t u = Be32(data + at), c = Be32(data + at + 4);
    if (u > (32u << 20)) return at + 12;
    if (u == 0 || c == 0) return size;
    at += 12 + c;
  }
  return size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint32_t inPiece = 1u + data[0] % 64 * 97;
  const uint32_t outPiece = 1u + (data[0] >> 6) * 40000;
  ++data, --size;
  size = Bounded(data, size);
  VrellZip::AzoStream s;
  std::vector<uint8_t> window(outPiece);
  size_t at = 0, idle = 0;
  uint64_t total = 0;
  while (idle < 3 && total < (64u << 20)) {
    const uint8_t* in = data + at;
    uint32_t inLen = static_cast<uint32_t>(std::min<size_t>(inPiece, size - at));
    const uint32_t given = inLen;
    uint8_t* out = window.data();
    uint32_t outLen = outPiece;
    const int r = s.Decompress(in, inLen, out, outLen);
    at += given - inLen;
    total += outPiece - outLen;
    if (r != 0) break;
    idle = (given == inLen && outLen == outPiece) ? idle + 1 : 0;
  }
  s.Release();
  return 0;
}
