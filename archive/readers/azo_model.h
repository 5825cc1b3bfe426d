#pragma once
// The block model of AZO streams: an adaptive binary range decoder driving an LZ77
// model. Every byte is a literal (one of two competing context models codes it) or part
// of a match (a distance and a length, or a repeat of an earlier match). Each block
// starts the whole model afresh.
#include <cstdint>

namespace VrellZip {

struct AzoRangeDecoder {
  uint32_t low = 0;
  uint32_t high = 0xFFFFFFFFu;
  uint32_t code = 0;
  const uint8_t* input = nullptr;
  uint32_t bitsLeft = 8;  // bits not yet taken from *input (1 to 8)
  uint32_t bitLimit = 0;  // the block's compressed size in bits
  uint32_t bitsConsumed = 0;

  void Start(const uint8_t* data, uint32_t size);
  uint32_t NextBit();
  // The next n bits (n < 32), most significant first, under the same limit.
  uint32_t TakeBits(unsigned n);
  // A decision with a k-bit probability p of a 0.
  uint32_t Decide(uint32_t p, unsigned k);
  // A value of n bits, all equally likely (1 <= n <= 27).
  uint32_t Uniform(unsigned n);
  void Normalize();
};

class AzoModel {
 public:
  static constexpr int kDistanceClasses = 128;
  static constexpr int kLengthClasses = 128;
  static constexpr int kPairs = 128;

  // Starts every probability, list and selector afresh for a block of size bytes into out.
  void Reset(uint8_t* out, uint32_t size);
  // Decodes the whole block from size compressed bytes; 0, or -4 for a corrupt block.
  // The bits it consumed stay in range().
  int DecodeBlock(const uint8_t* in, uint32_t size);
  const AzoRangeDecoder& range() const { return range_; }

  // The class tables (shared with the tests' encoder through these functions).
  static uint32_t DistanceBase(unsigned r);
  static unsigned DistanceExtra(unsigned r);
  static uint32_t LengthBase(unsigned r);
  static unsigned LengthExtra(unsigned r);
  // The distance class holding distance d (the last class for anything beyond it).
  static unsigned DistanceClass(uint32_t d);

 private:
  struct Flag {
    uint8_t history;
    uint16_t p[256];
  };
  template <int Bits>
  struct Tree {
    uint16_t p[1 << Bits];
  };
  struct Recent {
    uint32_t r0, r1;
    Flag flag;
    uint16_t choice;
    Tree<7> tree;
  };

  uint32_t DecodeFlag(Flag& f);
  template <int Bits>
  uint32_t DecodeTree(Tree<Bits>& t);
  template <int Bits>
  static void UpdateTree(Tree<Bits>& t, uint32_t symbol);
  template <int Bits>
  static int CompareScores(const Tree<Bits>& a, const Tree<Bits>& b, uint32_t symbol);
  uint32_t DecodeRecent(Recent& r, bool distanceTable);
  uint8_t DecodeLiteral(uint8_t previous);

  uint8_t* out_ = nullptr;
  uint32_t size_ = 0;
  AzoRangeDecoder range_;
  Flag matchFlag_;
  int32_t literalSelector_[256];
  Tree<8> order1_[256];
  Tree<8> coarse_[8];
  uint32_t pairPos_[kPairs];
  uint32_t pairLen_[kPairs];
  Flag repeatFlag_;
  Recent repeatIndex_;
  Recent distance_;
  int32_t lengthSelector_[kLengthClasses];
  Tree<7> fineLength_[kDistanceClasses];
  Tree<7> coarseLength_[8];
};

}  // namespace VrellZip
