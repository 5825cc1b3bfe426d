// The 4 x 4 block decoders of BC1 to BC7.
#include <cmath>
#include <cstring>
#include <utility>

#include "core/decode/bc_decode.h"
#include "core/decode/bc_tables.h"

namespace vrellcore {

namespace {

uint32_t Le16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
// Reads the 48 index bits of an alpha or channel block, 16 pixels of 3 bits each, lowest byte
// first.
uint64_t Le48(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 5; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Nearest integer of num / den for den > 0 (never exactly half for den 5 or 7).
int32_t RoundDiv(int32_t num, int32_t den) {
  // Computes floor((2 * num + den) / (2 * den)). Division in C++ truncates towards zero, so the
  // negative branch rounds the magnitude up to get a floor: -11 / 7 gives n2 = -15, d2 = 14 and
  // -(28 / 14) = -2.
  const int32_t n2 = 2 * num + den, d2 = 2 * den;
  return n2 >= 0 ? n2 / d2 : -((-n2 + d2 - 1) / d2);
}

// The top bits are repeated in the freed low bits so that the full range is reached: a 5-bit 31
// becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
void Expand565(uint32_t c, uint8_t rgb[3]) {
  const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  rgb[0] = static_cast<uint8_t>((r << 3) | (r >> 2));
  rgb[1] = static_cast<uint8_t>((g << 2) | (g >> 4));
  rgb[2] = static_cast<uint8_t>((b << 3) | (b >> 2));
}

}  // namespace

uint32_t BcBlockBytes(DdsBlockKind kind) {
  switch (kind) {
    case DdsBlockKind::Bc1:
    case DdsBlockKind::Bc4Unorm:
    case DdsBlockKind::Bc4Snorm:
      return 8;
    case DdsBlockKind::None:
      return 0;
    default:
      return 16;
  }
}

void DecodeBcColorBlock(const uint8_t* block, uint8_t* out, bool opaqueOnly) {
  const uint32_t c0 = Le16(block), c1 = Le16(block + 2);
  uint8_t pal[4][4];
  Expand565(c0, pal[0]);
  Expand565(c1, pal[1]);
  pal[0][3] = pal[1][3] = 255;
  // The order of the two raw 16-bit endpoints selects the mode, so they are compared before
  // expansion. BC2 and BC3 store alpha elsewhere and pass opaqueOnly, which keeps four colours
  // even when c0 <= c1. The divisions truncate: channel values 255 and 0 give 170 and 85.
  if (c0 > c1 || opaqueOnly) {
    for (int c = 0; c < 3; ++c) {
      pal[2][c] = static_cast<uint8_t>((2 * pal[0][c] + pal[1][c]) / 3);
      pal[3][c] = static_cast<uint8_t>((pal[0][c] + 2 * pal[1][c]) / 3);
    }
    pal[2][3] = pal[3][3] = 255;
  } else {
    for (int c = 0; c < 3; ++c) pal[2][c] = static_cast<uint8_t>((pal[0][c] + pal[1][c]) / 2);
    pal[2][3] = 255;
    // Entry 3 is transparent black in the three-colour mode, the one case in which this function
    // writes an alpha other than 255.
    std::memset(pal[3], 0, 4);
  }
  const uint32_t idx = Le32(block + 4);
  // Pixel 0 has the lowest two bits, so pixel 5 uses bits 10 and 11.
  for (int i = 0; i < 16; ++i) std::memcpy(out + i * 4, pal[(idx >> (2 * i)) & 3], 4);
}

void DecodeBcAlphaBlock(const uint8_t* block, uint8_t* out) {
  const uint32_t a0 = block[0], a1 = block[1];
  uint8_t pal[8];
  pal[0] = static_cast<uint8_t>(a0);
  pal[1] = static_cast<uint8_t>(a1);
  // With a0 > a1 there are six steps between the endpoints, otherwise four steps plus fixed 0 and
  // 255. The division truncates: for 255 and 0, entry 2 is 6 * 255 / 7 = 218.
  if (a0 > a1) {
    for (uint32_t i = 2; i < 8; ++i) pal[i] = static_cast<uint8_t>(((8 - i) * a0 + (i - 1) * a1) / 7);
  } else {
    for (uint32_t i = 2; i < 6; ++i) pal[i] = static_cast<uint8_t>(((6 - i) * a0 + (i - 1) * a1) / 5);
    pal[6] = 0;
    pal[7] = 255;
  }
  const uint64_t idx = Le48(block + 2);
  // Touches the alpha bytes alone. When combined with DecodeBcColorBlock it has to run second,
  // since that function writes all four bytes of a pixel.
  for (int i = 0; i < 16; ++i) out[i * 4 + 3] = pal[(idx >> (3 * i)) & 7];
}

void DecodeBcChannelBlock(const uint8_t* block, uint8_t* out, uint32_t rowStep, uint32_t pixelStep, bool isSigned) {
  int32_t e0, e1;
  if (isSigned) {
    e0 = static_cast<int8_t>(block[0]);
    e1 = static_cast<int8_t>(block[1]);
    // -128 and -127 stand for the same value. Clamping before the e0 > e1 test matters: the pair
    // -127, -128 becomes equal and selects the six-value palette.
    if (e0 < -127) e0 = -127;
    if (e1 < -127) e1 = -127;
  } else {
    e0 = block[0];
    e1 = block[1];
  }
  int32_t pal[8];
  pal[0] = e0;
  pal[1] = e1;
  if (e0 > e1) {
    // Rounds to nearest, unlike DecodeBcAlphaBlock: for endpoints 255 and 0, entry 2 is 1530 / 7,
    // which becomes 219 here and 218 there.
    for (int32_t i = 2; i < 8; ++i) pal[i] = RoundDiv((8 - i) * e0 + (i - 1) * e1, 7);
  } else {
    for (int32_t i = 2; i < 6; ++i) pal[i] = RoundDiv((6 - i) * e0 + (i - 1) * e1, 5);
    pal[6] = isSigned ? -127 : 0;
    pal[7] = isSigned ? 127 : 255;
  }
  const uint64_t idx = Le48(block + 2);
  for (uint32_t i = 0; i < 16; ++i) {
    const int32_t v = pal[(idx >> (3 * i)) & 7];
    out[(i >> 2) * rowStep + (i & 3) * pixelStep] = static_cast<uint8_t>(v);  // signed: the int8 bits
  }
}

// ---- BC7 ----

namespace {

// Field widths in bits for one mode, apart from subsets, which is a count. The widths must add up
// to the 128-bit block. Mode 0 has 1 mode bit, 4 partition bits, 72 colour bits, 6 P-bits and 48 -
// 3 = 45 index bits.
struct Bc7Mode {
  uint8_t subsets, partitionBits, rotationBits, selectionBits, colorBits, alphaBits, endpointPBits, sharedPBits,
      indexBits, index2Bits;
};
constexpr Bc7Mode kBc7Modes[8] = {
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0}, {3, 6, 0, 0, 5, 0, 0, 0, 2, 0},
    {2, 6, 0, 0, 7, 0, 1, 0, 2, 0}, {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
    {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0},
};

// Widens to 8 bits by repeating the top bits, so a 5-bit 16 gives 128 | 4 = 132. One repetition
// fills the byte only for widths of 4 or more; the mode table yields 5 to 8 once P-bits are added.
uint8_t Unquantise(uint32_t v, uint32_t bits) {
  v <<= (8 - bits);
  return static_cast<uint8_t>(v | (v >> bits));
}

const uint8_t* WeightsFor(uint32_t bits) {
  return bits == 2 ? bc::kWeights2 : bits == 3 ? bc::kWeights3 : bc::kWeights4;
}

// Weights run from 0 to 64 and the 32 rounds to nearest: a = 0, b = 255, w = 21 gives 5387 >> 6 =
// 84.
uint8_t Lerp8(uint32_t a, uint32_t b, uint32_t w) { return static_cast<uint8_t>(((64 - w) * a + w * b + 32) >> 6); }

// The two tables differ in form: the two-subset one packs a pattern into a mask with one bit per
// pixel, while the three-subset one has an entry for each pixel.
uint32_t SubsetOf(uint32_t subsets, uint32_t partition, uint32_t pixel) {
  if (subsets == 2) return (bc::kPartition2[partition] >> pixel) & 1;
  if (subsets == 3) return bc::kPartition3[partition][pixel];
  return 0;
}

// An anchor pixel's index is stored without its top bit, which is taken as 0. Each subset has one
// anchor, and a wrong answer here would shift every index read after it.
bool IsAnchor(uint32_t subsets, uint32_t partition, uint32_t pixel) {
  if (pixel == 0) return true;
  if (subsets == 2) return pixel == bc::kAnchor2[partition];
  if (subsets == 3) return pixel == bc::kAnchor3Second[partition] || pixel == bc::kAnchor3Third[partition];
  return false;
}

}  // namespace

void DecodeBc7Block(const uint8_t* block, uint8_t* out) {
  uint32_t mode = 0;
  while (mode < 8 && !(block[0] & (1u << mode))) ++mode;
  // A first byte of zero names no mode; the block then decodes to transparent black.
  if (mode == 8) {
    std::memset(out, 0, 64);
    return;
  }
  const Bc7Mode& m = kBc7Modes[mode];
  bc::BitReader br(block);
  // The mode is the number of zero bits before the first 1, so mode 3 takes four bits and its
  // fields start at bit 4.
  br.Seek(mode + 1);
  const uint32_t partition = br.Bits(m.partitionBits);
  const uint32_t rotation = br.Bits(m.rotationBits);
  const uint32_t selection = br.Bits(m.selectionBits);
  const uint32_t ns = m.subsets;
  // The stream holds all red values first, then green, then blue, then alpha, so the channel loop
  // has to be the outer one.
  uint32_t ep[3][2][4] = {};  // subset, endpoint, channel
  for (uint32_t c = 0; c < 3; ++c)
    for (uint32_t s = 0; s < ns; ++s)
      for (uint32_t e = 0; e < 2; ++e) ep[s][e][c] = br.Bits(m.colorBits);
  if (m.alphaBits)
    for (uint32_t s = 0; s < ns; ++s)
      for (uint32_t e = 0; e < 2; ++e) ep[s][e][3] = br.Bits(m.alphaBits);
  uint32_t colorBits = m.colorBits, alphaBits = m.alphaBits;
  // P-bits come after all endpoint values. Each becomes the new lowest bit of every channel of its
  // endpoint, or of both endpoints of the subset when shared, so mode 1 goes from 6 to 7 colour
  // bits. Without alpha bits, channel 3 is shifted too but then replaced by 255.
  if (m.endpointPBits || m.sharedPBits) {
    uint32_t pb[3][2];
    for (uint32_t s = 0; s < ns; ++s) {
      if (m.endpointPBits) {
        pb[s][0] = br.Bit();
        pb[s][1] = br.Bit();
      } else {
        pb[s][0] = pb[s][1] = br.Bit();
      }
    }
    for (uint32_t s = 0; s < ns; ++s)
      for (uint32_t e = 0; e < 2; ++e)
        for (uint32_t c = 0; c < 4; ++c) ep[s][e][c] = (ep[s][e][c] << 1) | pb[s][e];
    ++colorBits;
    if (alphaBits) ++alphaBits;
  }
  uint8_t col[3][2][4];
  for (uint32_t s = 0; s < ns; ++s)
    for (uint32_t e = 0; e < 2; ++e) {
      for (uint32_t c = 0; c < 3; ++c) col[s][e][c] = Unquantise(ep[s][e][c], colorBits);
      col[s][e][3] = alphaBits ? Unquantise(ep[s][e][3], alphaBits) : 255;
    }
  // Palettes per subset for the colour and the alpha index sets.
  const uint32_t cBits = m.index2Bits && selection ? m.index2Bits : m.indexBits;
  const uint32_t aBits = m.index2Bits && !selection ? m.index2Bits : m.indexBits;
  const uint8_t* cw = WeightsFor(cBits);
  const uint8_t* aw = WeightsFor(aBits);
  uint8_t pal[3][16][3];
  uint8_t apal[3][16];
  for (uint32_t s = 0; s < ns; ++s) {
    for (uint32_t k = 0; k < (1u << cBits); ++k)
      for (uint32_t c = 0; c < 3; ++c) pal[s][k][c] = Lerp8(col[s][0][c], col[s][1][c], cw[k]);
    for (uint32_t k = 0; k < (1u << aBits); ++k) apal[s][k] = Lerp8(col[s][0][3], col[s][1][3], aw[k]);
  }
  uint32_t idx[16], idx2[16] = {};
  for (uint32_t i = 0; i < 16; ++i)
    idx[i] = br.Bits(m.indexBits - (IsAnchor(ns, partition, i) ? 1 : 0));
  // Second index sets occur only in modes with a single subset, which leaves pixel 0 as the sole
  // anchor.
  if (m.index2Bits)
    for (uint32_t i = 0; i < 16; ++i) idx2[i] = br.Bits(m.index2Bits - (i == 0 ? 1 : 0));
  for (uint32_t i = 0; i < 16; ++i) {
    const uint32_t s = SubsetOf(ns, partition, i);
    const uint32_t ci = m.index2Bits && selection ? idx2[i] : idx[i];
    const uint32_t ai = m.index2Bits && !selection ? idx2[i] : idx[i];
    uint8_t* p = out + i * 4;
    p[0] = pal[s][ci][0];
    p[1] = pal[s][ci][1];
    p[2] = pal[s][ci][2];
    p[3] = apal[s][ai];
    // Rotation 1, 2 or 3 exchanges alpha with red, green or blue. It comes last because each
    // channel must first be interpolated with the index set it was stored under.
    if (rotation) std::swap(p[3], p[rotation - 1]);
  }
}

// ---- BC6H ----

namespace {

// Endpoint fields: w, x, y, z (endpoints 0..3) for red, green, blue.
enum Field : uint8_t { RW, GW, BW, RX, GX, BX, RY, GY, BY, RZ, GZ, BZ };

// When transformed is set, endpoints 1 and up are signed differences from endpoint 0, deltaBits
// wide per channel. Otherwise they are plain values and deltaBits equals endpointBits.
struct Bc6hMode {
  uint8_t code;        // the 2- or 5-bit mode value
  uint8_t modeBits;    // 2 or 5
  bool transformed;
  uint8_t endpointBits;
  uint8_t deltaBits[3];
  uint8_t regions;
  const char* layout;  // field bits in stream order after the mode bits
};

// "gy4" is bit 4 of gy; "rw0-9" bits 0 to 9 from the lowest.
constexpr Bc6hMode kBc6hModes[14] = {
    {0x00, 2, true, 10, {5, 5, 5}, 2,
     "gy4 by4 bz4 rw0-9 gw0-9 bw0-9 rx0-4 gz4 gy0-3 gx0-4 bz0 gz0-3 bx0-4 bz1 by0-3 ry0-4 bz2 rz0-4 bz3"},
    {0x01, 2, true, 7, {6, 6, 6}, 2,
     "gy5 gz4 gz5 rw0-6 bz0 bz1 by4 gw0-6 by5 bz2 gy4 bw0-6 bz3 bz5 bz4 rx0-5 gy0-3 gx0-5 gz0-3 bx0-5 by0-3 ry0-5 "
     "rz0-5"},
    {0x02, 5, true, 11, {5, 4, 4}, 2,
     "rw0-9 gw0-9 bw0-9 rx0-4 rw10 gy0-3 gx0-3 gw10 bz0 gz0-3 bx0-3 bw10 bz1 by0-3 ry0-4 bz2 rz0-4 bz3"},
    {0x06, 5, true, 11, {4, 5, 4}, 2,
     "rw0-9 gw0-9 bw0-9 rx0-3 rw10 gz4 gy0-3 gx0-4 gw10 gz0-3 bx0-3 bw10 bz1 by0-3 ry0-3 bz0 bz2 rz0-3 gy4 bz3"},
    {0x0A, 5, true, 11, {4, 4, 5}, 2,
     "rw0-9 gw0-9 bw0-9 rx0-3 rw10 by4 gy0-3 gx0-3 gw10 bz0 gz0-3 bx0-4 bw10 by0-3 ry0-3 bz1 bz2 rz0-3 bz4 bz3"},
    {0x0E, 5, true, 9, {5, 5, 5}, 2,
     "rw0-8 by4 gw0-8 gy4 bw0-8 bz4 rx0-4 gz4 gy0-3 gx0-4 bz0 gz0-3 bx0-4 bz1 by0-3 ry0-4 bz2 rz0-4 bz3"},
    {0x12, 5, true, 8, {6, 5, 5}, 2,
     "rw0-7 gz4 by4 gw0-7 bz2 gy4 bw0-7 bz3 bz4 rx0-5 gy0-3 gx0-4 bz0 gz0-3 bx0-4 bz1 by0-3 ry0-5 rz0-5"},
    {0x16, 5, true, 8, {5, 6, 5}, 2,
     "rw0-7 bz0 by4 gw0-7 gy5 gy4 bw0-7 gz5 bz4 rx0-4 gz4 gy0-3 gx0-5 gz0-3 bx0-4 bz1 by0-3 ry0-4 bz2 rz0-4 bz3"},
    {0x1A, 5, true, 8, {5, 5, 6}, 2,
     "rw0-7 bz1 by4 gw0-7 by5 gy4 bw0-7 bz5 bz4 rx0-4 gz4 gy0-3 gx0-4 bz0 gz0-3 bx0-5 by0-3 ry0-4 bz2 rz0-4 bz3"},
    {0x1E, 5, false, 6, {6, 6, 6}, 2,
     "rw0-5 gz4 bz0 bz1 by4 gw0-5 gy5 by5 bz2 gy4 bw0-5 gz5 bz3 bz5 bz4 rx0-5 gy0-3 gx0-5 gz0-3 bx0-5 by0-3 ry0-5 "
     "rz0-5"},
    {0x03, 5, false, 10, {10, 10, 10}, 1, "rw0-9 gw0-9 bw0-9 rx0-9 gx0-9 bx0-9"},
    {0x07, 5, true, 11, {9, 9, 9}, 1, "rw0-9 gw0-9 bw0-9 rx0-8 rw10 gx0-8 gw10 bx0-8 bw10"},
    {0x0B, 5, true, 12, {8, 8, 8}, 1, "rw0-9 gw0-9 bw0-9 rx0-7 rw11 rw10 gx0-7 gw11 gw10 bx0-7 bw11 bw10"},
    {0x0F, 5, true, 16, {4, 4, 4}, 1,
     "rw0-9 gw0-9 bw0-9 rx0-3 rw15 rw14 rw13 rw12 rw11 rw10 gx0-3 gw15 gw14 gw13 gw12 gw11 gw10 bx0-3 bw15 bw14 bw13 "
     "bw12 bw11 bw10"},
};

// One step of a layout: a run of bits of a field.
struct LayoutStep {
  uint8_t field, first, count;
};
struct ParsedLayout {
  // ParseLayout doesn't check this capacity. The longest layout, that of mode 0x0F, has 24 steps;
  // a longer one than 40 would need a larger array.
  LayoutStep steps[40];
  uint8_t n = 0;
};

// Turns "gy0-3" into field 2 * 3 + 1 = 7 (GY), first bit 0, count 4. Ranges only ascend, so bits
// stored from high to low are spelled out singly, as in "rw11 rw10".
ParsedLayout ParseLayout(const char* s) {
  ParsedLayout p;
  while (*s) {
    while (*s == ' ') ++s;
    if (!*s) break;
    const char ch = s[0], ep = s[1];
    const int c = ch == 'r' ? 0 : ch == 'g' ? 1 : 2;
    const int e = ep == 'w' ? 0 : ep == 'x' ? 1 : ep == 'y' ? 2 : 3;
    s += 2;
    int a = 0;
    while (*s >= '0' && *s <= '9') a = a * 10 + (*s++ - '0');
    int b = a;
    if (*s == '-') {
      ++s;
      b = 0;
      while (*s >= '0' && *s <= '9') b = b * 10 + (*s++ - '0');
    }
    p.steps[p.n++] = {static_cast<uint8_t>(e * 3 + c), static_cast<uint8_t>(a), static_cast<uint8_t>(b - a + 1)};
  }
  return p;
}

const ParsedLayout* Layouts() {
  // Parsed once, on the first call; C++ guarantees that concurrent first calls wait for the static
  // to be built.
  static const struct Table {
    ParsedLayout l[14];
    Table() {
      for (int i = 0; i < 14; ++i) l[i] = ParseLayout(kBc6hModes[i].layout);
    }
  } table;
  return table.l;
}

// Keeps the low bits and flips, then subtracts, the sign bit: with 5 bits, 31 becomes (31 ^ 16) -
// 16 = -1.
int32_t SignExtend(int32_t v, uint32_t bits) {
  const int32_t m = 1 << (bits - 1);
  v &= (1 << bits) - 1;
  return (v ^ m) - m;
}

// Stretches an endpoint to 16 bits, or to a sign and 15 bits. Zero and the largest code are mapped
// exactly, the rest to the middle of their step: an unsigned 10-bit 512 gives 32800, a signed
// 10-bit 256 gives 16416.
int32_t UnquantiseBc6h(int32_t c, uint32_t bits, bool isSigned) {
  if (!isSigned) {
    if (bits >= 15) return c;
    if (c == 0) return 0;
    if (c == (1 << bits) - 1) return 0xFFFF;
    return ((c << 16) + 0x8000) >> bits;
  }
  if (bits >= 16) return c;
  bool neg = false;
  if (c < 0) {
    neg = true;
    c = -c;
  }
  int32_t q;
  if (c == 0)
    q = 0;
  else if (c >= (1 << (bits - 1)) - 1)
    q = 0x7FFF;
  else
    q = ((c << 15) + 0x4000) >> (bits - 1);
  return neg ? -q : q;
}

// Scales the interpolated value to half-float bits, by 31/64 unsigned and 31/32 signed. The tops
// 65535 and 32767 both become 31743, or 0x7BFF, the largest finite half. Negative values are
// converted to sign and magnitude.
uint16_t FinishBc6h(int32_t c, bool isSigned) {
  if (!isSigned) return static_cast<uint16_t>((c * 31) >> 6);
  if (c < 0) return static_cast<uint16_t>(0x8000 | (((-c) * 31) >> 5));
  return static_cast<uint16_t>((c * 31) >> 5);
}

// Low bits 0 and 1 are complete two-bit modes; 2 and 3 announce a five-bit code. The codes 0x13,
// 0x17, 0x1B and 0x1F match nothing and give -1.
int FindBc6hMode(uint32_t first5) {
  const uint32_t two = first5 & 3;
  for (int i = 0; i < 14; ++i) {
    const Bc6hMode& m = kBc6hModes[i];
    if (m.modeBits == 2 ? two == m.code : (two >= 2 && first5 == m.code)) return i;
  }
  return -1;
}

}  // namespace

void DecodeBc6hBlockHalf(const uint8_t* block, uint16_t* out, uint32_t pitch, bool isSigned) {
  bc::BitReader br(block);
  const int mi = FindBc6hMode(br.Bits(5));
  if (mi < 0) {
    // Cleared row by row, because with a larger pitch the halves between the rows belong to other
    // blocks.
    for (uint32_t r = 0; r < 4; ++r) std::memset(out + r * pitch, 0, 12 * sizeof(uint16_t));
    return;
  }
  const Bc6hMode& m = kBc6hModes[mi];
  const ParsedLayout& lay = Layouts()[mi];
  // Five bits were read to find the mode; a two-bit mode needs the last three again as field data.
  br.Seek(m.modeBits);
  int32_t f[12] = {};
  for (uint32_t i = 0; i < lay.n; ++i) {
    const LayoutStep& st = lay.steps[i];
    for (uint32_t b = 0; b < st.count; ++b) f[st.field] |= static_cast<int32_t>(br.Bit()) << (st.first + b);
  }
  const uint32_t partition = m.regions == 2 ? br.Bits(5) : 0;
  const uint32_t eb = m.endpointBits;
  const uint32_t endpoints = m.regions * 2;
  // Endpoint e of channel c is f[e * 3 + c].
  for (uint32_t c = 0; c < 3; ++c) {
    // Endpoint 0 is the base for the differences below, so its sign has to be restored first.
    if (isSigned) f[c] = SignExtend(f[c], eb);
    for (uint32_t e = 1; e < endpoints; ++e) {
      int32_t& v = f[e * 3 + c];
      if (m.transformed || isSigned) v = SignExtend(v, m.deltaBits[c]);
      if (m.transformed) {
        // The sum wraps within the endpoint width: an unsigned 10-bit base of 1020 plus 10 is 1030
        // & 1023 = 6.
        v = (f[c] + v) & ((1 << eb) - 1);
        if (isSigned) v = SignExtend(v, eb);
      }
    }
    // A separate loop, since the differences apply to the raw base and not to its widened value.
    for (uint32_t e = 0; e < endpoints; ++e) f[e * 3 + c] = UnquantiseBc6h(f[e * 3 + c], eb, isSigned);
  }
  const uint32_t indexBits = m.regions == 2 ? 3 : 4;
  const uint8_t* w = indexBits == 3 ? bc::kWeights3 : bc::kWeights4;
  // Indices fill the end of the block: 128 - 82 = 46 bits are 16 * 3 less two anchors, and 128 -
  // 65 = 63 bits are 16 * 4 less one.
  br.Seek(m.regions == 2 ? 82 : 65);
  for (uint32_t i = 0; i < 16; ++i) {
    const bool anchor = i == 0 || (m.regions == 2 && i == bc::kAnchor2[partition]);
    const uint32_t idx = br.Bits(indexBits - (anchor ? 1 : 0));
    const uint32_t s = m.regions == 2 ? (bc::kPartition2[partition] >> i) & 1 : 0;
    uint16_t* p = out + (i >> 2) * pitch + (i & 3) * 3;
    for (uint32_t c = 0; c < 3; ++c) {
      const int32_t a = f[(2 * s) * 3 + c], b = f[(2 * s + 1) * 3 + c];
      const int32_t v = (a * (64 - w[idx]) + b * w[idx] + 32) >> 6;
      p[c] = FinishBc6h(v, isSigned);
    }
  }
}

namespace {

// A half widened exactly: subnormals, infinities and NaNs keep their meaning.
float HalfToFloatExact(uint16_t h) {
  const uint32_t sign = static_cast<uint32_t>(h & 0x8000) << 16;
  const uint32_t e = (h >> 10) & 31, m = h & 1023;
  uint32_t bits;
  if (e == 0) {
    if (m == 0) {
      bits = sign;
    } else {
      // A subnormal half is m * 2^-24, which is a normal float, so ldexp builds the exponent.
      const float v = std::ldexp(static_cast<float>(m), -24);
      std::memcpy(&bits, &v, 4);
      bits |= sign;
    }
  } else if (e == 31) {
    bits = sign | 0x7F800000u | (m << 13);
  } else {
    // 112 is the difference between the exponent biases 127 and 15: 0x3C00 has e = 15, which
    // becomes 127, the float 1.0.
    bits = sign | ((e + 112) << 23) | (m << 13);
  }
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

}  // namespace

void DecodeBc6hBlockFloat(const uint8_t* block, float* out, bool isSigned) {
  uint16_t h[48];
  DecodeBc6hBlockHalf(block, h, 12, isSigned);
  for (int i = 0; i < 48; ++i) out[i] = HalfToFloatExact(h[i]);
}

}  // namespace vrellcore
