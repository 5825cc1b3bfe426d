#pragma once
// The partition and anchor tables BC6H and BC7 share.
#include <cstdint>

namespace vrellcore::bc {

// Subset of each pixel for the 64 two-subset partitions (bit i: pixel i in subset 1).
extern const uint16_t kPartition2[64];
// Subset (0..2) of each pixel for the 64 three-subset partitions.
extern const uint8_t kPartition3[64][16];
// Anchor pixel of subset 1 in the two-subset partitions.
extern const uint8_t kAnchor2[64];
// Anchor pixels of subsets 1 and 2 in the three-subset partitions.
extern const uint8_t kAnchor3Second[64];
extern const uint8_t kAnchor3Third[64];
// Interpolation weights out of 64 for 2-, 3- and 4-bit indices.
extern const uint8_t kWeights2[4];
extern const uint8_t kWeights3[8];
extern const uint8_t kWeights4[16];

// Reads bits of a 128-bit block from the lowest bit up.
class BitReader {
 public:
  explicit BitReader(const uint8_t* block) {
    lo_ = 0;
    hi_ = 0;
    for (int i = 7; i >= 0; --i) lo_ = (lo_ << 8) | block[i];
    for (int i = 15; i >= 8; --i) hi_ = (hi_ << 8) | block[i];
  }
  // n bits (at most 32) from the current position; bits past the end read as 0.
  uint32_t Bits(uint32_t n) {
    if (n == 0) return 0;
    uint64_t v;
    if (pos_ >= 128) {
      v = 0;
    } else if (pos_ >= 64) {
      v = hi_ >> (pos_ - 64);
    } else {
      v = lo_ >> pos_;
      if (pos_ != 0) v |= hi_ << (64 - pos_);
    }
    pos_ += n;
    return static_cast<uint32_t>(v & ((1ull << n) - 1));
  }
  uint32_t Bit() { return Bits(1); }
  uint32_t Pos() const { return pos_; }
  void Seek(uint32_t pos) { pos_ = pos; }

 private:
  uint64_t lo_, hi_;
  uint32_t pos_ = 0;
};

}  // namespace vrellcore::bc
