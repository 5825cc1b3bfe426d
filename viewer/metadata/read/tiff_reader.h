#pragma once
// A view of one EXIF TIFF block (from a TIFF or RAW file, a JPEG APP1 segment, a PNG eXIf
// chunk, a WebP EXIF chunk or an ISO-BMFF Exif item) and the readers of its IFDs into the
// panel's display texts and the dialog's tag rows. Every offset is relative to the block's
// first byte and every bound is checked in 64 bits.
#include <cstddef>
#include <cstdint>
#include <string>

namespace metadata {

struct ExifInfo;
struct MetaDump;

// TIFF 6.0 types.
enum TiffType : std::uint16_t {
  kTiffByte = 1, kTiffAscii = 2, kTiffShort = 3, kTiffLong = 4, kTiffRational = 5, kTiffSByte = 6,
  kTiffUndefined = 7, kTiffSShort = 8, kTiffSLong = 9, kTiffSRational = 10, kTiffFloat = 11, kTiffDouble = 12,
};

// Bytes of one element of a type 1..12; 0 for any other type.
unsigned TiffTypeSize(unsigned type);
// The bytes of a value of `type` that its text is made of: an ASCII value ends at its first
// NUL (what follows is padding or garbage a writer left), other types keep every byte.
std::size_t TextByteCount(unsigned type, const std::uint8_t* bytes, std::size_t size);

// The largest value count an entry may claim.
inline constexpr std::uint32_t kMaxTiffCount = 0x1000000;

struct TiffEntry {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::size_t valueOffset = 0;  // in the block
  std::size_t valueSize = 0;    // count × element size
};

struct TiffReader {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  bool littleEndian = true;

  // Numbers in the block's byte order; 0 outside the block.
  std::uint16_t U16(std::size_t pos) const {
    if (!Fits(pos, 2)) return 0;
    const std::uint8_t* p = data + pos;
    return static_cast<std::uint16_t>(littleEndian ? (p[0] | (p[1] << 8)) : ((p[0] << 8) | p[1]));
  }
  std::uint32_t U32(std::size_t pos) const {
    if (!Fits(pos, 4)) return 0;
    const std::uint8_t* p = data + pos;
    return littleEndian ? (std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                           (std::uint32_t(p[3]) << 24))
                        : ((std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
                           std::uint32_t(p[3]));
  }
  // Whether `count` bytes at `pos` lie in the block.
  bool Fits(std::uint64_t pos, std::uint64_t count) const { return pos <= size && count <= size - pos; }
  // Whether the 16-bit entry count at `pos` and all its 12-byte entries lie in the block.
  bool IfdFits(std::size_t pos) const;

  bool ReadEntry(std::size_t pos, TiffEntry& out) const;
  unsigned EntryUInt(const TiffEntry& e, unsigned index) const;
  bool EntryRational(const TiffEntry& e, unsigned index, double* out) const;
  // The first element of a RATIONAL or SRATIONAL entry as numerator and denominator (signed
  // for SRATIONAL); false for another type, no element or a zero denominator.
  bool FirstRational(const TiffEntry& e, double* numerator, double* denominator) const;
  // The first element of a BYTE, UNDEFINED, SHORT or LONG entry, or of their signed forms
  // when it is not negative; 0 otherwise.
  unsigned FirstUInt(const TiffEntry& e) const { return EntryUInt(e, 0); }
  // The ASCII (to its first NUL) or UNDEFINED value as text; empty for other types.
  std::wstring EntryText(const TiffEntry& e) const;
  // The same text written over `out`, reusing its buffer.
  void AssignEntryText(const TiffEntry& e, std::wstring& out) const;

  void ParseExifIfd(std::size_t pos, ExifInfo& out) const;
  void ParseGpsIfd(std::size_t pos, ExifInfo& out) const;
  void DumpIfd(std::size_t pos, unsigned ifdKind, MetaDump& dump, std::uint32_t* exifPtr, std::uint32_t* gpsPtr,
               std::uint32_t* interopPtr) const;
};

// Byte order ("II"/"MM") and magic (42, 85, 0x4F52, 0x5352) of a block; false when neither.
bool ReadTiffHeader(const std::uint8_t* data, std::size_t size, TiffReader& reader, std::uint16_t* magic);

// The whole reader: true when the header and IFD0 were readable (nothing is written
// otherwise). With `dump`, the tag rows of the same block are added too.
bool ParseExifTiff(const std::uint8_t* data, std::size_t size, ExifInfo& out, MetaDump* dump);

// The tag rows of every IFD of a block (IFD0, Exif, GPS, Interoperability, IFD1).
void DumpTiff(const std::uint8_t* data, std::size_t size, MetaDump& dump);

// The dialog's value text of one entry.
std::wstring FormatTagValue(const TiffReader& reader, const TiffEntry& entry, unsigned ifdKind);
// The same text written over `out`, reusing its buffer.
void AssignTagValue(const TiffReader& reader, const TiffEntry& entry, unsigned ifdKind, std::wstring& out);

// The dialog's tag name for an IFD kind; empty for a tag the tables do not know.
std::wstring TagName(unsigned ifdKind, std::uint16_t tag);
// The same name written over `out`, reusing its buffer.
void AssignTagName(unsigned ifdKind, std::uint16_t tag, std::wstring& out);

std::wstring MeteringModeName(unsigned value);
std::wstring ExposureProgramName(unsigned value);
std::wstring LightSourceName(unsigned value);
std::wstring SensingMethodName(unsigned value);
std::wstring OrientationName(unsigned value);
// The same words as static texts, for writing over a member without a copy.
const wchar_t* MeteringModeWord(unsigned value);
const wchar_t* ExposureProgramWord(unsigned value);
const wchar_t* LightSourceWord(unsigned value);
const wchar_t* SensingMethodWord(unsigned value);
const wchar_t* OrientationWord(unsigned value);

}  // namespace metadata
