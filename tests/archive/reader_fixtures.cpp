/*
 * Assembles ALZ, ASAR and EGG archives as byte strings in memory, with no state kept between
 * calls. Numeric fields of more than one byte go through one little-endian writer, and the
 * deflate, CRC-32 and ZipCrypto helpers supply the ALZ entries' contents. ALZ and ASAR archives
 * are built whole, while EGG pieces are returned one by one for the caller to join, header first.
 * Recorded sizes, name lengths and checksums can be made to differ from the data that follows
 * them.
 */
#include "tests/archive/reader_fixtures.h"

#include <zlib.h>

namespace readertest {

namespace {

// Writes the low width bytes of v, lowest first, and drops the rest: 0x0100 in two bytes is 00 01,
// and 300 in one byte is 2C.
void PutLe(Bytes& b, uint64_t v, unsigned width) {
  for (unsigned i = 0; i < width; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

Bytes RawDeflate(const Bytes& data) {
  z_stream z {};
  // Negative window bits select raw deflate, with neither zlib header nor checksum.
  deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // deflateBound makes room for the worst case, so the single Z_FINISH call below can complete the
  // stream. The string is then cut to total_out.
  Bytes out(deflateBound(&z, data.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

uint32_t Crc(const Bytes& data) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

Bytes ZipCryptoEncrypt(const Bytes& password, const Bytes& plain) {
  uint32_t keys[3] = {0x12345678u, 0x23456789u, 0x34567890u};
  auto crcByte = [](uint32_t c, uint8_t b) {
    c ^= b;
    // 0 - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    return c;
  };
  auto update = [&](uint8_t p) {
    keys[0] = crcByte(keys[0], p);
    keys[1] = (keys[1] + (keys[0] & 0xFF)) * 134775813u + 1;
    keys[2] = crcByte(keys[2], static_cast<uint8_t>(keys[1] >> 24));
  };
  for (char c : password) update(static_cast<uint8_t>(c));
  Bytes out = plain;
  for (auto& c : out) {
    // Kept to 16 bits, t times t ^ 1 still fits in 32 bits.
    const uint32_t t = (keys[2] | 2) & 0xFFFF;
    const uint8_t p = static_cast<uint8_t>(c);
    c = static_cast<char>(p ^ static_cast<uint8_t>((t * (t ^ 1)) >> 8));
    // The keys advance with the plain byte, which is why p is saved before c is overwritten.
    update(p);
  }
  return out;
}

Bytes BuildAlz(const std::vector<AlzEntry>& entries, bool archiveHeader) {
  Bytes out;
  if (archiveHeader) out += Bytes("ALZ\x01\x0A\x00\x00\x00", 8);
  for (const auto& e : entries) {
    Bytes stored = e.folder ? Bytes() : (e.method == 2 ? RawDeflate(e.data) : e.data);
    const uint64_t dataLength = stored.size();  // the encryption header is not counted
    uint32_t crc = e.folder ? 0 : Crc(e.data);
    // The flip happens before the encryption header is made, and the top byte it spares is that
    // header's password check. The right password is therefore still accepted and only the data's
    // checksum fails.
    if (e.wrongCrc) crc ^= 0x00FF00FFu;
    if (!e.password.empty()) {
      Bytes header = "0123456789A";
      header.push_back(static_cast<char>(crc >> 24));
      stored = ZipCryptoEncrypt(e.password, header + stored);
    }
    out += Bytes("BLZ\x01", 4);
    PutLe(out, e.nameLengthOverride ? e.nameLengthOverride : e.name.size(), 2);
    out.push_back(static_cast<char>(e.folder ? 0x10 : 0x20));
    PutLe(out, e.dosDateTime, 4);
    // The high four bits give the width of the size fields and the lowest bit marks encryption:
    // width 4 with a password is 0x41.
    out.push_back(static_cast<char>((e.width << 4) | (e.password.empty() ? 0 : 1)));
    out.push_back('\0');
    if (e.width != 0) {
      out.push_back(static_cast<char>(e.method));
      out.push_back('\0');
      PutLe(out, crc, 4);
      if (e.width == 1 || e.width == 2 || e.width == 4 || e.width == 8) {
        const uint64_t packed = e.packedOverride >= 0 ? static_cast<uint64_t>(e.packedOverride) : dataLength;
        PutLe(out, packed, e.width);
        PutLe(out, e.folder ? 0 : e.data.size(), e.width);
      }
    }
    out += e.name;
    out += stored;
  }
  return out;
}

Bytes BuildAsar(const Bytes& json, const Bytes& data) {
  // Rounds up to a multiple of 4. For 13 bytes of JSON, padded is 16, the four fields are 4, 24,
  // 20 and 13, three zero bytes follow the JSON, and data begins at offset 32.
  const size_t padded = (json.size() + 3) & ~size_t{3};
  Bytes out;
  PutLe(out, 4, 4);
  PutLe(out, 8 + padded, 4);
  PutLe(out, 4 + padded, 4);
  PutLe(out, json.size(), 4);
  out += json;
  out.append(padded - json.size(), '\0');
  return out + data;
}

Bytes EggHeader() {
  Bytes b = "EGGA";
  PutLe(b, 0x0100, 2);
  PutLe(b, 0x12345678, 4);
  PutLe(b, 0, 4);
  return b;
}

Bytes EggEndOfGroup() {
  Bytes b;
  PutLe(b, 0x08E28222u, 4);
  return b;
}

Bytes EggFileHeader(uint32_t id, uint64_t length) {
  Bytes b;
  PutLe(b, 0x0A8590E3u, 4);
  PutLe(b, id, 4);
  PutLe(b, length, 8);
  return b;
}

Bytes EggRecord(uint32_t signature, const Bytes& payload) {
  Bytes b;
  PutLe(b, signature, 4);
  b.push_back('\0');
  PutLe(b, payload.size(), 2);
  return b + payload;
}

Bytes EggName(const Bytes& utf8) { return EggRecord(kEggName, utf8); }

Bytes EggWindowsInfo(uint64_t fileTime, uint8_t attributes) {
  Bytes payload;
  PutLe(payload, fileTime, 8);
  payload.push_back(static_cast<char>(attributes));
  return EggRecord(0x2C86950Bu, payload);
}

Bytes EggBlock(uint8_t method, uint32_t unpacked, const Bytes& data, uint32_t crc, bool endMarker) {
  Bytes b;
  PutLe(b, 0x02B50C13u, 4);
  b.push_back(static_cast<char>(method));
  b.push_back('\0');
  PutLe(b, unpacked, 4);
  PutLe(b, data.size(), 4);
  PutLe(b, crc, 4);
  // The end marker stands between the block's header and its data, and the recorded packed size
  // does not count it.
  if (endMarker) b += EggEndOfGroup();
  return b + data;
}

Bytes EggStoredEntry(uint32_t id, const Bytes& name, const Bytes& data, uint8_t attributes) {
  return EggFileHeader(id, data.size()) + EggName(name) + EggWindowsInfo(133000000000000000ull, attributes) +
         EggEndOfGroup() + EggBlock(0, static_cast<uint32_t>(data.size()), data, Crc(data));
}

std::vector<Bytes> EggVolumes(const Bytes& stream, size_t piece) {
  std::vector<Bytes> out;
  for (size_t at = 0; at < stream.size(); at += piece) {
    // The first volume needs no prefix because the stream brings its own header. Later ones gain
    // 14 + 15 + 4 = 33 bytes that piece does not count: 250 bytes cut at 100 give volumes of 100,
    // 133 and 83.
    Bytes v = at == 0 ? Bytes() : EggHeader() + EggRecord(kEggSplit, Bytes(8, '\x01')) + EggEndOfGroup();
    out.push_back(v + stream.substr(at, piece));
  }
  return out;
}

}  // namespace readertest
