/*
 * Codes test data into AZO streams: the input is cut into blocks, and each is coded by adaptive
 * binary models feeding a 32-bit range coder, or stored raw when that saves too little. A new
 * BlockEncoder serves each block, so no probability or match history crosses a block border. At
 * each position it chooses a repeat of an earlier pair, a new match or a literal, and sends the
 * choice through the models. A decoder must mirror these steps, so the order of coding, updating
 * and comparing is part of the format.
 */
#include "tests/archive/azo_encoder.h"

#include <algorithm>
#include <array>
#include <vector>

namespace azotest {

namespace {

// Splits values into 128 classes, each starting at base and spanning 1 << extra values. The extra
// bits grow by one every 1 << shift classes after the plain ones: in kDistances, class 19 is
// distance 20, class 20 starts at 21 with one extra bit and class 24 at 29 with two.
struct Table {
  std::array<uint32_t, 128> base {};
  std::array<unsigned, 128> extra {};
  Table(unsigned plain, unsigned shift, uint32_t first) {
    uint32_t b = first;
    for (unsigned r = 0; r < 128; ++r) {
      extra[r] = r < plain ? 0 : ((r - plain) >> shift) + 1;
      base[r] = b;
      b += 1u << extra[r];
    }
  }
  unsigned ClassOf(uint32_t v) const {
    unsigned r = 0;
    while (r + 1 < 128 && base[r + 1] <= v) ++r;
    return r;
  }
};

const Table kDistances(20, 2, 1);
const Table kLengths(40, 3, 2);
// The longest length class 127 can carry: base 30746 plus 2047 from its 11 extra bits.
constexpr uint32_t kMaxLength = 32793;

class RangeEncoder {
 public:
  void Decide(uint32_t bit, uint32_t p, unsigned k) {
    // For the full interval high_ - low_ + 1 wraps to 0, so the step is written directly; k = 12
    // gives 1 << 20.
    const uint32_t r = Full() ? (1u << (32 - k)) : (high_ - low_ + 1) >> k;
    if (bit == 0) {
      high_ = low_ + p * r - 1;
    } else {
      low_ = low_ + p * r;
    }
    Normalize();
  }
  void Uniform(uint32_t v, unsigned n) {
    const uint32_t r = Full() ? (1u << (32 - n)) : (high_ - low_ + 1) >> n;
    high_ = low_ + r * (v + 1) - 1;
    low_ = low_ + r * v;
    Normalize();
  }
  // Normalize leaves an interval that contains the whole second or third quarter of the range. One
  // more pending bit makes Put write a bit and its opposite, which names that quarter.
  std::string Finish() {
    ++pending_;
    Put(low_ < 0x40000000u ? 0 : 1);
    std::string out((bits_.size() + 7) / 8, '\0');
    for (size_t i = 0; i < bits_.size(); ++i)
      if (bits_[i]) out[i / 8] = static_cast<char>(out[i / 8] | (0x80 >> (i % 8)));
    return out;
  }

 private:
  bool Full() const { return low_ == 0 && high_ == 0xFFFFFFFFu; }
  void Put(uint32_t bit) {
    bits_.push_back(bit != 0);
    for (; pending_ > 0; --pending_) bits_.push_back(bit == 0);
  }
  void Normalize() {
    while (((low_ ^ high_) & 0x80000000u) == 0) {
      Put(low_ >> 31);
      low_ <<= 1;
      high_ = (high_ << 1) | 1u;
    }
    // low_ starts with 01 and high_ with 10, so the next bit is still open. Their second bit is
    // dropped and counted, and Put later writes that many opposite bits: 0x40000000 to 0xBFFFFFFF
    // becomes the full interval with one more pending.
    while ((low_ & 0x40000000u) && !(high_ & 0x40000000u)) {
      ++pending_;
      low_ = (low_ & 0x3FFFFFFFu) << 1;
      high_ = (high_ << 1) | 0x80000001u;
    }
  }
  uint32_t low_ = 0, high_ = 0xFFFFFFFFu;
  uint64_t pending_ = 0;
  std::vector<bool> bits_;
};

// p is the chance of bit 0. With k = 10, 512 becomes 544 after a 0 and 480 after a 1. The
// truncating shift stops it at 15 and 1009 (63 and 4033 for k = 12), so neither bit is left with
// an empty interval in Decide.
void Update(uint16_t& p, uint32_t bit, unsigned k) {
  const unsigned shift = k == 12 ? 6 : 4;
  const uint32_t one = 1u << k;
  if (bit == 0) {
    p = static_cast<uint16_t>(p + ((one - p) >> shift));
  } else {
    p = static_cast<uint16_t>(p - (p >> shift));
  }
}

struct Flag {
  uint8_t history = 0;
  std::array<uint16_t, 256> p;
  Flag() { p.fill(2048); }
};

struct Tree {
  unsigned bits;
  std::vector<uint16_t> p;
  explicit Tree(unsigned n = 8) : bits(n), p(1u << n, 512) {}
  void UpdatePath(uint32_t symbol) {
    uint32_t node = 1;
    for (int i = static_cast<int>(bits) - 1; i >= 0; --i) {
      const uint32_t b = (symbol >> i) & 1u;
      Update(p[node], b, 10);
      node = (node << 1) | b;
    }
  }
};

// +1: a scores the symbol higher, -1: b does, 0: equal.
int Compare(const Tree& a, const Tree& b, uint32_t symbol) {
  uint32_t sa = 0, sb = 0, node = 1;
  for (int i = static_cast<int>(a.bits) - 1; i >= 0; --i) {
    const uint32_t bit = (symbol >> i) & 1u;
    const uint32_t fa = bit ? 1024u - a.p[node] : a.p[node];
    const uint32_t fb = bit ? 1024u - b.p[node] : b.p[node];
    if (i == static_cast<int>(a.bits) - 1) {
      sa = fa, sb = fb;
    } else {
      // A product below 1 << 22 times a factor below 1 << 10 fits in 32 bits. Both are scaled down
      // together, or they could no longer be compared.
      if (sa >= (1u << 22) || sb >= (1u << 22)) sa >>= 10, sb >>= 10;
      sa *= fa, sb *= fb;
    }
    node = (node << 1) | bit;
  }
  return sa > sb ? 1 : (sa < sb ? -1 : 0);
}

struct Recent {
  uint32_t r0, r1;
  Flag flag;
  uint16_t choice = 512;
  Tree tree{7};
  Recent(uint32_t a, uint32_t b) : r0(a), r1(b) {}
};

class BlockEncoder {
 public:
  explicit BlockEncoder(const std::string& data) : d_(reinterpret_cast<const uint8_t*>(data.data())), n_(data.size()) {
    for (auto& t : coarseLiteral_) t = Tree(8);
    order1_.assign(256, Tree(8));
    fineLength_.assign(128, Tree(7));
    coarseLength_.assign(8, Tree(7));
    literalSelector_.fill(0);
    lengthSelector_.fill(0);
    // These pairs allow repeats before any match: in eleven 'A' bytes, pair 8, {0, 10}, codes
    // everything after the first literal.
    for (uint32_t k = 0; k < 128; ++k) pairs_[k] = {0, k + 2};
    head_.assign(1 << 16, -1);
    prev_.assign(n_, -1);
  }

  std::string Run(EncodeStats* stats) {
    Literal(0, d_[0]);
    Insert(0);
    size_t pos = 1;
    while (pos < n_) {
      uint32_t repeatIndex = 0, repeatLength = 0;
      FindRepeat(pos, repeatIndex, repeatLength);
      uint32_t distance = 0, length = 0;
      FindMatch(pos, distance, length);
      // A repeat sends no distance or length, so it wins even when one byte shorter: 5 beats a
      // match of 6 but not of 7.
      if (repeatLength >= 2 && repeatLength + 1 >= length) {
        Flagged(matchFlag_, 1);
        Flagged(repeatFlag_, 1);
        EncodeRecent(repeatIndex_, repeatIndex, false);
        const auto pair = pairs_[repeatIndex];
        std::copy_backward(pairs_.begin(), pairs_.begin() + repeatIndex, pairs_.begin() + repeatIndex + 1);
        pairs_[0] = pair;
        Advance(pos, repeatLength);
        if (stats) ++stats->repeats;
      } else if (length >= 3 || (length == 2 && distance <= 64)) {
        Flagged(matchFlag_, 1);
        Flagged(repeatFlag_, 0);
        EncodeRecent(distance_, distance, true);
        EncodeLength(kDistances.ClassOf(distance), length);
        std::copy_backward(pairs_.begin(), pairs_.end() - 1, pairs_.end());
        pairs_[0] = {static_cast<uint32_t>(pos), length};
        Advance(pos, length);
        if (stats) ++stats->matches;
      } else {
        Flagged(matchFlag_, 0);
        Literal(d_[pos - 1], d_[pos]);
        Insert(pos);
        ++pos;
        if (stats) ++stats->literals;
      }
    }
    return range_.Finish();
  }

 private:
  void Advance(size_t& pos, uint32_t length) {
    for (uint32_t k = 0; k < length; ++k) Insert(pos + k);
    pos += length;
  }
  uint32_t Hash(size_t pos) const { return (d_[pos] * 2654435761u ^ d_[pos + 1] * 40503u ^ d_[pos + 2]) & 0xFFFF; }
  void Insert(size_t pos) {
    if (pos + 2 >= n_) return;
    const uint32_t h = Hash(pos);
    prev_[pos] = head_[h];
    head_[h] = static_cast<int64_t>(pos);
  }
  uint32_t MatchLength(size_t pos, size_t source) const {
    const size_t limit = std::min<size_t>(n_ - pos, kMaxLength);
    size_t k = 0;
    while (k < limit && d_[source + k] == d_[pos + k]) ++k;
    return static_cast<uint32_t>(k);
  }
  void FindMatch(size_t pos, uint32_t& distance, uint32_t& length) const {
    if (pos + 2 >= n_) return;
    int64_t cand = head_[Hash(pos)];
    // Newest first, and the strict comparison keeps the nearest of equal lengths. pos is inserted
    // only after the search, or it would match itself at distance 0.
    for (int chain = 0; cand >= 0 && chain < 48; ++chain, cand = prev_[cand]) {
      const uint32_t l = MatchLength(pos, static_cast<size_t>(cand));
      if (l > length) {
        length = l;
        distance = static_cast<uint32_t>(pos - cand);
      }
    }
  }
  void FindRepeat(size_t pos, uint32_t& index, uint32_t& length) const {
    for (uint32_t i = 0; i < 128; ++i) {
      const auto [source, l] = pairs_[i];
      // A repeat copies the full stored length, so all l bytes must fit and match; equal lengths
      // keep the lower index.
      if (source >= pos || l > n_ - pos || l <= length) continue;
      if (MatchLength(pos, source) >= l) {
        index = i;
        length = l;
      }
    }
  }
  void Flagged(Flag& f, uint32_t bit) {
    range_.Decide(bit, f.p[f.history], 12);
    Update(f.p[f.history], bit, 12);
    f.history = static_cast<uint8_t>((f.history << 1) | bit);
  }
  void EncodeTree(Tree& t, uint32_t symbol) {
    uint32_t node = 1;
    for (int i = static_cast<int>(t.bits) - 1; i >= 0; --i) {
      const uint32_t b = (symbol >> i) & 1u;
      range_.Decide(b, t.p[node], 10);
      node = (node << 1) | b;
    }
    t.UpdatePath(symbol);
  }
  void Literal(uint8_t previous, uint8_t byte) {
    Tree& own = order1_[previous];
    Tree& shared = coarseLiteral_[previous >> 5];
    int32_t& selector = literalSelector_[previous];
    // One tree codes the byte but both learn it. The selector moves afterwards, so the choice
    // rests on earlier bytes alone and a decoder can repeat it.
    if (selector >= 0) {
      EncodeTree(own, byte);
      shared.UpdatePath(byte);
    } else {
      EncodeTree(shared, byte);
      own.UpdatePath(byte);
    }
    selector += Compare(own, shared, byte);
  }
  // A hit costs a flag and a choice. A miss codes the value and pushes it in front: from r0 = 1,
  // r1 = 2, distance 22 sends class 20 and one extra bit, 22 - 21 = 1, and leaves r0 = 22, r1 = 1.
  void EncodeRecent(Recent& r, uint32_t value, bool table) {
    if (value == r.r0 || value == r.r1) {
      Flagged(r.flag, 1);
      const uint32_t pick = value == r.r0 ? 0 : 1;
      range_.Decide(pick, r.choice, 10);
      Update(r.choice, pick, 10);
      if (pick) std::swap(r.r0, r.r1);
      return;
    }
    Flagged(r.flag, 0);
    const uint32_t s = table ? kDistances.ClassOf(value) : value;
    EncodeTree(r.tree, s);
    if (table && kDistances.extra[s] > 0) range_.Uniform(value - kDistances.base[s], kDistances.extra[s]);
    r.r1 = r.r0;
    r.r0 = value;
  }
  void EncodeLength(unsigned c, uint32_t length) {
    const uint32_t s = kLengths.ClassOf(length);
    Tree& fine = fineLength_[c];
    Tree& coarse = coarseLength_[c >> 4];
    int32_t& selector = lengthSelector_[c];
    if (selector >= 0) {
      EncodeTree(fine, s);
      coarse.UpdatePath(s);
    } else {
      EncodeTree(coarse, s);
      fine.UpdatePath(s);
    }
    selector += Compare(fine, coarse, s);
    if (kLengths.extra[s] > 0) range_.Uniform(length - kLengths.base[s], kLengths.extra[s]);
  }

  const uint8_t* d_;
  size_t n_;
  RangeEncoder range_;
  Flag matchFlag_, repeatFlag_;
  std::array<int32_t, 256> literalSelector_;
  std::vector<Tree> order1_;
  std::array<Tree, 8> coarseLiteral_;
  std::array<std::pair<uint32_t, uint32_t>, 128> pairs_;
  Recent repeatIndex_{0, 1};
  Recent distance_{1, 2};
  std::array<int32_t, 128> lengthSelector_;
  std::vector<Tree> fineLength_;
  std::vector<Tree> coarseLength_;
  std::vector<int64_t> head_, prev_;
};

void Put32(std::string& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((v >> s) & 0xFF));
}

}  // namespace

std::string EncodeBlock(const std::string& data, EncodeStats* stats) { return BlockEncoder(data).Run(stats); }

std::string BlockHeader(uint32_t size, uint32_t packed) {
  std::string out;
  Put32(out, size);
  Put32(out, packed);
  Put32(out, size ^ packed);
  return out;
}

std::string EncodeStream(const std::string& data, uint32_t blockSize, bool x86, bool modelled, EncodeStats* stats) {
  std::string out = "1";
  out.push_back(x86 ? '\x01' : '\x00');
  for (size_t at = 0; at < data.size(); at += blockSize) {
    const std::string block = data.substr(at, blockSize);
    std::string coded = modelled ? EncodeBlock(block, stats) : std::string();
    // Saving 8 bytes or more keeps packed below size, so equal sizes can mark a stored block. What
    // EncodeBlock added to stats stays even when the block is then stored.
    if (modelled && coded.size() + 8 <= block.size()) {
      out += BlockHeader(static_cast<uint32_t>(block.size()), static_cast<uint32_t>(coded.size())) + coded;
      if (stats) ++stats->modelledBlocks;
    } else {
      out += BlockHeader(static_cast<uint32_t>(block.size()), static_cast<uint32_t>(block.size())) + block;
      if (stats) ++stats->storedBlocks;
    }
  }
  return out + BlockHeader(0, 0);
}

}  // namespace azotest
