/*
 * Decodes one compressed block into a buffer whose size is known beforehand. Reset must run before
 * each DecodeBlock, as it sets the output window and gives the probability tables their starting
 * values. DecodeBlock then asks for one decision after another: each goes through AzoRangeDecoder,
 * which narrows low and high around code, and then adjusts the probability that was used. The
 * decoder mirrors the encoder's state, so the order of decisions, updates and score comparisons is
 * part of the format; moving one changes all that follows.
 */
#include "archive/readers/azo_model.h"

#include <algorithm>
#include <array>

namespace VrellZip {

namespace {

// For each class, the smallest value it holds and how many further bits select a value within it.
struct ClassTable {
  std::array<uint32_t, 128> base;
  std::array<uint8_t, 128> extra;
};

// The first plain classes hold one value each; after them, every 1 << shift classes the number of
// extra bits grows by one. Each base follows directly on the range before it, so the classes leave
// no gaps.
ClassTable MakeTable(unsigned plain, unsigned shift, uint32_t first) {
  ClassTable t {};
  uint32_t base = first;
  for (unsigned r = 0; r < 128; ++r) {
    t.extra[r] = static_cast<uint8_t>(r < plain ? 0 : ((r - plain) >> shift) + 1);
    t.base[r] = base;
    base += 1u << t.extra[r];
  }
  return t;
}

// Classes 0 to 19 are distances 1 to 20. Class 20 has one extra bit and holds 21 and 22, class 21
// starts at 23, class 24 at 29 with two bits. The last class has 27 bits.
const ClassTable& Distances() {
  static const ClassTable t = MakeTable(20, 2, 1);
  return t;
}

// Classes 0 to 39 are lengths 2 to 41; class 40 holds 42 and 43, and the last class has 11 extra
// bits.
const ClassTable& Lengths() {
  static const ClassTable t = MakeTable(40, 3, 2);
  return t;
}

constexpr uint32_t kBit31 = 0x80000000u;
constexpr uint32_t kBit30 = 0x40000000u;

}  // namespace

uint32_t AzoModel::DistanceBase(unsigned r) { return Distances().base[r]; }
unsigned AzoModel::DistanceExtra(unsigned r) { return Distances().extra[r]; }
uint32_t AzoModel::LengthBase(unsigned r) { return Lengths().base[r]; }
unsigned AzoModel::LengthExtra(unsigned r) { return Lengths().extra[r]; }

unsigned AzoModel::DistanceClass(uint32_t d) {
  if (d <= 20) return d == 0 ? 0 : d - 1;
  const auto& base = Distances().base;
  // The last class whose base is not above d.
  const auto it = std::upper_bound(base.begin(), base.end(), d);
  // For d = 24, the first base above it is 25 in class 22, so the answer is class 21.
  return static_cast<unsigned>(it - base.begin()) - 1;
}

void AzoRangeDecoder::Start(const uint8_t* data, uint32_t size) {
  low = 0;
  high = 0xFFFFFFFFu;
  code = 0;
  input = data;
  bitsLeft = 8;
  bitLimit = size * 8u;
  bitsConsumed = 0;
  // The first 32 bits a byte at a time: a byte is taken only while eight bits remain.
  for (int i = 0; i < 4; ++i) {
    uint32_t byte = 0;
    // Missing bytes count as zero: from a block of two bytes AB CD, code becomes 0xABCD0000 and
    // bitsConsumed 16.
    if (bitsConsumed + 8 <= bitLimit) {
      byte = *input++;
      bitsConsumed += 8;
    }
    code = (code << 8) | byte;
  }
}

uint32_t AzoRangeDecoder::NextBit() {
  if (bitsConsumed >= bitLimit) return 0;
  const uint32_t bit = (*input >> (bitsLeft - 1)) & 1u;
  ++bitsConsumed;
  if (--bitsLeft == 0) {
    ++input;
    bitsLeft = 8;
  }
  return bit;
}

uint32_t AzoRangeDecoder::TakeBits(unsigned n) {
  uint32_t v = 0;
  while (n > 0) {
    if (bitsConsumed >= bitLimit) return v << n;  // past the limit: zeros, not counted
    // Stops at the end of the current byte: with 3 bits left and n = 5, the first round takes
    // those 3 and the second takes the top 2 of the next byte.
    const unsigned avail = std::min({bitsLeft, static_cast<uint32_t>(n), bitLimit - bitsConsumed});
    const uint32_t bits = (static_cast<uint32_t>(*input) >> (bitsLeft - avail)) & ((1u << avail) - 1);
    v = (v << avail) | bits;
    n -= avail;
    bitsLeft -= avail;
    bitsConsumed += avail;
    if (bitsLeft == 0) {
      ++input;
      bitsLeft = 8;
    }
  }
  return v;
}

void AzoRangeDecoder::Normalize() {
  // All the leading bits low and high share leave at once.
  const uint32_t same = low ^ high;
  // Equal bounds are moved by one bit first, because __builtin_clz(0) is undefined. They then
  // differ in the lowest bit, and the step below shifts by 31, which stays under the limit of
  // TakeBits.
  if (same == 0) {
    while (((low ^ high) & kBit31) == 0 && low == high) {
      low <<= 1;
      high = (high << 1) | 1u;
      code = (code << 1) | NextBit();
    }
  }
  if ((low ^ high) != 0 && ((low ^ high) & kBit31) == 0) {
    // For low 0x12000000 and high 0x12FFFFFF, n is 8 and the range opens to the full 32 bits.
    const unsigned n = static_cast<unsigned>(__builtin_clz(low ^ high));
    low <<= n;
    high = (high << n) | ((1u << n) - 1);
    code = (code << n) | TakeBits(n);
  }
  // Here the bounds straddle the middle, as 01... and 10..., and share no leading bit however
  // close they are. Each round removes the second bit, and flipping the top bit of code applies
  // the same shift to it: 0x60000000 to 0x9FFFFFFF becomes 0x40000000 to 0xBFFFFFFF, then the full
  // range.
  if (low & kBit30) {
    while ((high & kBit30) == 0) {
      low = (low & 0x3FFFFFFFu) << 1;
      high = (high << 1) | 0x80000001u;
      code = ((code << 1) | NextBit()) ^ kBit31;
      if ((low & kBit30) == 0) break;
    }
  }
}

uint32_t AzoRangeDecoder::Decide(uint32_t p, unsigned k) {
  // The width of the full range, 2^32, wraps to 0 in 32 bits, so its share is written out. With k
  // = 12 that is 2^20, and p = 2048 splits the range at 0x80000000.
  const uint32_t r = (low == 0 && high == 0xFFFFFFFFu) ? (1u << (32 - k)) : (high - low + 1) >> k;
  uint32_t bit;
  // (code - low) / r < p, without the division: p * r never passes the range.
  if (code - low < p * r) {
    bit = 0;
    high = low + p * r - 1;
  } else {
    bit = 1;
    // A 1 keeps the rest of the range, including what the shift rounded off.
    low = low + p * r;
  }
  Normalize();
  return bit;
}

uint32_t AzoRangeDecoder::Uniform(unsigned n) {
  const uint32_t r = (low == 0 && high == 0xFFFFFFFFu) ? (1u << (32 - n)) : (high - low + 1) >> n;
  const uint32_t v = (code - low) / r;
  high = low + r * (v + 1) - 1;
  low = low + r * v;
  Normalize();
  return v;
}

namespace {

// Moves p by 1/64 of its distance to the end. The shift gives 0 once less than 64 remains, so from
// 2048 p stays within 63 to 4033 and neither outcome loses its share of the range.
void Update12(uint16_t& p, uint32_t bit) {
  if (bit == 0) {
    p = static_cast<uint16_t>(p + ((4096 - p) >> 6));
  } else {
    p = static_cast<uint16_t>(p - (p >> 6));
  }
}

// The same for 10-bit probabilities with a step of 1/16; from 512 they stay within 15 to 1009.
void Update10(uint16_t& p, uint32_t bit) {
  if (bit == 0) {
    p = static_cast<uint16_t>(p + ((1024 - p) >> 4));
  } else {
    p = static_cast<uint16_t>(p - (p >> 4));
  }
}

// T is deduced from both arguments, so callers must spell the value in the array's element type,
// as in uint16_t{512}.
template <typename T, size_t N>
void Fill(T (&a)[N], T v) {
  std::fill(a, a + N, v);
}

}  // namespace

void AzoModel::Reset(uint8_t* out, uint32_t size) {
  out_ = out;
  size_ = size;
  auto resetFlag = [](Flag& f) {
    f.history = 0;
    Fill(f.p, uint16_t{2048});
  };
  auto resetRecent = [&](Recent& r, uint32_t r0, uint32_t r1) {
    r.r0 = r0;
    r.r1 = r1;
    resetFlag(r.flag);
    r.choice = 512;
    Fill(r.tree.p, uint16_t{512});
  };
  resetFlag(matchFlag_);
  Fill(literalSelector_, int32_t{0});
  for (auto& t : order1_) Fill(t.p, uint16_t{512});
  for (auto& t : coarse_) Fill(t.p, uint16_t{512});
  for (uint32_t k = 0; k < kPairs; ++k) {
    pairPos_[k] = 0;
    // The list is usable before the first match: entry 0 means two bytes from the start of the
    // block, entry 1 three bytes.
    pairLen_[k] = k + 2;
  }
  resetFlag(repeatFlag_);
  resetRecent(repeatIndex_, 0, 1);
  resetRecent(distance_, 1, 2);
  Fill(lengthSelector_, int32_t{0});
  for (auto& t : fineLength_) Fill(t.p, uint16_t{512});
  for (auto& t : coarseLength_) Fill(t.p, uint16_t{512});
}

uint32_t AzoModel::DecodeFlag(Flag& f) {
  // The last eight decisions of this flag choose the probability. It is bound before history
  // shifts, so the update reaches the one that was used.
  uint16_t& p = f.p[f.history];
  const uint32_t bit = range_.Decide(p, 12);
  Update12(p, bit);
  f.history = static_cast<uint8_t>((f.history << 1) | bit);
  return bit;
}

template <int Bits>
uint32_t AzoModel::DecodeTree(Tree<Bits>& t) {
  // Nodes are numbered from 1, with children at 2n and 2n + 1, so slot 0 is unused. With 7 bits,
  // the path 0000101 ends at node 133, which is symbol 5.
  uint32_t node = 1;
  for (int i = 0; i < Bits; ++i) node = (node << 1) | range_.Decide(t.p[node], 10);
  const uint32_t symbol = node - (1u << Bits);
  UpdateTree(t, symbol);
  return symbol;
}

// Walks the path of a known symbol, so a tree can also learn one that another tree decoded.
template <int Bits>
void AzoModel::UpdateTree(Tree<Bits>& t, uint32_t symbol) {
  uint32_t node = 1;
  for (int i = Bits - 1; i >= 0; --i) {
    const uint32_t bit = (symbol >> i) & 1u;
    Update10(t.p[node], bit);
    node = (node << 1) | bit;
  }
}

// +1 when tree a gives the symbol the higher score, -1 when b does, 0 when equal.
template <int Bits>
int AzoModel::CompareScores(const Tree<Bits>& a, const Tree<Bits>& b, uint32_t symbol) {
  uint32_t sa = 0, sb = 0, node = 1;
  for (int i = Bits - 1; i >= 0; --i) {
    const uint32_t bit = (symbol >> i) & 1u;
    const uint32_t fa = bit ? 1024u - a.p[node] : a.p[node];
    const uint32_t fb = bit ? 1024u - b.p[node] : b.p[node];
    if (i == Bits - 1) {
      sa = fa;
      sb = fb;
    } else {
      // The score is the product of the probabilities along the path. Both are scaled down
      // together, which keeps them comparable; below 2^22, a factor under 1024 cannot overflow 32
      // bits.
      if (sa >= (1u << 22) || sb >= (1u << 22)) {
        sa >>= 10;
        sb >>= 10;
      }
      sa *= fa;
      sb *= fb;
    }
    node = (node << 1) | bit;
  }
  return sa > sb ? 1 : (sa < sb ? -1 : 0);
}

uint32_t AzoModel::DecodeRecent(Recent& r, bool distanceTable) {
  if (DecodeFlag(r.flag)) {
    const uint32_t pick = range_.Decide(r.choice, 10);
    Update10(r.choice, pick);
    // The chosen value moves to the front: 1, 2 becomes 2, 1, and a new distance of 30 then gives
    // 30, 2.
    if (pick) std::swap(r.r0, r.r1);
    return r.r0;
  }
  const uint32_t s = DecodeTree(r.tree);
  uint32_t value = s;
  if (distanceTable) {
    value = DistanceBase(s);
    const unsigned x = DistanceExtra(s);
    if (x > 0) value += range_.Uniform(x);
  }
  r.r1 = r.r0;
  r.r0 = value;
  return value;
}

// One tree belongs to the previous byte, the other is shared by the 32 bytes with the same top
// three bits (0x41 uses group 2). Both learn each symbol, whichever decoded it.
uint8_t AzoModel::DecodeLiteral(uint8_t previous) {
  Tree<8>& own = order1_[previous];
  Tree<8>& shared = coarse_[previous >> 5];
  int32_t& selector = literalSelector_[previous];
  uint32_t symbol;
  if (selector >= 0) {
    symbol = DecodeTree(own);
    UpdateTree(shared, symbol);
  } else {
    symbol = DecodeTree(shared);
    UpdateTree(own, symbol);
  }
  // Compared after both trees have learned the symbol. From 0 upwards the byte's own tree decodes
  // next time, below 0 the shared one.
  selector += CompareScores(own, shared, symbol);
  return static_cast<uint8_t>(symbol);
}

int AzoModel::DecodeBlock(const uint8_t* in, uint32_t size) {
  range_.Start(in, size);
  if (size_ == 0) return 0;
  // The first byte has no match flag, as there is nothing yet to copy from.
  out_[0] = DecodeLiteral(0);
  uint32_t pos = 1;
  while (pos < size_) {
    if (!DecodeFlag(matchFlag_)) {
      out_[pos] = DecodeLiteral(out_[pos - 1]);
      ++pos;
      continue;
    }
    uint32_t distance, length;
    if (DecodeFlag(repeatFlag_)) {
      const uint32_t i = DecodeRecent(repeatIndex_, false);
      if (i >= kPairs) return -4;
      const uint32_t source = pairPos_[i];
      length = pairLen_[i];
      // Moves the repeated pair to the front; the ones before it each step back a place.
      for (uint32_t k = i; k > 0; --k) {
        pairPos_[k] = pairPos_[k - 1];
        pairLen_[k] = pairLen_[k - 1];
      }
      pairPos_[0] = source;
      pairLen_[0] = length;
      distance = pos - source;
    } else {
      distance = DecodeRecent(distance_, true);
      // The distance class is the context for the length, alone and in groups of 16.
      const unsigned c = DistanceClass(distance);
      Tree<7>& fine = fineLength_[c];
      Tree<7>& coarse = coarseLength_[c >> 4];
      int32_t& selector = lengthSelector_[c];
      uint32_t s;
      if (selector >= 0) {
        s = DecodeTree(fine);
        UpdateTree(coarse, s);
      } else {
        s = DecodeTree(coarse);
        UpdateTree(fine, s);
      }
      selector += CompareScores(fine, coarse, s);
      length = LengthBase(s);
      if (LengthExtra(s) > 0) length += range_.Uniform(LengthExtra(s));
      for (uint32_t k = kPairs - 1; k > 0; --k) {
        pairPos_[k] = pairPos_[k - 1];
        pairLen_[k] = pairLen_[k - 1];
      }
      // Stores where this match is written, not where it came from. After a match of 6 at position
      // 100, a repeat at 150 has distance 50 and copies bytes 100 to 105.
      pairPos_[0] = pos;
      pairLen_[0] = length;
    }
    // Keeps the copy between the start of the block and its end. On -4, the bytes already written
    // stay in the buffer.
    if (distance > pos || distance == 0 || length == 0 || length > size_ - pos) return -4;
    // One byte at a time, so that an overlapping copy repeats the recent bytes.
    const uint8_t* from = out_ + (pos - distance);
    uint8_t* to = out_ + pos;
    for (uint32_t k = 0; k < length; ++k) to[k] = from[k];
    pos += length;
  }
  return 0;
}

}  // namespace VrellZip
