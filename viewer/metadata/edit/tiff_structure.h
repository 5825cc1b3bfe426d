#pragma once
// The strict model of one TIFF-structured EXIF block that every in-place edit, the container
// walkers and the verifier share: IFD0, the Exif IFD and the GPS IFD as positions into the
// block (never copies of values), and the writer of a whole new block from tag lists. Every
// offset is relative to the first byte of the TIFF header.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace metadata {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint16_t kTagExifPointer = 0x8769;
inline constexpr std::uint16_t kTagGpsPointer = 0x8825;
inline constexpr std::uint16_t kTagInteropPointer = 0xA005;
inline constexpr std::uint32_t kMaxIfdEntries = 512;
inline constexpr std::uint64_t kMaxValueLength = 0x1000000;

enum ValueType : std::uint16_t {
  kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kSByte = 6, kUndefined = 7,
  kSShort = 8, kSLong = 9, kSRational = 10, kFloat = 11, kDouble = 12,
};

struct IfdEntry {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::uint64_t entryPos = 0;
  std::uint64_t valuePos = 0;
  std::uint64_t valueLength = 0;
  bool inlineValue = false;
  bool valid = false;
};

struct IfdRecord {
  bool present = false;
  std::uint64_t offset = 0;
  std::vector<IfdEntry> entries;
  std::uint32_t nextOffset = 0;
};

struct TiffStructure {
  bool ok = false;
  bool littleEndian = true;
  std::uint64_t length = 0;
  IfdRecord ifd0, exif, gps;
  bool exifPointerSeen = false;
  bool gpsPointerSeen = false;
};

struct TagValue {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  Bytes value;
};

// Which IFD an expected tag lives in: 0 IFD0, 1 the Exif IFD, 2 (or any other) the GPS IFD.
struct ExpectedTag {
  std::uint32_t ifdKind = 0;
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  Bytes value;
};

void PutU16(Bytes& bytes, bool littleEndian, std::uint16_t value);
void PutU32(Bytes& bytes, bool littleEndian, std::uint32_t value);
Bytes MakeU16(bool littleEndian, std::uint16_t value);
Bytes MakeU32(bool littleEndian, std::uint32_t value);
// The low (size & 0xFF) bytes of value, most significant first.
Bytes MakeBigEndian(unsigned size, std::uint64_t value);
unsigned ValueTypeSize(unsigned type);

bool ReadIfd(const std::uint8_t* block, std::uint64_t blockLength, bool littleEndian, std::uint64_t offset,
             IfdRecord& ifd);
// allowRawMagic admits the raw camera magics 85, 20306 and 21330 beside 42.
bool ParseTiff(const std::uint8_t* block, std::uint64_t blockLength, TiffStructure& out, bool allowRawMagic);

// The first entry with the tag, null when the IFD holds none.
const IfdEntry* FindEntry(const IfdRecord& ifd, std::uint16_t tag);

Bytes BuildTiff(bool littleEndian, const std::vector<TagValue>& ifd0, const std::vector<TagValue>& exif,
                const std::vector<TagValue>& gps);
std::uint32_t WriteIfd(Bytes& block, bool littleEndian, const std::vector<TagValue>& entries);
Bytes GpsRationals(double degrees, bool littleEndian);
void DropLargeValues(std::vector<TagValue>& entries);

}  // namespace metadata
