#pragma once
// An EXIF block (a TIFF structure: byte-order mark, IFD0, the EXIF, GPS and interoperability
// directories, IFD1 with its thumbnail) read into a tree and written back. Reading is bounded
// for hostile input: every directory is visited once, every offset and count × size is
// checked against the block, and a block, a directory or a value over the limits is refused.
// Values keep the block's byte order; Serialize can write them in the other one.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat::imaging {

struct ExifEntry {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  std::vector<uint8_t> value;  // count × the type's size bytes, in the tree's byte order
};

struct ExifIfd {
  std::vector<ExifEntry> entries;
  const ExifEntry* Find(uint16_t tag) const;
  ExifEntry* Find(uint16_t tag);
  void Remove(uint16_t tag);
};

struct ExifTree {
  bool littleEndian = true;
  ExifIfd ifd0, exif, gps, interop, ifd1;
  std::vector<uint8_t> thumbnail;  // the JPEG of IFD1 (tags 513, 514)
  bool hasGps = false;
};

constexpr uint16_t kTagExifIfd = 34665;
constexpr uint16_t kTagGpsIfd = 34853;
constexpr uint16_t kTagInteropIfd = 40965;
constexpr uint16_t kTagOrientation = 274;
constexpr size_t kMaxExifBlock = 16u << 20;
constexpr size_t kMaxIfdEntries = 1024;

// Bytes of one value of a TIFF field type (0 for an unknown type).
uint32_t ExifTypeSize(uint16_t type);
// Reads a TIFF-structured block ("II*\0" or "MM\0*" first). False when the header or IFD0
// cannot be read; a damaged sub-directory is left out.
bool ParseExif(const uint8_t* data, size_t size, ExifTree& out);
// The block again, IFD0 at offset 8, in the given byte order. Pointers to the sub-directories
// are written anew; an empty sub-directory and its pointer are left out.
std::vector<uint8_t> SerializeExif(const ExifTree& tree, bool littleEndian);
// The directories alone, IFD0 first, laid out to sit at offset `base` of a TIFF file (for
// appending them to one); IFD1 is left out. Empty when they would pass 4 GiB.
std::vector<uint8_t> SerializeIfdsAt(const ExifTree& tree, bool littleEndian, uint32_t base);
// The GPS directory and its pointer are dropped: none of its bytes remain in what Serialize writes.
void DropGps(ExifTree& tree);
// Orientation (tag 274) of IFD0: 0 when missing.
int ExifOrientation(const ExifTree& tree);
void SetExifOrientation(ExifTree& tree, int value);

}  // namespace plat::imaging
