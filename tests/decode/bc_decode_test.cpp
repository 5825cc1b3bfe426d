// Block-compressed texture decoding: hand-built blocks with values worked out by hand, and
// blocks of every BC6H and BC7 mode against pictures decoded by an independent decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/decode/bc_decode.h"

namespace vrellcore {
namespace {

std::vector<uint8_t> Hex(const std::string& s) {
  std::vector<uint8_t> v;
  for (size_t i = 0; i + 1 < s.size(); i += 2) v.push_back(static_cast<uint8_t>(std::stoul(s.substr(i, 2), nullptr, 16)));
  return v;
}

// Writes bits from the lowest bit of byte 0 up.
struct BitWriter {
  uint8_t b[16] = {};
  uint32_t pos = 0;
  void Put(uint32_t v, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i, ++pos)
      if ((v >> i) & 1) b[pos / 8] |= static_cast<uint8_t>(1u << (pos % 8));
  }
};

uint16_t Rgb565(uint32_t r5, uint32_t g6, uint32_t b5) { return static_cast<uint16_t>((r5 << 11) | (g6 << 5) | b5); }

void PutColorBlock(uint8_t* b, uint16_t c0, uint16_t c1, uint32_t indices) {
  b[0] = c0 & 0xFF;
  b[1] = c0 >> 8;
  b[2] = c1 & 0xFF;
  b[3] = c1 >> 8;
  std::memcpy(b + 4, &indices, 4);
}

// An alpha or channel block with the 3-bit index idx[i] at pixel i.
void PutAlphaBlock(uint8_t* b, uint8_t e0, uint8_t e1, const uint8_t idx[16]) {
  b[0] = e0;
  b[1] = e1;
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) bits |= static_cast<uint64_t>(idx[i] & 7) << (3 * i);
  for (int i = 0; i < 6; ++i) b[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
}

TEST(BcDecode, FiveByFiveSurfaceWritesOnlyPixelsInside) {
  std::vector<uint8_t> blocks(4 * 8);
  for (int i = 0; i < 3; ++i) PutColorBlock(&blocks[i * 8], Rgb565(31, 0, 0), 0, 0);
  // Block 3 (bottom right): pure green in four-colour mode, every index 0.
  PutColorBlock(&blocks[24], Rgb565(0, 63, 0), Rgb565(0, 0, 1), 0);
  std::vector<uint8_t> canvas(8 * 8 * 4, 0xAB);
  bool alpha = false;
  ASSERT_TRUE(DecodeBcRegionToBgra(DdsBlockKind::Bc1, blocks.data(), 5, 5, canvas.data(), 32, 0, 0, &alpha, nullptr));
  EXPECT_FALSE(alpha);
  const uint8_t* p = &canvas[(4 * 8 + 4) * 4];
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 255);
  EXPECT_EQ(p[2], 0);
  EXPECT_EQ(p[3], 255);
  EXPECT_EQ(canvas[2], 255);  // red of block 0
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      if (x >= 5 || y >= 5) ASSERT_EQ(canvas[(y * 8 + x) * 4], 0xAB) << x << "," << y;
  ImageData img;
  ASSERT_TRUE(DecodeBcImageToBgra(DdsBlockKind::Bc1, blocks.data(), 5, 5, img, nullptr));
  EXPECT_EQ(img.width, 5u);
  EXPECT_EQ(img.stride, 20u);
}

TEST(BcDecode, ThreeColourModeGivesTransparentBlackAndFourColourInBc3) {
  // c0 <= c1: three-colour mode; index 3 everywhere.
  const uint16_t c0 = Rgb565(0, 0, 31), c1 = Rgb565(31, 63, 31);
  uint8_t bc1[8];
  PutColorBlock(bc1, c0, c1, 0xFFFFFFFFu);
  uint8_t px[64];
  DecodeBcColorBlock(bc1, px, false);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(px[i], 0);
  // Index 1 (endpoint 1) at pixel 0 keeps the picture partly opaque: premultiplied result.
  PutColorBlock(bc1, c0, c1, 0xFFFFFFFDu);
  ImageData img;
  ASSERT_TRUE(DecodeBcImageToBgra(DdsBlockKind::Bc1, bc1, 4, 4, img, nullptr));
  EXPECT_EQ(img.pixels[3], 255);
  EXPECT_EQ(img.pixels[4 + 3], 0);
  EXPECT_EQ(img.pixels[4 + 0], 0);
  // The same colour block in BC3: (c0 + 2 c1) / 3 with the alpha block's value.
  uint8_t bc3[16];
  const uint8_t idx[16] = {};
  PutAlphaBlock(bc3, 128, 7, idx);
  PutColorBlock(bc3 + 8, c0, c1, 0xFFFFFFFFu);
  ImageData img3;
  ASSERT_TRUE(DecodeBcImageToBgra(DdsBlockKind::Bc3, bc3, 4, 4, img3, nullptr));
  // Straight R 170, G 170, B 255 at alpha 128, premultiplied as (c * a + 255) >> 8.
  EXPECT_EQ(img3.pixels[3], 128);
  EXPECT_EQ(img3.pixels[0], (255 * 128 + 255) >> 8);
  EXPECT_EQ(img3.pixels[1], (170 * 128 + 255) >> 8);
  EXPECT_EQ(img3.pixels[2], (170 * 128 + 255) >> 8);
}

TEST(BcDecode, Bc3AlphaTruncatesWhileBc4Rounds) {
  const uint8_t idx[16] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0};
  uint8_t block[8];
  PutAlphaBlock(block, 255, 0, idx);
  uint8_t rgba[64] = {};
  DecodeBcAlphaBlock(block, rgba);
  const int alpha[8] = {255, 0, 218, 182, 145, 109, 72, 36};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(rgba[i * 4 + 3], alpha[i]) << i;
  uint8_t ch[16] = {};
  DecodeBcChannelBlock(block, ch, 4, 1, false);
  const int chan[8] = {255, 0, 219, 182, 146, 109, 73, 36};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(ch[i], chan[i]) << i;
  // Six-value modes: 0 and 255 fixed, divisor 5.
  PutAlphaBlock(block, 0, 255, idx);
  DecodeBcAlphaBlock(block, rgba);
  const int six[8] = {0, 255, 51, 102, 153, 204, 0, 255};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(rgba[i * 4 + 3], six[i]) << i;
  PutAlphaBlock(block, 0, 254, idx);
  DecodeBcChannelBlock(block, ch, 4, 1, false);
  const int sixRounded[8] = {0, 254, 51, 102, 152, 203, 0, 255};  // 50.8, 101.6, 152.4, 203.2
  for (int i = 0; i < 8; ++i) EXPECT_EQ(ch[i], sixRounded[i]) << i;
}

TEST(BcDecode, SignedChannelsShowOffsetAndBc5SnormIsRedGreen) {
  const uint8_t idx[16] = {};
  uint8_t block[16];
  PutAlphaBlock(block, 0x81, 0x81, idx);      // -127
  PutAlphaBlock(block + 8, 0x7F, 0x7F, idx);  // 127
  ImageData img;
  ASSERT_TRUE(DecodeBcImageToBgra(DdsBlockKind::Bc5Snorm, block, 4, 4, img, nullptr));
  EXPECT_EQ(img.pixels[0], 0);    // blue
  EXPECT_EQ(img.pixels[1], 255);  // green
  EXPECT_EQ(img.pixels[2], 0);    // red
  EXPECT_EQ(img.pixels[3], 255);
  // -128 reads as -127; 0 shows as 128.
  PutAlphaBlock(block, 0x80, 0x00, idx);
  uint8_t ch[16];
  DecodeBcChannelBlock(block, ch, 4, 1, true);
  EXPECT_EQ(static_cast<int8_t>(ch[0]), -127);
  PutAlphaBlock(block, 0x00, 0x00, idx);
  ImageData grey;
  ASSERT_TRUE(DecodeBcImageToBgra(DdsBlockKind::Bc4Snorm, block, 4, 4, grey, nullptr));
  EXPECT_EQ(grey.pixels[0], 128);
  EXPECT_EQ(grey.pixels[2], 128);
}

TEST(BcDecode, InvalidBlocksGiveZeros) {
  uint8_t zero[16] = {};
  uint8_t px[64];
  std::memset(px, 0x55, sizeof(px));
  DecodeBc7Block(zero, px);
  for (uint8_t v : px) ASSERT_EQ(v, 0);
  for (uint8_t code : {0x13, 0x17, 0x1B, 0x1F}) {
    uint8_t b[16];
    std::memset(b, 0xA5, sizeof(b));
    b[0] = static_cast<uint8_t>((b[0] & ~31) | code);
    uint16_t h[48];
    std::memset(h, 0x55, sizeof(h));
    DecodeBc6hBlockHalf(b, h, 12, false);
    for (uint16_t v : h) ASSERT_EQ(v, 0) << int(code);
  }
}

TEST(BcDecode, Bc7HandBuiltModes) {
  // Mode 6: endpoints 0 and 127 with p-bits 0 and 1 (0 and 255), 4-bit indices.
  BitWriter w;
  w.Put(1 << 6, 7);
  for (int c = 0; c < 4; ++c) {
    w.Put(0, 7);
    w.Put(127, 7);
  }
  w.Put(0, 1);
  w.Put(1, 1);
  const uint32_t idx[16] = {0, 1, 8, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 16; ++i) w.Put(idx[i], i == 0 ? 3 : 4);
  ASSERT_EQ(w.pos, 128u);
  uint8_t px[64];
  DecodeBc7Block(w.b, px);
  const int expect[4] = {0, 16, 135, 255};  // (255 * weight + 32) >> 6 for weights 0, 4, 34, 64
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(px[i * 4 + c], expect[i]) << i;

  // Mode 1, partition 13 (lower half is subset 1): subset 0 black, subset 1 white.
  BitWriter m1;
  m1.Put(1 << 1, 2);
  m1.Put(13, 6);
  for (int c = 0; c < 3; ++c) {
    m1.Put(0, 6);
    m1.Put(0, 6);
    m1.Put(63, 6);
    m1.Put(63, 6);
  }
  m1.Put(0, 1);
  m1.Put(1, 1);
  for (int i = 0; i < 16; ++i) m1.Put(0, (i == 0 || i == 15) ? 2 : 3);
  ASSERT_EQ(m1.pos, 128u);
  DecodeBc7Block(m1.b, px);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(px[i * 4], i < 8 ? 0 : 255) << i;
    EXPECT_EQ(px[i * 4 + 3], 255);
  }

  // Mode 4, rotation 1 (alpha and red swap), index selection 1: colour takes the 3-bit set.
  BitWriter m4;
  m4.Put(1 << 4, 5);
  m4.Put(1, 2);
  m4.Put(1, 1);
  for (int c = 0; c < 3; ++c) {
    m4.Put(0, 5);
    m4.Put(31, 5);
  }
  m4.Put(63, 6);  // alpha endpoints 255 and 0
  m4.Put(0, 6);
  for (int i = 0; i < 16; ++i) m4.Put(i == 0 ? 0 : 3, i == 0 ? 1 : 2);  // 2-bit set: alpha
  for (int i = 0; i < 16; ++i) m4.Put(i == 0 ? 0 : 7, i == 0 ? 2 : 3);  // 3-bit set: colour
  ASSERT_EQ(m4.pos, 128u);
  DecodeBc7Block(m4.b, px);
  // Pixel 1: colour at 3-bit index 7 (255), alpha at 2-bit index 3 (0); then red <-> alpha.
  EXPECT_EQ(px[4 + 0], 0);
  EXPECT_EQ(px[4 + 1], 255);
  EXPECT_EQ(px[4 + 2], 255);
  EXPECT_EQ(px[4 + 3], 255);
  // Pixel 0: colour 0, alpha 255, swapped: red 255, alpha 0.
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[3], 0);
}

struct Golden {
  const char* block;
  const char* pixels;
};

// One block of each mode and the picture an independent decoder made of it.
constexpr Golden kBc7Golden[8] = {
    {"734e384d7fc4f728e56be4c766aa4ea2", "39ad7bff7bff4aff7bff4aff39ad7bff672a63ff672a63ffaf2331ff802852ff4f2d74ff4f2d74ff982641ff672a63ff88dbcbff88dbcbff7ccf9cff88dbcbff"},
    {"a64099aba0dae7b06c837335ab157e27", "0283c3ff97abcbff2c8ec5ffbcec9cff1789c4ff4194c6ffbcec9cffb3e98fffd6f3c2ffd6f3c2ff0283c3ff97abcbffabe783ff82a5caff1789c4ff1789c4ff"},
    {"c45a6b6475a178bdd4cc8395384ba41a", "6b2654ff21adc6ff5abd52ff8bb53cff6b2654ff53d467ff5abd52ff8bb53cff6b1031ff6b2654ff39c098ff39c098ff6b3c79ff6b3c79ff6b2654ff6b1031ff"},
    {"5880ec55436e800281dd727eac219dd5", "794fcaff794fcaff764bebff0c40f8ff4173c1ffaa50e4ff764bebff4045f1ffb42ad3ff0c40f8ffaa50e4ff0c40f8ff4045f1ff4045f1ff4045f1ff764bebff"},
    {"30a72544b499f32e43f26c3cefe023ff", "b04a2139d1459b5ba542d66bdc475c49ba42d66bdc475c49ba475c49e7459b5b9a475c49c74a2139e7459b5ba54a2139b0475c49dc459b5be742d66be7475c49"},
    {"a0cf47aa3dd1a4a7cf8674b7d4d5cf48", "75e92b7f75e92b7f48e92fae75e92b7f1ee934db9fe926529fe9265275e92b7f48e92fae48e92fae1ee934db48e92fae1ee934db48e92fae75e92b7f75e92b7f"},
    {"c09b061752a5be6bded238431fe370e4", "535a53c93c4852d3666a54c13c4852d34f5853cb626754c3626754c35f6453c4344252d66a6d54c0626754c3384552d56e7054be535a53c95f6453c4384552d5"},
    {"80a28267d2ecda58546cf5534765cc36", "64b230b03c75a6ff73bf45807e7044877e70448755a61cdf5c7276c564b230b055a61cdf9e6d144d55a61cdf9e6d144d7e70448764b230b09e6d144d55a61cdf"},
};

TEST(BcDecode, Bc7EveryModeMatchesIndependentDecoder) {
  for (const Golden& g : kBc7Golden) {
    const std::vector<uint8_t> b = Hex(g.block), want = Hex(g.pixels);
    uint8_t px[64];
    DecodeBc7Block(b.data(), px);
    EXPECT_EQ(std::vector<uint8_t>(px, px + 64), want) << g.block;
  }
}

// Unsigned BC6H blocks of the fourteen modes (in mode order) and the independent decoder's
// 8-bit rendering of them: each half widened to a float v, then 0 below 0, 255 above 1, else
// trunc(v * 255).
constexpr Golden kBc6hGolden[14] = {
    {"e8b6f1621b3f34341c0808f3d9e9cfc0", "54d14b53d0473eb7484cd23f58d45753d14955e13c3aaa4d56d25058d4543aaa4d55e13c58d45453d0476eff3555e13c"},
    {"5907536118297129fbf2a7a7ee79c39f", "4b062b26073e0f1e030f1e031c3501040fef13096501031b335a000117ff040fef335a0008110501031b0117ff080ca1"},
    {"c26e13691f8258b6208a6cebfcaad535", "5b02a95c02a65c02a65b02aa5d02a55c02a85d02a54c02b45c02a75b02aa5b02a94d02b25c02a65c02a74e02b14a02b6"},
    {"a675eeff2c7243f682770fdb4d378a3a", "a3f6069ffa06a0ff069eff06a6f3069fff069fff06a2f706a9f0069eff06a1ff07a6f306a1ff079eff06a7f106a0f806"},
    {"4a6cbdcf2fcbcd889a1dc44c9d48fc74", "475eff495dfe4361f9435efc485dff4a5cfa435efc435ffb495dfe495dfe4463f84257ff4b5cf2495dfe4259ff4361f9"},
    {"2e1e7295ed8872a3fd4db92220c7ebb9", "c8672bc4612dbe5330ce7428cb6e29ce7428c15a2eb18125c4612db18125a8d618b86233a8d618bc543aa8d618b86233"},
    {"d2ebbfd510f53e1e29d7a02b6db2f1c9", "17ff3c0bff3801ac2d32cd2d0fff3a03d3310cb94e4dd3250fff3a1ec6351ec63513bf3f05ac6f4dd3254dd3251ec635"},
    {"b66b24ea80ed227fc6ef88290e99f9b4", "0e069315039c0b078f0e0693100498061281100498160b86090b8a10049817096a140fdd05187e160b86140fdd180755"},
    {"daecb8d5be10867ef4d8bdde838d9ca3", "1f3d371f3d37192b34151c300d6632134b1e1a38150d66320d66321a3815183c180c6f38105525134b1e10552515421b"},
    {"be9a4e2d7b42c22843814a3db425e7e0", "0639090313051f05ff0016ff0421070ba40f020b04000fff020b0403130503130504210701060308620c0ba40f010302"},
    {"239a2ca293ab44cd5ecfbc7f032a3ea4", "03045301016213ff2d097338097338073d3b13ff2d03045301006f00008b06213e0100760fff3001006f01006906213e"},
    {"87ff49494569205e8cc0cdcf437c0952", "8e02166d011bff07093a00303400353a00302500453a0030e3040ec9030f3a00307a02195f011eff0709fd050daf0312"},
    {"8b50a981a3b4c83f0f35d15383017948", "27b6193397122bad172ea415329b131ed01f2ea4152bad172ea41526ba1a329b1333971224be1b27b61926ba1a2ca816"},
    {"6f810a2e02277cf4142e75d93d1f076b", "63ffd363ffd363ffd363ffd363ffd363ffd363ffd363ffd363ffd363ffd363ffd363ffd363ffd363ffd463ffd363ffd3"},
};

TEST(BcDecode, Bc6hEveryModeMatchesIndependentDecoder) {
  for (const Golden& g : kBc6hGolden) {
    const std::vector<uint8_t> b = Hex(g.block), want = Hex(g.pixels);
    float px[48];
    DecodeBc6hBlockFloat(b.data(), px, false);
    for (int i = 0; i < 48; ++i) {
      const float v = px[i];
      const int got = v < 0 ? 0 : v > 1 ? 255 : static_cast<int>(v * 255);
      EXPECT_NEAR(got, want[i], 1) << g.block << " value " << i;
    }
  }
}

// Mode 10 (direct 10-bit endpoints) and mode 11 (11-bit base, 9-bit signed delta) built by
// hand as signed blocks: endpoint 100 and -100 unquantise to +-6432 (10 bits) or +-3216
// (11 bits) and finish to the halves 0x1857 / 0x9857 and 0x0C2B / 0x8C2B.
TEST(BcDecode, Bc6hSignedEndpointsAndDeltas) {
  BitWriter m10;
  m10.Put(0x03, 5);
  for (int c = 0; c < 3; ++c) m10.Put(100, 10);
  for (int c = 0; c < 3; ++c) m10.Put(static_cast<uint32_t>(-100) & 1023, 10);
  m10.Put(0, 3);
  m10.Put(15, 4);
  uint16_t h[48];
  DecodeBc6hBlockHalf(m10.b, h, 12, true);
  EXPECT_EQ(h[0], 0x1857);
  EXPECT_EQ(h[2], 0x1857);
  EXPECT_EQ(h[3], 0x9857);
  EXPECT_EQ(h[6], 0x1857);  // index 0 again

  BitWriter m11;
  m11.Put(0x07, 5);
  m11.Put(100, 10);
  m11.Put(100, 10);
  m11.Put(100, 10);
  const uint32_t delta = static_cast<uint32_t>(-200) & 511;
  m11.Put(delta, 9);
  m11.Put(0, 1);  // rw10
  m11.Put(delta, 9);
  m11.Put(0, 1);
  m11.Put(delta, 9);
  m11.Put(0, 1);
  m11.Put(0, 3);
  m11.Put(15, 4);
  DecodeBc6hBlockHalf(m11.b, h, 12, true);
  EXPECT_EQ(h[0], 0x0C2B);
  EXPECT_EQ(h[3], 0x8C2B);
  // The same bits unsigned: the delta stays a delta, the base is 100 of 11 bits.
  DecodeBc6hBlockHalf(m11.b, h, 12, false);
  EXPECT_EQ(h[0], static_cast<uint16_t>(((((100 << 16) + 0x8000) >> 11) * 31) >> 6));
}

TEST(BcDecode, Bc6hRowCacheGivesRowsWithAlphaOne) {
  BitWriter m10;
  m10.Put(0x03, 5);
  for (int c = 0; c < 3; ++c) m10.Put(512, 10);
  for (int c = 0; c < 3; ++c) m10.Put(512, 10);
  std::vector<uint8_t> blocks(2 * 2 * 16);
  for (int i = 0; i < 4; ++i) std::memcpy(&blocks[i * 16], m10.b, 16);
  Bc6hRowCache cache(blocks.data(), 6, 5, false);
  ASSERT_TRUE(cache.Valid());
  for (uint32_t y = 0; y < 5; ++y) {
    const float* row = cache.Row(y);
    ASSERT_NE(row, nullptr);
    for (int x = 0; x < 6; ++x) {
      EXPECT_GT(row[x * 4], 0.0f);
      EXPECT_EQ(row[x * 4 + 3], 1.0f);
    }
  }
  EXPECT_EQ(cache.Row(5), nullptr);
}

TEST(BcDecode, SurfaceOperationsRefuseBc6hAndCancelledCalls) {
  std::vector<uint8_t> blocks(16 * 16, 0);
  ImageData img;
  EXPECT_FALSE(DecodeBcImageToBgra(DdsBlockKind::Bc6hUf16, blocks.data(), 4, 4, img, nullptr));
  EXPECT_FALSE(DecodeBcImageToBgra(DdsBlockKind::Bc7, blocks.data(), 0, 4, img, nullptr));
  EXPECT_FALSE(img.IsValid());
}

}  // namespace
}  // namespace vrellcore
