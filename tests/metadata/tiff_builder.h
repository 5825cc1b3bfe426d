#pragma once
// Writes EXIF TIFF blocks for the metadata tests, benchmarks and fuzz seeds: IFD0, the Exif,
// GPS and Interoperability IFDs and IFD1 in either byte order, the pointer entries filled
// in, every value longer than four bytes placed after its IFD.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace metafix {

enum Ifd { kIfd0 = 0, kExifIfd = 1, kGpsIfd = 2, kInteropIfd = 3, kIfd1 = 4 };

class TiffBuilder {
 public:
  explicit TiffBuilder(bool littleEndian, std::uint16_t magic = 42) : le_(littleEndian), magic_(magic) {}

  // One entry of `type` whose elements are `units` (bytes, shorts, longs, or numerator and
  // denominator words of rationals, or 64-bit words of doubles), written in the block's
  // order; `count` is stored as given.
  void Add(int ifd, std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::vector<std::uint64_t> units);
  void Ascii(int ifd, std::uint16_t tag, const std::string& text);  // with its zero byte
  void Bytes(int ifd, std::uint16_t tag, std::uint16_t type, const std::string& bytes);
  void Shorts(int ifd, std::uint16_t tag, std::vector<std::uint64_t> values);
  void Longs(int ifd, std::uint16_t tag, std::vector<std::uint64_t> values);
  void Rationals(int ifd, std::uint16_t tag, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& values);
  void SRationals(int ifd, std::uint16_t tag, const std::vector<std::pair<std::int32_t, std::int32_t>>& values);

  // IFD1 at the offset of IFD0 (a loop) instead of its own.
  void LoopIfd1ToIfd0() { loopIfd1_ = true; }

  std::vector<std::uint8_t> Build() const;

 private:
  struct Entry {
    std::uint16_t tag, type;
    std::uint32_t count;
    std::vector<std::uint64_t> units;
  };
  bool le_;
  std::uint16_t magic_;
  bool loopIfd1_ = false;
  std::vector<Entry> ifds_[5];
};

// A camera-like block of about 60 KB: make, model, dates, exposure, a 12,000-byte maker
// note, a user comment, GPS, the Interoperability IFD and IFD1 with a thumbnail.
std::vector<std::uint8_t> CameraBlock(bool littleEndian);

// UTF-16LE bytes of an ASCII or BMP text, with its zero unit (as Windows writes XP tags).
std::string Utf16Le(const std::u16string& text);

}  // namespace metafix
