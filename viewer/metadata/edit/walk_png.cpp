/*
 * Walks the PNG chunks from IHDR to IEND and records the first usable eXIf chunk and the XMP held
 * in iTXt chunks. WalkPng checks that each chunk fits before it is read, and ReadXmpText relies on
 * that. Plain packets are recorded as file positions, compressed ones go to InflatePacket when the
 * caller asks for them.
 */
#include <zlib.h>

#include <cstring>
#include <memory>
#include <new>

#include "viewer/metadata/edit/byte_order.h"
#include "viewer/metadata/edit/metadata_location.h"

namespace metadata {

namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::size_t kInflatedXmpCap = 4194304;

// One finishing inflate into a 4 MiB buffer; a longer packet is cut there.
void InflatePacket(const std::uint8_t* text, std::size_t length, std::vector<Bytes>& out) {
  std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kInflatedXmpCap]);
  // Failing to get memory or to start zlib just leaves the packet out.
  if (!buffer) return;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return;
  z.next_in = const_cast<Bytef*>(text);
  z.avail_in = static_cast<uInt>(length);
  z.next_out = buffer.get();
  z.avail_out = static_cast<uInt>(kInflatedXmpCap);
  const int rc = inflate(&z, Z_FINISH);
  // A full buffer or truncated input stops inflate early, and what was produced up to then is
  // kept.
  const std::size_t produced = kInflatedXmpCap - z.avail_out;
  inflateEnd(&z);
  if ((rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR) && produced > 0)
    out.emplace_back(buffer.get(), buffer.get() + produced);
}

// The iTXt chunk's data as an XMP packet: a piece when stored plainly, an inflated packet
// when compressed and asked for.
void ReadXmpText(const std::uint8_t* data, std::uint64_t pos, std::uint32_t n, MetadataLocation& loc, bool inflate,
                 std::vector<Bytes>* inflated) {
  const std::uint8_t* d = data + pos + 8;
  const void* nul = std::memchr(d, 0, n);
  if (!nul) return;
  const std::size_t keyLen = static_cast<const std::uint8_t*>(nul) - d;
  if (keyLen != 17 || std::memcmp(d, "XML:com.adobe.xmp", 17) != 0) return;
  std::size_t at = keyLen + 1;
  if (at + 2 > n) return;
  const std::uint8_t flag = d[at], method = d[at + 1];
  at += 2;
  // Skips the language tag and the translated keyword, each ended by a NUL and possibly empty.
  for (int field = 0; field < 2; ++field) {
    const void* end = at < n ? std::memchr(d + at, 0, n - at) : nullptr;
    if (!end) return;
    at = static_cast<const std::uint8_t*>(end) - d + 1;
  }
  const std::size_t textLen = n - at;
  if (flag == 0) {
    // The piece and its chunk offset are added together.
    loc.xmpPieces.push_back({pos + 8 + at, textLen});
    loc.pngXmpChunks.push_back(pos);
  } else if (inflate && method == 0 && inflated) {
    InflatePacket(d + at, textLen, *inflated);
  }
}

}  // namespace

bool WalkPng(const std::uint8_t* data, std::size_t size, MetadataLocation& loc, bool inflateCompressedXmp,
             std::vector<Bytes>* inflatedXmp) {
  loc.kind = ContainerKind::Png;
  if (size < 20 || std::memcmp(data, kPngSignature, 8) != 0) return false;
  const std::uint64_t ihdrLen = LoadU32(data + 8, false);
  // 8 signature bytes plus 12 for the chunk's length, type and CRC make 20; the usual 13-byte IHDR
  // puts the next chunk at 33. The sum is 64-bit and cannot wrap.
  if (ihdrLen + 20 > size || std::memcmp(data + 12, "IHDR", 4) != 0) return false;
  loc.pngAfterIhdr = ihdrLen + 20;
  std::uint64_t pos = 8;
  // On each pass the chunk at pos lies wholly in the file: shown above for IHDR and at the loop's
  // end for the next chunk.
  for (;;) {
    const std::uint32_t n = LoadU32(data + pos, false);
    const std::uint32_t type = LoadU32(data + pos + 4, false);
    if (type == FourCc("eXIf") && !loc.hasExif && n >= 8) {
      loc.hasExif = true;
      loc.pngExifChunkOffset = pos;
      loc.tiffOffset = pos + 8;
      loc.tiffLength = n;
    } else if (type == FourCc("iTXt") && n > 22) {
      ReadXmpText(data, pos, n, loc, inflateCompressedXmp, inflatedXmp);
    } else if (type == FourCc("IEND")) {
      return true;
    }
    pos += 12ull + n;
    // Running out of chunks before IEND fails the walk, with whatever was found left in the
    // location.
    if (pos > size || size - pos < 12) return false;
    const std::uint64_t next = LoadU32(data + pos, false);
    if (12 + next > size - pos) return false;
  }
}

}  // namespace metadata
