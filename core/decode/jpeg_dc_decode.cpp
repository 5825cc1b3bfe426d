#include "core/decode/jpeg_dc_decode.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/sys/band_pool.h"

namespace vrellcore {

namespace {

constexpr int kLookBits = 10;
// Bits one block can read at most: a DC code and its bits, 63 AC codes and their bits.
constexpr size_t kBlockReadBytes = (16 + 15 + 63 * (16 + 15)) / 8 + 32;
constexpr int kMaxBlocksPerMcu = 10;
constexpr uint32_t kMaxSide = 65500;

std::atomic<size_t> g_pieceBytes{0};
thread_local JpegDcStats t_stats;

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// One Huffman table as canonical codes (for codes longer than the look-up) and a look-up of
// the first kLookBits bits.
struct Huffman {
  bool defined = false;
  int32_t maxCode[18] = {};
  int32_t valOffset[18] = {};
  uint8_t values[256] = {};
  // Code length | symbol << 8 (0: the code is longer than the look-up or invalid).
  uint16_t dcLook[1 << kLookBits] = {};
  // AC: bits the code and its magnitude take, and how far k moves (0 at the end of block).
  uint8_t acAdvance[1 << kLookBits] = {};
  uint8_t acStep[1 << kLookBits] = {};
};

bool BuildHuffman(const uint8_t* counts, const uint8_t* values, int total, bool dc, Huffman& h) {
  h = Huffman{};
  std::memcpy(h.values, values, static_cast<size_t>(total));
  int code = 0, k = 0;
  for (int len = 1; len <= 16; ++len) {
    const int n = counts[len - 1];
    if (n == 0) {
      h.maxCode[len] = -1;
    } else {
      h.valOffset[len] = k - code;
      for (int i = 0; i < n; ++i, ++k, ++code) {
        // libjpeg refuses a table whose codes of one length reach all ones.
        if (code >= (1 << len) - 1) return false;
        const uint8_t sym = values[k];
        if (dc && sym > 15) return false;
        if (len <= kLookBits) {
          const int shift = kLookBits - len;
          for (int fill = 0; fill < (1 << shift); ++fill) {
            const int at = (code << shift) | fill;
            h.dcLook[at] = static_cast<uint16_t>(len | (sym << 8));
            if (!dc) {
              const int r = sym >> 4, s = sym & 15;
              h.acAdvance[at] = static_cast<uint8_t>(len + s);
              h.acStep[at] = static_cast<uint8_t>(s ? r + 1 : (r == 15 ? 16 : 0));
            }
          }
        }
      }
      h.maxCode[len] = code - 1;
    }
    code <<= 1;
  }
  h.maxCode[17] = 0x7FFFFFFF;
  h.defined = true;
  return true;
}

// The unstuffed entropy data with zero bytes after it, so that a block read from any bit
// before the end stays inside.
struct Bits {
  const uint8_t* data = nullptr;
};

// A code longer than the look-up, from the 64 bits at its start: its symbol and length, or
// false when no code of up to 16 bits matches.
inline bool SlowSymbol(const Huffman& h, uint64_t bits, int& symbol, int& len) {
  int32_t code = static_cast<int32_t>(bits >> 63);
  len = 1;
  while (code > h.maxCode[len]) {
    if (++len > 16) return false;
    code = static_cast<int32_t>(bits >> (64 - len));
  }
  symbol = h.values[(h.valOffset[len] + code) & 0xFF];
  return true;
}

struct BlockCoder {
  const Huffman* dc = nullptr;
  const Huffman* ac = nullptr;
  // For a component libjpeg reduces to 2 x 2 samples a block (chroma of 4:2:0), its
  // quantisation table in natural order: the AC terms of that reduced IDCT are read too.
  const int16_t* quant = nullptr;
};

// What a block of a 2 x 2 component adds to its DC in libjpeg's 2 x 2 inverse DCT (a
// 13-bit fixed-point one that reads the coefficients of rows and columns 0, 1, 3, 5, 7):
// the first column's odd part for each output row, and each row's odd part.
struct TwoByTwo {
  int32_t columnOdd[2];
  int32_t rowOdd[2];
};

// Zigzag order to natural order; libjpeg sends k past 63 (damaged data) to 63.
constexpr uint8_t kNatural[80] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13,
    6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31,
    39, 46, 53, 60, 61, 54, 47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

// The place of a natural position among the 5 x 5 the 2 x 2 IDCT reads (rows and columns 0,
// 1, 3, 5, 7), or -1.
constexpr int8_t PlaceOf(int n) {
  constexpr int8_t kAt[8] = {0, 1, -1, 2, -1, 3, -1, 4};
  return kAt[n / 8] < 0 || kAt[n % 8] < 0 ? -1 : static_cast<int8_t>(kAt[n / 8] * 5 + kAt[n % 8]);
}

constexpr int64_t Descale(int64_t x, int n) { return (x + (int64_t{1} << (n - 1))) >> n; }

// sqrt(2) x the odd cosine sums, in 13-bit fixed point (c1 to c7 as libjpeg names them).
constexpr int64_t kOdd7 = -5906, kOdd5 = 6967, kOdd3 = -10426, kOdd1 = 29692;

constexpr bool Fits16(int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; }
constexpr bool Fits32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Both passes of the 2 x 2 IDCT over the kept coefficients `c` (5 x 5, row-major) but the
// DC's own part. libjpeg-turbo runs this IDCT in SIMD over 16-bit words where the C code's
// ints would wrap otherwise, so a block whose dequantised terms or first-pass values leave
// 16 bits is not read here (false), nor one whose sums leave 32.
inline bool TwoByTwoTerms(const int16_t* c, const int16_t* quant, TwoByTwo& t) {
  constexpr int kCol[5] = {0, 1, 3, 5, 7};
  int64_t work[2][5] = {};
  for (int i = 0; i < 5; ++i) {
    const int col = kCol[i];
    auto z = [&](int row) { return int64_t{c[row * 5 + i]} * quant[kCol[row] * 8 + col]; };
    for (int row = i == 0 ? 1 : 0; row < 5; ++row)
      if (!Fits16(z(row))) return false;
    const bool flat = c[5 + i] == 0 && c[10 + i] == 0 && c[15 + i] == 0 && c[20 + i] == 0;
    const int64_t odd = flat ? 0 : z(4) * kOdd7 + z(3) * kOdd5 + z(2) * kOdd3 + z(1) * kOdd1;
    if (i == 0) {
      // The DC's column: 4 x DC x q comes in later; a multiple of 2^13 passes the rounding.
      work[0][0] = flat ? 0 : Descale(odd, 13);
      work[1][0] = flat ? 0 : Descale(-odd, 13);
    } else if (flat) {
      work[0][i] = work[1][i] = static_cast<int32_t>(static_cast<uint32_t>(z(0)) << 2);
    } else {
      const int64_t even = z(0) * (int64_t{1} << 15);
      work[0][i] = static_cast<int32_t>(Descale(even + odd, 13));
      work[1][i] = static_cast<int32_t>(Descale(even - odd, 13));
    }
    if (i > 0 && (!Fits16(work[0][i]) || !Fits16(work[1][i]))) return false;
  }
  for (int r = 0; r < 2; ++r) {
    const int64_t odd = work[r][4] * kOdd7 + work[r][3] * kOdd5 + work[r][2] * kOdd3 + work[r][1] * kOdd1;
    if (!Fits32(work[r][0]) || !Fits32(odd)) return false;
    t.columnOdd[r] = static_cast<int32_t>(work[r][0]);
    t.rowOdd[r] = static_cast<int32_t>(odd);
  }
  return true;
}

// libjpeg's 2 x 2 samples of a block from its DC coefficient and its AC terms (the index into
// its range table), or -1 where its C and SIMD forms could part: a dequantised DC or a
// first-pass value past 16 bits, a sample whose wrap in the range table differs from a clamp.
inline int TwoByTwoSample(int dcq, const TwoByTwo& t, int r, int j) {
  const int64_t first = int64_t{dcq} * 4 + t.columnOdd[r];
  if (!Fits16(dcq) || !Fits16(first)) return -1;
  const int64_t v = Descale(first * (int64_t{1} << 15) + (j ? -int64_t{t.rowOdd[r]} : t.rowOdd[r]), 20);
  if (v < -512 || v > 511) return -1;
  return static_cast<int>(v & 1023);
}

// A bit reader over the unstuffed data for one block: at least 56 bits held after each
// refill, the first at the top, which covers one code with its magnitude bits.
struct BlockBits {
  const uint8_t* next;  // the byte after those loaded
  uint64_t held;
  unsigned count;  // bits of `held` not yet taken
  BlockBits(const Bits& src, uint64_t pos) {
    next = src.data + (pos >> 3) + 7;
    count = 56 - static_cast<unsigned>(pos & 7);
    held = Load(src.data + (pos >> 3)) << (pos & 7);
  }
  static uint64_t Load(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
  }
  void Refill() {
    held |= Load(next) >> count;
    next += (63 - count) >> 3;
    count |= 56;
  }
  void Take(unsigned n) {
    held <<= n;
    count -= n;
  }
  uint64_t Position(const Bits& src) const { return static_cast<uint64_t>(next - src.data) * 8 - count; }
};

// The AC codes of a block of a 2 x 2 component, the coefficients it reads kept.
inline bool ReadAcTerms(const BlockCoder& coder, BlockBits& in, TwoByTwo& terms) {
  int16_t kept[25] = {};
  const Huffman& ac = *coder.ac;
  for (int k = 1; k < 64; ++k) {
    in.Refill();
    const uint16_t e = ac.dcLook[in.held >> (64 - kLookBits)];
    int rs, len;
    if (e) {
      len = e & 0xFF;
      rs = e >> 8;
    } else if (!SlowSymbol(ac, in.held, rs, len)) {
      return false;
    }
    in.Take(static_cast<unsigned>(len));
    const int r = rs >> 4, s = rs & 15;
    if (s) {
      k += r;
      const int v = static_cast<int>(in.held >> (64 - s));
      in.Take(static_cast<unsigned>(s));
      const int place = PlaceOf(kNatural[k]);
      if (place >= 0) kept[place] = static_cast<int16_t>(v < (1 << (s - 1)) ? v - (1 << s) + 1 : v);
    } else if (r == 15) {
      k += 15;
    } else {
      break;
    }
  }
  return TwoByTwoTerms(kept, coder.quant, terms);
}

// One block from `pos`: its DC difference (and for a 2 x 2 component its AC terms), and
// `pos` moved past it. False for a code that no table has.
inline bool DecodeBlock(const Bits& src, const BlockCoder& coder, uint64_t& pos, int& diff, TwoByTwo& terms) {
  BlockBits in(src, pos);
  const uint16_t e = coder.dc->dcLook[in.held >> (64 - kLookBits)];
  int s, len;
  if (e) {
    len = e & 0xFF;
    s = e >> 8;
  } else if (!SlowSymbol(*coder.dc, in.held, s, len)) {
    return false;
  }
  in.Take(static_cast<unsigned>(len));
  if (s) {
    const int v = static_cast<int>(in.held >> (64 - s));
    in.Take(static_cast<unsigned>(s));
    diff = v < (1 << (s - 1)) ? v - (1 << s) + 1 : v;
  } else {
    diff = 0;
  }
  bool ok = true;
  if (coder.quant) {
    ok = ReadAcTerms(coder, in, terms);
  } else {
    const Huffman& ac = *coder.ac;
    for (int k = 1; k < 64;) {
      in.Refill();
      const unsigned at = static_cast<unsigned>(in.held >> (64 - kLookBits));
      const uint8_t advance = ac.acAdvance[at];
      if (advance) {
        in.Take(advance);
        const uint8_t step = ac.acStep[at];
        if (!step) break;
        k += step;
        continue;
      }
      int rs;
      if (!SlowSymbol(ac, in.held, rs, len)) {
        ok = false;
        break;
      }
      const int r = rs >> 4, size = rs & 15;
      in.Take(static_cast<unsigned>(len + size));
      if (size) {
        k += r + 1;
      } else if (r == 15) {
        k += 16;
      } else {
        break;
      }
    }
  }
  pos = in.Position(src);
  return ok;
}

struct Component {
  int id = 0;
  int h = 1, v = 1;
  int quant = 0;
  // Samples a block gives at 1/8: libjpeg scales a subsampled component's IDCT up while
  // that spares upsampling (the chroma of 4:2:0 gets 2 x 2).
  int scaled = 1;
};

struct Frame {
  uint32_t width = 0, height = 0;
  int count = 0;
  Component comps[3];
  int hMax = 1, vMax = 1;
  int16_t quant[4][64] = {};  // natural order
  bool quantDefined[4] = {};
  bool anyTwoByTwo = false;
  Huffman dcTables[4], acTables[4];
  uint32_t restartInterval = 0;
  bool jfif = false, adobe = false;
  int adobeTransform = -1;
  // The scan: frame component of each slot of an MCU, and its block offset in the MCU.
  int slots = 0;
  int slotComp[kMaxBlocksPerMcu] = {};
  int slotDx[kMaxBlocksPerMcu] = {}, slotDy[kMaxBlocksPerMcu] = {};
  BlockCoder slotCoder[kMaxBlocksPerMcu] = {};
  // The blocks of 2 x 2 components an MCU has, and before each slot.
  int twoByTwoSlots = 0;
  int twoByTwoBefore[kMaxBlocksPerMcu + 1] = {};
  // Where block `b`'s AC terms (or the next ones after it) sit among all blocks' terms.
  uint64_t TermsOrdinal(uint64_t b) const {
    const uint64_t s = static_cast<uint64_t>(slots);
    return b / s * static_cast<uint64_t>(twoByTwoSlots) + static_cast<uint64_t>(twoByTwoBefore[b % s]);
  }
  uint32_t mcusX = 0, mcusY = 0;
  // Samples per row and rows of each component's plane (`scaled` x `scaled` a block).
  uint32_t planeW[3] = {}, planeH[3] = {};
  size_t scanStart = 0;  // first byte of the entropy data
};

bool ReadDht(const uint8_t* p, size_t len, Frame& f) {
  while (len > 0) {
    if (len < 17) return false;
    const int tc = p[0] >> 4, th = p[0] & 15;
    if (tc > 1 || th > 3) return false;
    int total = 0;
    for (int i = 0; i < 16; ++i) total += p[1 + i];
    if (total > 256 || len < 17 + static_cast<size_t>(total)) return false;
    if (!BuildHuffman(p + 1, p + 17, total, tc == 0, tc == 0 ? f.dcTables[th] : f.acTables[th])) return false;
    p += 17 + total;
    len -= 17 + static_cast<size_t>(total);
  }
  return true;
}

bool ReadDqt(const uint8_t* p, size_t len, Frame& f) {
  while (len > 0) {
    const int pq = p[0] >> 4, tq = p[0] & 15;
    if (pq > 1 || tq > 3) return false;
    const size_t bytes = 1 + 64 * static_cast<size_t>(pq + 1);
    if (len < bytes) return false;
    for (int i = 0; i < 64; ++i) {
      const int q = pq ? Be16(p + 1 + 2 * i) : p[1 + i];
      // libjpeg keeps the factors of its scaled inverse DCTs in 16 bits.
      if (q > 32767) return false;
      f.quant[tq][kNatural[i]] = static_cast<int16_t>(q);
    }
    f.quantDefined[tq] = true;
    p += bytes;
    len -= bytes;
  }
  return true;
}

bool ReadSof(const uint8_t* p, size_t len, Frame& f) {
  if (len < 6 || p[0] != 8) return false;
  f.height = Be16(p + 1);
  f.width = Be16(p + 3);
  f.count = p[5];
  if (f.width == 0 || f.height == 0 || f.width > kMaxSide || f.height > kMaxSide) return false;
  if ((f.count != 1 && f.count != 3) || len != 6 + 3 * static_cast<size_t>(f.count)) return false;
  for (int c = 0; c < f.count; ++c) {
    Component& k = f.comps[c];
    k.id = p[6 + 3 * c];
    k.h = p[7 + 3 * c] >> 4;
    k.v = p[7 + 3 * c] & 15;
    k.quant = p[8 + 3 * c];
    if (k.h < 1 || k.h > 4 || k.v < 1 || k.v > 4 || k.quant > 3) return false;
    for (int o = 0; o < c; ++o)
      if (f.comps[o].id == k.id) return false;
  }
  if (f.count == 1) {
    // One component is its own MCU whatever factors it declares.
    f.comps[0].h = f.comps[0].v = 1;
  }
  for (int c = 0; c < f.count; ++c) {
    f.hMax = std::max(f.hMax, f.comps[c].h);
    f.vMax = std::max(f.vMax, f.comps[c].v);
  }
  for (int c = 0; c < f.count; ++c) {
    Component& k = f.comps[c];
    if (f.hMax % k.h || f.vMax % k.v) return false;
    while (k.scaled < 8 && f.hMax % (k.h * k.scaled * 2) == 0 && f.vMax % (k.v * k.scaled * 2) == 0) k.scaled *= 2;
    // Only the 2 x 2 reduction is read here; 4 x 4 (4:1:0 at its extreme) is libjpeg's.
    if (k.scaled > 2) return false;
    if (k.scaled == 2) f.anyTwoByTwo = true;
  }
  return true;
}

bool ReadSos(const uint8_t* p, size_t len, Frame& f) {
  if (f.count == 0 || len < 1) return false;
  const int ns = p[0];
  if (ns != f.count || len != 4 + 2 * static_cast<size_t>(ns)) return false;
  int order[3] = {};
  bool seen[3] = {};
  for (int i = 0; i < ns; ++i) {
    const int id = p[1 + 2 * i], td = p[2 + 2 * i] >> 4, ta = p[2 + 2 * i] & 15;
    int c = 0;
    while (c < f.count && f.comps[c].id != id) ++c;
    if (c == f.count || seen[c] || td > 3 || ta > 3) return false;
    if (!f.dcTables[td].defined || !f.acTables[ta].defined || !f.quantDefined[f.comps[c].quant]) return false;
    seen[c] = true;
    order[i] = c;
    const Component& k = f.comps[c];
    f.slotCoder[i] = BlockCoder{&f.dcTables[td], &f.acTables[ta], k.scaled == 2 ? f.quant[k.quant] : nullptr};
  }
  const uint8_t* tail = p + 1 + 2 * ns;
  if (tail[0] != 0 || tail[1] != 63 || tail[2] != 0) return false;
  if (f.count == 3) {
    // libjpeg's reading of the colour space: JFIF means YCbCr, then the Adobe transform,
    // then component ids R, G, B.
    const bool rgbIds = f.comps[0].id == 82 && f.comps[1].id == 71 && f.comps[2].id == 66;
    if (!f.jfif && f.adobe && f.adobeTransform != 1) return false;
    if (!f.jfif && !f.adobe && rgbIds) return false;
  }
  const BlockCoder coders[3] = {f.slotCoder[0], f.slotCoder[1], f.slotCoder[2]};
  f.slots = 0;
  for (int i = 0; i < ns; ++i) {
    const Component& k = f.comps[order[i]];
    for (int dy = 0; dy < k.v; ++dy)
      for (int dx = 0; dx < k.h; ++dx) {
        if (f.slots == kMaxBlocksPerMcu) return false;
        f.slotComp[f.slots] = order[i];
        f.slotDx[f.slots] = dx;
        f.slotDy[f.slots] = dy;
        f.slotCoder[f.slots] = coders[i];
        ++f.slots;
        if (coders[i].quant) ++f.twoByTwoSlots;
        f.twoByTwoBefore[f.slots] = f.twoByTwoSlots;
      }
  }
  if (f.count == 1) {
    f.mcusX = (f.width + 7) / 8;
    f.mcusY = (f.height + 7) / 8;
  } else {
    f.mcusX = (f.width + 8 * f.hMax - 1) / (8 * f.hMax);
    f.mcusY = (f.height + 8 * f.vMax - 1) / (8 * f.vMax);
  }
  for (int c = 0; c < f.count; ++c) {
    f.planeW[c] = f.mcusX * static_cast<uint32_t>(f.comps[c].h * f.comps[c].scaled);
    f.planeH[c] = f.mcusY * static_cast<uint32_t>(f.comps[c].v * f.comps[c].scaled);
  }
  return true;
}

// The markers up to the first scan's entropy data.
bool ReadHeader(const uint8_t* data, size_t size, Frame& f) {
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
  size_t at = 2;
  bool sof = false;
  for (;;) {
    if (at + 4 > size || data[at] != 0xFF) return false;
    while (at + 4 <= size && data[at + 1] == 0xFF) ++at;
    if (at + 4 > size) return false;
    const uint8_t code = data[at + 1];
    const size_t len = Be16(data + at + 2);
    if (len < 2 || at + 2 + len > size) return false;
    const uint8_t* body = data + at + 4;
    const size_t bodyLen = len - 2;
    switch (code) {
      case 0xC0:
      case 0xC1:
        if (sof || !ReadSof(body, bodyLen, f)) return false;
        sof = true;
        break;
      case 0xC4:
        if (!ReadDht(body, bodyLen, f)) return false;
        break;
      case 0xDB:
        if (!ReadDqt(body, bodyLen, f)) return false;
        break;
      case 0xDD:
        if (bodyLen != 2) return false;
        f.restartInterval = Be16(body);
        break;
      case 0xDA:
        if (!sof || !ReadSos(body, bodyLen, f)) return false;
        f.scanStart = at + 2 + len;
        return true;
      case 0xFE:
        break;
      default:
        if (code < 0xE0 || code > 0xEF) return false;
        if (code == 0xE0 && bodyLen >= 5 && std::memcmp(body, "JFIF", 5) == 0) f.jfif = true;
        if (code == 0xEE && bodyLen >= 12 && std::memcmp(body, "Adobe", 5) == 0) {
          f.adobe = true;
          f.adobeTransform = body[11];
        }
        break;
    }
    at += 2 + len;
  }
}

// What one stretch of the entropy data holds: its bytes once unstuffed, its restart markers
// (where they fall in those bytes, and which), and the marker that ends the data, if it is here.
struct Stretch {
  size_t begin = 0, end = 0;  // raw bytes
  size_t bytes = 0;
  std::vector<std::pair<size_t, uint8_t>> restarts;
  bool ends = false;
  uint8_t endCode = 0;
  size_t endAt = 0;  // raw offset of the ending marker's 0xFF
};

// One stretch read: with `out` it also writes its unstuffed bytes there. A run of 0xFF
// before a byte is fill (libjpeg's reading); 0xFF 0x00 is one 0xFF byte. More restart markers
// than `maxRestarts` end it as damaged.
void ReadStretch(const uint8_t* data, Stretch& st, uint8_t* out, size_t maxRestarts) {
  size_t at = st.begin, n = 0;
  const size_t end = st.end;
  if (!out) {
    st.bytes = 0;
    st.restarts.clear();
    st.ends = false;
  }
  while (at < end) {
    const void* ff = std::memchr(data + at, 0xFF, end - at);
    const size_t run = ff ? static_cast<size_t>(static_cast<const uint8_t*>(ff) - (data + at)) : end - at;
    if (out) std::memcpy(out + n, data + at, run);
    n += run;
    at += run;
    if (!ff) break;
    const size_t marker = at;
    while (at < end && data[at] == 0xFF) ++at;
    if (at >= end) {
      // The data stops inside a marker (stretches are cut after a byte other than 0xFF).
      if (!out) st.ends = true, st.endCode = 0xFF, st.endAt = marker;
      break;
    }
    const uint8_t c = data[at++];
    if (c == 0x00) {
      if (out) out[n] = 0xFF;
      ++n;
    } else if (c >= 0xD0 && c <= 0xD7) {
      if (!out) {
        if (st.restarts.size() >= maxRestarts) {
          st.ends = true, st.endCode = 0, st.endAt = marker;
          break;
        }
        st.restarts.emplace_back(n, c);
      }
    } else {
      if (!out) st.ends = true, st.endCode = c, st.endAt = marker;
      break;
    }
  }
  if (!out) st.bytes = n;
}

// The entropy data without its stuffed zero bytes and restart markers, read in stretches on
// the band pool, with zero bytes after it so that a block read from any bit before its end
// stays inside; `segmentStarts` gets where each restart interval starts and where the data
// ends. True when the data ends at the EOI marker with its restart markers in order.
bool Unstuff(const uint8_t* data, size_t size, size_t start, size_t maxSegments, std::unique_ptr<uint8_t[]>& out,
             std::vector<size_t>& segmentStarts) {
  const size_t total = size - start;
  const size_t count = std::clamp<size_t>(total / (256 * 1024), 1, 64);
  std::vector<Stretch> parts(count);
  size_t cut = start;
  for (size_t i = 0; i < count; ++i) {
    parts[i].begin = cut;
    size_t next = i + 1 == count ? size : std::max(cut, start + total / count * (i + 1));
    while (next < size && next > cut && data[next - 1] == 0xFF) ++next;
    parts[i].end = next;
    cut = next;
  }
  plat::RunBands(count, [&](size_t i) { ReadStretch(data, parts[i], nullptr, maxSegments); });
  segmentStarts.assign(1, 0);
  std::vector<size_t> offsets(count, 0);
  size_t used = 0, n = 0;
  int nextRst = 0;
  bool ended = false;
  for (; used < count && !ended; ++used) {
    const Stretch& st = parts[used];
    offsets[used] = n;
    for (const auto& [at, code] : st.restarts) {
      if (segmentStarts.size() >= maxSegments || code != 0xD0 + nextRst) return false;
      nextRst = (nextRst + 1) & 7;
      segmentStarts.push_back(n + at);
    }
    n += st.bytes;
    ended = st.ends;
    if (ended && st.endCode != 0xD9) return false;
  }
  if (!ended) return false;
  segmentStarts.push_back(n);
  out.reset(new uint8_t[n + kBlockReadBytes]);
  std::memset(out.get() + n, 0, kBlockReadBytes);
  uint8_t* base = out.get();
  plat::RunBands(used, [&](size_t i) { ReadStretch(data, parts[i], base + offsets[i], maxSegments); });
  return true;
}

// Notes of block starts a piece keeps: a reader running on meets a piece within its first
// few blocks, or it reads the piece through.
constexpr size_t kNotedStarts = 1024;

// The notes of one piece's decoder: each block's DC difference, the AC terms of each block of
// a 2 x 2 component, and for the first kNotedStarts blocks where each started (bit, place in
// the MCU) and how many AC terms came before it.
struct Notes {
  std::vector<int16_t> diff;
  std::vector<TwoByTwo> terms;
  std::vector<uint64_t> pos;
  std::vector<uint8_t> slot;
  std::vector<uint32_t> termsBefore;
  std::vector<uint32_t> failed;  // notes whose block did not decode
  uint64_t endPos = 0;
  int endSlot = 0;
  bool endValid = false;
};

// What the reader of a piece found past the piece's end: the differences it read and where it
// met the notes of a later piece.
struct RunOn {
  std::vector<int16_t> diff;
  std::vector<TwoByTwo> terms;
  bool failed = false;  // its next block did not decode
  bool met = false;
  size_t metPiece = 0, metNote = 0;
};

struct Piece {
  uint64_t begin = 0, end = 0;  // bits
  size_t segment = 0;
  bool first = false, last = false;
};

struct Segment {
  uint64_t begin = 0, end = 0;  // bits
  uint64_t firstBlock = 0, blocks = 0;
  size_t firstPiece = 0, pieces = 0;  // split segments
};

struct Run {
  const Frame* f;
  Bits bits;
  std::vector<Segment> segments;
  std::vector<Piece> pieces;
  std::vector<Notes> notes;
  std::vector<RunOn> runOns;
  // Per block, every one written by a segment's read or its merge.
  std::unique_ptr<int16_t[]> diffs;
  std::unique_ptr<TwoByTwo[]> terms;  // when a component is 2 x 2
  // The merges' copies of notes into those, made at once afterwards.
  struct Copy {
    const int16_t* diff;
    const TwoByTwo* terms;
    size_t count;
    uint64_t to;
  };
  std::vector<Copy> copies;
  std::atomic<bool> abort{false};
  std::atomic<uint64_t> notesLeft{0};
  uint64_t spendStep = 1;  // notes a piece or reader takes from the allowance at a time
  const CancelToken* cancel = nullptr;

  // Counts `n` more notes against the allowance; false (and the run aborted) past it.
  bool Spend(uint64_t n) {
    if (notesLeft.fetch_sub(n, std::memory_order_relaxed) >= n) return true;
    notesLeft.store(0, std::memory_order_relaxed);
    abort.store(true, std::memory_order_relaxed);
    return false;
  }
  bool Stopped() {
    if (IsCancelled(cancel)) abort.store(true, std::memory_order_relaxed);
    return abort.load(std::memory_order_relaxed);
  }
};

// A segment read whole from its start, straight into its differences.
bool DecodeSegment(Run& r, const Segment& s) {
  const Frame& f = *r.f;
  uint64_t pos = s.begin;
  int16_t* out = r.diffs.get() + s.firstBlock;
  TwoByTwo* terms = f.anyTwoByTwo ? r.terms.get() + f.TermsOrdinal(s.firstBlock) : nullptr;
  TwoByTwo scratch;
  int slot = 0;
  for (uint64_t b = 0; b < s.blocks; ++b) {
    int diff;
    TwoByTwo& t = f.slotCoder[slot].quant ? *terms++ : scratch;
    if (!DecodeBlock(r.bits, f.slotCoder[slot], pos, diff, t) || pos > s.end) return false;
    out[b] = static_cast<int16_t>(diff);
    if (++slot == f.slots) slot = 0;
  }
  return true;
}


void DecodePiece(Run& r, size_t index) {
  const Frame& f = *r.f;
  const Piece& p = r.pieces[index];
  const uint64_t segEnd = r.segments[p.segment].end;
  Notes& n = r.notes[index];
  uint64_t pos = p.begin, budget = 0;
  int slot = 0;
  while (pos < p.end) {
    if (budget == 0) {
      if (r.Stopped() || !r.Spend(r.spendStep)) return;
      budget = r.spendStep;
    }
    --budget;
    if (n.diff.size() < kNotedStarts) {
      n.pos.push_back(pos);
      n.slot.push_back(static_cast<uint8_t>(slot));
      n.termsBefore.push_back(static_cast<uint32_t>(n.terms.size()));
    }
    uint64_t next = pos;
    int diff = 0;
    TwoByTwo terms{};
    const bool ok = DecodeBlock(r.bits, f.slotCoder[slot], next, diff, terms);
    n.diff.push_back(static_cast<int16_t>(diff));
    if (f.slotCoder[slot].quant) n.terms.push_back(terms);
    if (!ok || next > segEnd) {
      n.failed.push_back(static_cast<uint32_t>(n.diff.size() - 1));
      if (ok) return;  // past the segment: nothing after it to read
      // A wrong start: read on from the next bit as a new MCU.
      pos += 1;
      slot = 0;
      continue;
    }
    pos = next;
    if (++slot == f.slots) slot = 0;
  }
  n.endPos = pos;
  n.endSlot = slot;
  n.endValid = true;
}

void RunOnPast(Run& r, size_t index) {
  const Frame& f = *r.f;
  const Piece& p = r.pieces[index];
  const Segment& s = r.segments[p.segment];
  const size_t lastPiece = s.firstPiece + s.pieces - 1;
  const Notes& own = r.notes[index];
  RunOn& out = r.runOns[index];
  if (!own.endValid) return;
  uint64_t pos = own.endPos, budget = 0;
  int slot = own.endSlot;
  size_t j = index + 1, k = 0;
  for (;;) {
    // Meet the notes of the piece holding `pos`.
    while (j <= lastPiece && pos >= r.pieces[j].end) {
      ++j;
      k = 0;
    }
    if (j > lastPiece) return;
    const Notes& later = r.notes[j];
    while (k < later.pos.size() && later.pos[k] < pos) ++k;
    if (k < later.pos.size() && later.pos[k] == pos && later.slot[k] == slot) {
      out.met = true;
      out.metPiece = j;
      out.metNote = k;
      return;
    }
    if (budget == 0) {
      if (r.Stopped() || !r.Spend(r.spendStep)) return;
      budget = r.spendStep;
    }
    --budget;
    int diff = 0;
    TwoByTwo terms{};
    if (!DecodeBlock(r.bits, f.slotCoder[slot], pos, diff, terms) || pos > s.end) {
      out.failed = true;
      return;
    }
    out.diff.push_back(static_cast<int16_t>(diff));
    if (f.slotCoder[slot].quant) out.terms.push_back(terms);
    if (++slot == f.slots) slot = 0;
  }
}

bool NoFailureIn(const Notes& n, size_t from, size_t to) {
  for (uint32_t i : n.failed)
    if (i >= from && i < to) return false;
  return true;
}

// The true differences of a split segment: from its first piece's notes, through the run of
// that piece's reader past its end up to where it meets a later piece's notes, and on in
// those. Only the readers of the true chain run on, each usually for a few blocks; without
// a meeting one reads the rest of the segment, the serial decode.
bool MergeSegment(Run& r, const Segment& s) {
  const Frame& f = *r.f;
  const bool terms = f.anyTwoByTwo;
  uint64_t got = 0;
  size_t p = s.firstPiece, from = 0;
  const size_t lastPiece = s.firstPiece + s.pieces - 1;
  for (;;) {
    const Notes& n = r.notes[p];
    if (from > n.diff.size() || (from > 0 && from >= n.pos.size())) return false;
    const size_t take = static_cast<size_t>(std::min<uint64_t>(n.diff.size() - from, s.blocks - got));
    if (take && n.slot[from] != static_cast<int>(got % static_cast<uint64_t>(f.slots))) return false;
    if (!NoFailureIn(n, from, from + take)) return false;
    if (take)
      r.copies.push_back({n.diff.data() + from, terms ? n.terms.data() + n.termsBefore[from] : nullptr, take,
                          s.firstBlock + got});
    got += take;
    if (got == s.blocks) return true;
    if (p == lastPiece || !n.endValid) return false;
    RunOnPast(r, p);
    const RunOn& on = r.runOns[p];
    const size_t more = static_cast<size_t>(std::min<uint64_t>(on.diff.size(), s.blocks - got));
    if (more) r.copies.push_back({on.diff.data(), terms ? on.terms.data() : nullptr, more, s.firstBlock + got});
    got += more;
    if (got == s.blocks) return true;
    if (!on.met) return false;
    ++t_stats.synced;
    p = on.metPiece;
    from = on.metNote;
  }
}

size_t PieceBytesFor(size_t total) {
  const size_t forced = g_pieceBytes.load(std::memory_order_relaxed);
  if (forced) return forced;
  const size_t workers = plat::BandPoolThreads() + 1;
  return std::max<size_t>(64 * 1024, total / (workers * 4) + 1);
}

// The planning: segments, and the pieces of those too long for one task.
void Plan(Run& r, const std::vector<size_t>& starts, uint64_t mcus, std::vector<std::vector<size_t>>& tasks) {
  const Frame& f = *r.f;
  const size_t segs = starts.size() - 1;
  const uint64_t ri = f.restartInterval ? f.restartInterval : mcus;
  const size_t pieceBytes = PieceBytesFor(starts.back());
  r.segments.resize(segs);
  std::vector<size_t> small;
  size_t smallBytes = 0;
  auto flushSmall = [&] {
    if (!small.empty()) tasks.push_back(small);
    small.clear();
    smallBytes = 0;
  };
  for (size_t i = 0; i < segs; ++i) {
    Segment& s = r.segments[i];
    s.begin = uint64_t(starts[i]) * 8;
    s.end = uint64_t(starts[i + 1]) * 8;
    const uint64_t firstMcu = uint64_t(i) * ri;
    s.firstBlock = firstMcu * static_cast<uint64_t>(f.slots);
    s.blocks = std::min<uint64_t>(ri, mcus - firstMcu) * static_cast<uint64_t>(f.slots);
    const size_t bytes = starts[i + 1] - starts[i];
    if (bytes < 2 * pieceBytes) {
      small.push_back(i);
      smallBytes += bytes;
      if (smallBytes >= pieceBytes) flushSmall();
      continue;
    }
    flushSmall();
    const size_t count = bytes / pieceBytes;
    s.firstPiece = r.pieces.size();
    s.pieces = count;
    for (size_t k = 0; k < count; ++k) {
      Piece p;
      p.segment = i;
      p.begin = s.begin + uint64_t(bytes) * 8 * k / count;
      p.begin -= p.begin & 7;
      p.end = k + 1 == count ? s.end : s.begin + (uint64_t(bytes) * 8 * (k + 1) / count & ~uint64_t{7});
      p.first = k == 0;
      p.last = k + 1 == count;
      r.pieces.push_back(p);
    }
  }
  flushSmall();
}

// libjpeg's output of one block's DC at 1/8: (DC x q + 4) >> 3 put through its range table
// of 1024 entries centred on 128.
inline uint8_t RangeLimit(int t) {
  if (t < 128) return static_cast<uint8_t>(t + 128);
  if (t < 512) return 255;
  if (t < 896) return 0;
  return static_cast<uint8_t>(t - 896);
}

inline uint8_t DcSample(int coef, int q) { return RangeLimit(((coef * q + 4) >> 3) & 1023); }

// libjpeg's YCbCr to RGB tables (16-bit fixed point).
struct YccTables {
  int crR[256], cbB[256], crG[256], cbG[256];
  YccTables() {
    constexpr int kScale = 16;
    constexpr long kHalf = 1L << (kScale - 1);
    auto fix = [](double x) { return static_cast<long>(x * (1L << kScale) + 0.5); };
    for (int i = 0; i < 256; ++i) {
      const long x = i - 128;
      crR[i] = static_cast<int>((fix(1.40200) * x + kHalf) >> kScale);
      cbB[i] = static_cast<int>((fix(1.77200) * x + kHalf) >> kScale);
      crG[i] = static_cast<int>(-fix(0.71414) * x);
      cbG[i] = static_cast<int>(-fix(0.34414) * x + kHalf);
    }
  }
};

inline uint8_t Clamp255(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

void WritePixels(const Frame& f, const std::unique_ptr<uint8_t[]>* planes, int width, int height, uint8_t* out,
                 JpegDcPixels kind) {
  static const YccTables tables;
  std::vector<uint32_t> colOf[3];
  for (int c = 0; c < f.count; ++c) {
    colOf[c].resize(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x)
      colOf[c][static_cast<size_t>(x)] = static_cast<uint32_t>(x) *
                                         static_cast<uint32_t>(f.comps[c].h * f.comps[c].scaled) /
                                         static_cast<uint32_t>(f.hMax);
  }
  const int rowsPerBand = 64;
  const size_t bands = static_cast<size_t>((height + rowsPerBand - 1) / rowsPerBand);
  plat::RunBands(bands, [&](size_t band) {
    const int y0 = static_cast<int>(band) * rowsPerBand, y1 = std::min(height, y0 + rowsPerBand);
    for (int y = y0; y < y1; ++y) {
      uint8_t* o = out + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
      const uint8_t* row[3];
      for (int c = 0; c < f.count; ++c)
        row[c] = planes[c].get() +
                 size_t{static_cast<uint32_t>(y) * static_cast<uint32_t>(f.comps[c].v * f.comps[c].scaled) /
                        static_cast<uint32_t>(f.vMax)} *
                     f.planeW[c];
      if (f.count == 1) {
        for (int x = 0; x < width; ++x, o += 4) o[0] = o[1] = o[2] = row[0][x], o[3] = 255;
        continue;
      }
      for (int x = 0; x < width; ++x, o += 4) {
        const int yy = row[0][colOf[0][static_cast<size_t>(x)]];
        const int cb = row[1][colOf[1][static_cast<size_t>(x)]];
        const int cr = row[2][colOf[2][static_cast<size_t>(x)]];
        if (kind == JpegDcPixels::YCbCrFull) {
          o[0] = static_cast<uint8_t>(yy), o[1] = static_cast<uint8_t>(cb), o[2] = static_cast<uint8_t>(cr);
        } else {
          o[2] = Clamp255(yy + tables.crR[cr]);
          o[1] = Clamp255(yy + ((tables.cbG[cb] + tables.crG[cr]) >> 16));
          o[0] = Clamp255(yy + tables.cbB[cb]);
        }
        o[3] = 255;
      }
    }
  });
}

// The DC values in scan order, each component's predictor starting again at every restart,
// into the component planes: ranges of MCUs on the band pool, first the sum of each range's
// differences (since its last restart), then each range from the predictors those give.
// False when a 2 x 2 sample could differ from libjpeg's.
bool AccumulateDc(const Frame& f, const int16_t* diffs, const TwoByTwo* terms, uint64_t ri,
                  const std::unique_ptr<uint8_t[]>* planes) {
  std::atomic<bool> doubt{false};
  const uint64_t mcus = uint64_t(f.mcusX) * f.mcusY;
  const size_t ranges = static_cast<size_t>(std::min<uint64_t>(mcus, 64));
  struct Sums {
    uint32_t sum[3] = {};
    bool reset = false;
  };
  std::vector<Sums> sums(ranges);
  auto rangeBegin = [&](size_t i) { return mcus * i / ranges; };
  plat::RunBands(ranges, [&](size_t i) {
    Sums& s = sums[i];
    const uint64_t m0 = rangeBegin(i), m1 = rangeBegin(i + 1);
    const int16_t* d = diffs + m0 * static_cast<uint64_t>(f.slots);
    for (uint64_t m = m0; m < m1; ++m) {
      if (m % ri == 0) {
        s.sum[0] = s.sum[1] = s.sum[2] = 0;
        s.reset = true;
      }
      for (int slot = 0; slot < f.slots; ++slot)
        s.sum[f.slotComp[slot]] += static_cast<uint32_t>(static_cast<int32_t>(*d++));
    }
  });
  std::vector<Sums> starts(ranges);
  for (size_t i = 1; i < ranges; ++i)
    for (int c = 0; c < 3; ++c)
      starts[i].sum[c] = (sums[i - 1].reset ? 0 : starts[i - 1].sum[c]) + sums[i - 1].sum[c];
  plat::RunBands(ranges, [&](size_t i) {
    uint32_t pred[3] = {starts[i].sum[0], starts[i].sum[1], starts[i].sum[2]};
    const uint64_t m0 = rangeBegin(i), m1 = rangeBegin(i + 1);
    const int16_t* d = diffs + m0 * static_cast<uint64_t>(f.slots);
    const TwoByTwo* t = terms ? terms + f.TermsOrdinal(m0 * static_cast<uint64_t>(f.slots)) : nullptr;
    uint8_t* plane[3] = {};
    int q[3] = {};
    for (int c = 0; c < f.count; ++c) {
      plane[c] = planes[c].get();
      q[c] = f.quant[f.comps[c].quant][0];
    }
    uint32_t mx = static_cast<uint32_t>(m0 % f.mcusX), my = static_cast<uint32_t>(m0 / f.mcusX);
    for (uint64_t m = m0; m < m1; ++m) {
      if (m % ri == 0) pred[0] = pred[1] = pred[2] = 0;
      for (int slot = 0; slot < f.slots; ++slot) {
        const int c = f.slotComp[slot];
        pred[c] += static_cast<uint32_t>(static_cast<int32_t>(*d++));
        // libjpeg keeps the coefficient in 16 bits.
        const int coef = static_cast<int16_t>(static_cast<uint16_t>(pred[c]));
        const uint32_t bx = mx * static_cast<uint32_t>(f.comps[c].h) + static_cast<uint32_t>(f.slotDx[slot]);
        const uint32_t by = my * static_cast<uint32_t>(f.comps[c].v) + static_cast<uint32_t>(f.slotDy[slot]);
        if (f.comps[c].scaled == 1) {
          plane[c][size_t{by} * f.planeW[c] + bx] = DcSample(coef, q[c]);
        } else {
          const TwoByTwo& here = *t++;
          uint8_t* at = plane[c] + size_t{by} * 2 * f.planeW[c] + size_t{bx} * 2;
          for (int row = 0; row < 2; ++row, at += f.planeW[c])
            for (int j = 0; j < 2; ++j) {
              const int v = TwoByTwoSample(coef * q[c], here, row, j);
              if (v < 0) doubt.store(true, std::memory_order_relaxed);
              at[j] = RangeLimit(v & 1023);
            }
        }
      }
      if (++mx == f.mcusX) mx = 0, ++my;
    }
  });
  return !doubt.load();
}

}  // namespace

void SetJpegDcPieceBytesForTesting(size_t bytes) { g_pieceBytes.store(bytes, std::memory_order_relaxed); }

JpegDcStats LastJpegDcStats() { return t_stats; }

bool DecodeJpegDcEighth(const uint8_t* data, size_t size, int width, int height, uint8_t* out, uint64_t memoryLimit,
                        const CancelToken* cancel, JpegDcPixels kind) {
  t_stats = JpegDcStats{};
  if (!data || !out || size < 4) return false;
  auto frame = std::make_unique<Frame>();
  Frame& f = *frame;
  if (!ReadHeader(data, size, f)) return false;
  if (width != static_cast<int>((f.width + 7) / 8) || height != static_cast<int>((f.height + 7) / 8)) return false;
  const uint64_t mcus = uint64_t(f.mcusX) * f.mcusY;
  const uint64_t blocks = mcus * static_cast<uint64_t>(f.slots);
  const uint64_t ri = f.restartInterval ? f.restartInterval : mcus;
  const uint64_t segments = (mcus + ri - 1) / ri;
  // Working memory: the unstuffed data, per block a difference, up to 4 samples and the AC
  // terms of a 2 x 2 component, the plan of each segment, and notes (11 bytes each, or 27
  // with AC terms; twice that while their vectors grow), held to what is left.
  const uint64_t termBytes = f.anyTwoByTwo ? sizeof(TwoByTwo) : 0;
  const uint64_t fixed =
      uint64_t(size) + kBlockReadBytes + blocks * (6 + termBytes) + segments * (sizeof(Segment) + 16);
  if (fixed >= memoryLimit) return false;
  const uint64_t noteRoom = (memoryLimit - fixed) / (2 * (11 + termBytes));

  Run r;
  r.f = &f;
  r.cancel = cancel;
  std::unique_ptr<uint8_t[]> stream;
  std::vector<size_t> starts;
  if (!Unstuff(data, size, f.scanStart, static_cast<size_t>(segments), stream, starts)) return false;
  if (starts.size() - 1 != segments) return false;
  r.bits.data = stream.get();
  r.diffs.reset(new int16_t[blocks]);
  if (f.anyTwoByTwo) r.terms.reset(new TwoByTwo[f.TermsOrdinal(blocks)]);
  std::vector<std::vector<size_t>> tasks;
  Plan(r, starts, mcus, tasks);
  const size_t smallTasks = tasks.size();
  // Notes for about two decodes' worth of blocks, and the allowance each piece and reader
  // takes at a time.
  if (!r.pieces.empty()) {
    const uint64_t perPiece = blocks * (r.pieces[0].end - r.pieces[0].begin) / (uint64_t(starts.back()) * 8 + 1);
    r.spendStep = std::clamp<uint64_t>(perPiece / 4, 8, 256);
  }
  r.notesLeft.store(std::min<uint64_t>(noteRoom, blocks * 2 + 4 * r.spendStep * (r.pieces.size() + 1)),
                    std::memory_order_relaxed);
  t_stats.pieces = smallTasks + r.pieces.size();
  for (const Piece& p : r.pieces) t_stats.speculative += p.first ? 0 : 1;
  r.notes.resize(r.pieces.size());
  r.runOns.resize(r.pieces.size());
  std::atomic<bool> failed{false};
  plat::RunBands(smallTasks + r.pieces.size(), [&](size_t i) {
    if (failed.load(std::memory_order_relaxed) || r.Stopped()) return;
    if (i < smallTasks) {
      for (size_t s : tasks[i])
        if (!DecodeSegment(r, r.segments[s])) {
          failed.store(true, std::memory_order_relaxed);
          return;
        }
    } else {
      DecodePiece(r, i - smallTasks);
    }
  });
  if (failed.load() || r.Stopped()) return false;
  for (const Segment& s : r.segments)
    if (s.pieces && !MergeSegment(r, s)) return false;
  plat::RunBands(r.copies.size(), [&](size_t i) {
    const Run::Copy& c = r.copies[i];
    std::memcpy(r.diffs.get() + c.to, c.diff, c.count * sizeof(int16_t));
    if (c.terms) {
      const uint64_t first = f.TermsOrdinal(c.to), end = f.TermsOrdinal(c.to + c.count);
      std::memcpy(r.terms.get() + first, c.terms, (end - first) * sizeof(TwoByTwo));
    }
  });
  r.copies.clear();
  r.notes.clear();
  r.runOns.clear();

  std::unique_ptr<uint8_t[]> planes[3];
  for (int c = 0; c < f.count; ++c) planes[c].reset(new uint8_t[size_t{f.planeW[c]} * f.planeH[c]]);
  if (!AccumulateDc(f, r.diffs.get(), r.terms.get(), ri, planes)) return false;
  WritePixels(f, planes, width, height, out, kind);
  return true;
}

}  // namespace vrellcore
