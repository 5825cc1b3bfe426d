// Entry decoding of a TIFF block: byte order, element sizes and the bounds of every value.
#include "viewer/metadata/read/tiff_reader.h"

#include <cstring>

#include "viewer/metadata/read/meta_text.h"

namespace metadata {

// The 0 for an unknown type would make any count look like an empty value, so ReadEntry rejects
// types outside 1..12 before it multiplies.
unsigned TiffTypeSize(unsigned type) {
  switch (type) {
    case kTiffByte: case kTiffAscii: case kTiffSByte: case kTiffUndefined: return 1;
    case kTiffShort: case kTiffSShort: return 2;
    case kTiffLong: case kTiffSLong: case kTiffFloat: return 4;
    case kTiffRational: case kTiffSRational: case kTiffDouble: return 8;
    default: return 0;
  }
}

std::size_t TextByteCount(unsigned type, const std::uint8_t* bytes, std::size_t size) {
  if (type != kTiffAscii || !bytes) return size;
  // The bytes "abc", NUL, "xy" give 3; without a NUL the whole size counts, as the terminator may
  // be missing.
  const void* nul = std::memchr(bytes, 0, size);
  return nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - bytes) : size;
}

bool TiffReader::IfdFits(std::size_t pos) const {
  if (!Fits(pos, 2)) return false;
  const std::uint64_t n = U16(pos);
  // With pos 8 and 3 entries the block must reach byte 46 (8 + 2 + 36). An IFD of no entries fits
  // too. The 4-byte offset of the next IFD is not covered; DumpTiff checks that itself.
  return Fits(std::uint64_t(pos) + 2, 12 * n);
}

bool ReadTiffHeader(const std::uint8_t* data, std::size_t size, TiffReader& reader, std::uint16_t* magic) {
  // Eight bytes hold the byte order, the magic and the offset of IFD0 at byte 4, so callers can
  // read that offset after success.
  if (!data || size < 8) return false;
  if (data[0] == 'I' && data[1] == 'I')
    reader.littleEndian = true;
  else if (data[0] == 'M' && data[1] == 'M')
    reader.littleEndian = false;
  else
    return false;
  // U16 below needs the data, the size and the byte order, so all three are set before the magic
  // is known. After a false result the reader may therefore already be changed.
  reader.data = data;
  reader.size = size;
  const std::uint16_t m = reader.U16(2);
  if (m != 42 && m != 85 && m != 0x4F52 && m != 0x5352) return false;
  if (magic) *magic = m;
  return true;
}

bool TiffReader::ReadEntry(std::size_t pos, TiffEntry& out) const {
  if (!Fits(pos, 12)) return false;
  // The 12 bytes are in the block: read without a bound check per field.
  const std::uint8_t* p = data + pos;
  const auto u16 = [le = littleEndian](const std::uint8_t* q) {
    return static_cast<std::uint16_t>(le ? (q[0] | (q[1] << 8)) : ((q[0] << 8) | q[1]));
  };
  const auto u32 = [le = littleEndian](const std::uint8_t* q) {
    // Each byte is widened to unsigned before its shift; as a plain int, a high byte shifted by 24
    // could run into the sign bit.
    return le ? (std::uint32_t(q[0]) | (std::uint32_t(q[1]) << 8) | (std::uint32_t(q[2]) << 16) |
                 (std::uint32_t(q[3]) << 24))
              : ((std::uint32_t(q[0]) << 24) | (std::uint32_t(q[1]) << 16) | (std::uint32_t(q[2]) << 8) |
                 std::uint32_t(q[3]));
  };
  const std::uint16_t type = u16(p + 2);
  const std::uint32_t count = u32(p + 4);
  // The count limit keeps the largest value at 0x1000000 × 8 bytes, or 128 MiB, so its size also
  // fits a 32-bit size_t.
  if (type < 1 || type > 12 || count > kMaxTiffCount) return false;
  const std::uint64_t bytes = std::uint64_t(count) * TiffTypeSize(type);
  // A value of at most 4 bytes sits in the entry itself, at its byte 8; a larger one has its
  // offset there. Two SHORTs (4 bytes) are inline, three (6 bytes) are elsewhere.
  const std::uint64_t at = bytes <= 4 ? std::uint64_t(pos) + 8 : u32(p + 8);
  // From here on the whole value is known to lie in the block, which EntryText and the dump rely
  // on when they read it by pointer. `out` is written only after this last check, so a rejected
  // entry leaves it untouched.
  if (!Fits(at, bytes)) return false;
  out.tag = u16(p);
  out.type = type;
  out.count = count;
  out.valueOffset = static_cast<std::size_t>(at);
  out.valueSize = static_cast<std::size_t>(bytes);
  return true;
}

unsigned TiffReader::EntryUInt(const TiffEntry& e, unsigned index) const {
  // A 0 can mean a missing element, an unsupported type or a stored zero; callers cannot tell them
  // apart.
  if (index >= e.count) return 0;
  switch (e.type) {
    case kTiffByte:
    case kTiffUndefined: {
      const std::uint64_t at = std::uint64_t(e.valueOffset) + index;
      return Fits(at, 1) ? data[at] : 0;
    }
    case kTiffShort: {
      const std::uint64_t at = std::uint64_t(e.valueOffset) + 2ull * index;
      return Fits(at, 2) ? U16(static_cast<std::size_t>(at)) : 0;
    }
    case kTiffLong: {
      const std::uint64_t at = std::uint64_t(e.valueOffset) + 4ull * index;
      return Fits(at, 4) ? U32(static_cast<std::size_t>(at)) : 0;
    }
    // Writers store some counts and codes (Orientation among them) in the signed types; a
    // negative value is no valid value of any such tag, and reads as none.
    case kTiffSByte: {
      const std::uint64_t at = std::uint64_t(e.valueOffset) + index;
      // The top bit is the sign: 0xFF is -1 and reads as 0, while 0x7F stays 127. The wider signed
      // types below test their top bit in the same way.
      return Fits(at, 1) && data[at] < 0x80 ? data[at] : 0;
    }
    case kTiffSShort: {
      const std::uint64_t at = std::uint64_t(e.valueOffset) + 2ull * index;
      if (!Fits(at, 2)) return 0;
      const unsigned v = U16(static_cast<std::size_t>(at));
      return v < 0x8000u ? v : 0;
    }
    case kTiffSLong: {
      const std::uint64_t at = std::uint64_t(e.valueOffset) + 4ull * index;
      if (!Fits(at, 4)) return 0;
      const std::uint32_t v = U32(static_cast<std::size_t>(at));
      return v < 0x80000000u ? v : 0;
    }
    default: return 0;
  }
}

bool TiffReader::EntryRational(const TiffEntry& e, unsigned index, double* out) const {
  if ((e.type != kTiffRational && e.type != kTiffSRational) || index >= e.count) return false;
  const std::uint64_t at = std::uint64_t(e.valueOffset) + 8ull * index;
  if (!Fits(at, 8)) return false;
  const std::uint32_t n = U32(static_cast<std::size_t>(at)), d = U32(static_cast<std::size_t>(at) + 4);
  // On any false return `out` keeps its old value.
  if (d == 0) return false;
  // A null `out` only asks whether the quotient exists. Signed parts are reinterpreted before
  // dividing: 0xFFFFFFFE over 4 is -0.5 as SRATIONAL.
  if (out) {
    *out = e.type == kTiffSRational ? double(std::int32_t(n)) / double(std::int32_t(d)) : double(n) / double(d);
  }
  return true;
}

bool TiffReader::FirstRational(const TiffEntry& e, double* numerator, double* denominator) const {
  if ((e.type != kTiffRational && e.type != kTiffSRational) || e.count < 1 || !Fits(e.valueOffset, 8)) return false;
  const std::uint32_t n = U32(e.valueOffset), d = U32(e.valueOffset + 4);
  if (d == 0) return false;
  // Unlike in EntryRational, both pointers must be valid. The parts are not reduced, so 10/1250
  // comes back as 10 and 1250.
  const bool s = e.type == kTiffSRational;
  *numerator = s ? double(std::int32_t(n)) : double(n);
  *denominator = s ? double(std::int32_t(d)) : double(d);
  return true;
}

std::wstring TiffReader::EntryText(const TiffEntry& e) const {
  // A default TiffEntry has type 0 and returns here, before the data pointer is used.
  if (e.type != kTiffAscii && e.type != kTiffUndefined) return {};
  return TextFromBytes(data + e.valueOffset, TextByteCount(e.type, data + e.valueOffset, e.valueSize));
}

void TiffReader::AssignEntryText(const TiffEntry& e, std::wstring& out) const {
  // Another type must clear `out`, or the text of an earlier entry would remain in the reused
  // string.
  if (e.type != kTiffAscii && e.type != kTiffUndefined)
    out.clear();
  else
    AssignTextFromBytes(out, data + e.valueOffset, TextByteCount(e.type, data + e.valueOffset, e.valueSize));
}

}  // namespace metadata
