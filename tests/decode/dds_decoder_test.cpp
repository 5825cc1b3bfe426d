// DDS textures built in the test: every DXGI format of the header's table, legacy FourCCs,
// cube maps, arrays, truncated data and the bit-mask fallback.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <cstring>
#include <vector>

#include <libyuv/planar_functions.h>

#include "core/decode/dds_decoder.h"
#include "core/decode/dds_format.h"
#include "core/decode/decode_context.h"
#include "core/decode/dispatch.h"
#include "core/decode/hdr_tonemap.h"

namespace vrellcore {
namespace {

// Writes x low byte first, the byte order of a DDS file, whatever the host uses. It overwrites in
// place, so v must already hold at + 4 bytes.
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

struct DdsSpec {
  // The defaults describe a valid 1 x 1 R8G8B8A8 2D texture (DXGI format 28, dimension 3) with a
  // DX10 header, so a test sets just the fields it is about. 0x30315844 reads "DX10" when stored
  // low byte first.
  uint32_t width = 1, height = 1, mips = 1;
  uint32_t pfFlags = 0x4, fourCc = 0x30315844, caps2 = 0;
  uint32_t dxgi = 28, dimension = 3, misc = 0, arraySize = 1;
  uint32_t bits = 0, masks[4] = {};
};

std::vector<uint8_t> MakeDds(const DdsSpec& s, const std::vector<uint8_t>& payload) {
  // The 20-byte DX10 extension is written only if the FourCC flag 0x4 and the "DX10" code are both
  // present. Otherwise the payload starts at byte 128 and dxgi, dimension, misc and arraySize have
  // no effect.
  const bool dx10 = (s.pfFlags & 0x4) && s.fourCc == 0x30315844;
  // 128 is the 4-byte magic plus the 124-byte header, and 148 adds the extension. The offsets
  // below count from the start of the file, magic included. Fields that are not written stay zero.
  std::vector<uint8_t> f(dx10 ? 148 : 128, 0);
  std::memcpy(f.data(), "DDS ", 4);
  Put32(f, 4, 124);
  // 0x1007 declares caps, height, width and pixel format. The mip count flag is not set, even for
  // specs with more than one level.
  Put32(f, 8, 0x1007);
  // Height comes before width in the header. Swapping them would go unnoticed in the square cases
  // but not in the 3 x 2 one.
  Put32(f, 12, s.height);
  Put32(f, 16, s.width);
  Put32(f, 28, s.mips);
  Put32(f, 76, 32);
  Put32(f, 80, s.pfFlags);
  Put32(f, 84, s.fourCc);
  Put32(f, 88, s.bits);
  for (int i = 0; i < 4; ++i) Put32(f, 92 + 4 * i, s.masks[i]);
  Put32(f, 112, s.caps2);
  if (dx10) {
    Put32(f, 128, s.dxgi);
    Put32(f, 132, s.dimension);
    Put32(f, 136, s.misc);
    Put32(f, 140, s.arraySize);
  }
  f.insert(f.end(), payload.begin(), payload.end());
  return f;
}

// Uses a fresh decoder for each call, so no decoder object is shared between cases. The result is
// returned rather than asserted, because many cases expect a failure.
bool Decode(const std::vector<uint8_t>& f, ImageData& out) {
  DdsDecoder d;
  return d.DecodeMemory(f.data(), f.size(), 0, 0, ScaleMode::Within, out, nullptr);
}

uint16_t Half(float v) { return FloatToHalf(v); }
std::vector<uint8_t> Bytes(std::initializer_list<int> v) { return std::vector<uint8_t>(v.begin(), v.end()); }
std::vector<uint8_t> Floats(std::initializer_list<float> v) {
  std::vector<uint8_t> b(v.size() * 4);
  // Copies the floats in host byte order, which matches the file's order only on a little-endian
  // machine. Halves below splits its values explicitly.
  std::memcpy(b.data(), std::data(v), b.size());
  return b;
}
std::vector<uint8_t> Halves(std::initializer_list<float> v) {
  std::vector<uint8_t> b;
  for (float x : v) {
    const uint16_t h = Half(x);
    b.push_back(h & 0xFF);
    b.push_back(h >> 8);
  }
  return b;
}

// Premultiplied BGRA of a straight pixel, as the decoder finishes a picture with alpha.
std::array<int, 4> Pm(int b, int g, int r, int a) {
  uint8_t px[4] = {static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r), static_cast<uint8_t>(a)};
  // Attenuates in place through libyuv, so expected values carry the library's own rounding. Pm(0,
  // 0, 255, 200), for instance, gives red 200 and leaves alpha at 200. With alpha 255 the colours
  // stay as they are.
  libyuv::ARGBAttenuate(px, 4, px, 4, 1, 1);
  return {px[0], px[1], px[2], px[3]};
}
std::array<int, 4> Tone(float r, float g, float b, int a = 255) {
  uint8_t o[3];
  // The tone mapper writes blue, green, red, the order Pm takes. Since expected values come from
  // this same function, cases built on Tone check how channels are unpacked and ordered, not the
  // tone curve itself.
  ToneMapPixelToSdr(r, g, b, o);
  return Pm(o[0], o[1], o[2], a);
}

// One byte of a decoded picture and the value it must hold.
struct ByteAt {
  // Offset into the pixel buffer, four bytes per pixel in the order B, G, R, A. Offset 4 + 2 is
  // thus the red of the second pixel in a row.
  size_t at;
  int value;
};

// A header without FourCC that names its channels by bit masks.
DdsSpec Masked(uint32_t pfFlags, uint32_t bits, std::array<uint32_t, 4> masks, uint32_t width = 1) {
  DdsSpec s;
  s.pfFlags = pfFlags;
  s.fourCc = 0;
  s.bits = bits;
  for (int i = 0; i < 4; ++i) s.masks[i] = masks[i];
  s.width = width;
  return s;
}

struct FormatCase {
  uint32_t dxgi;
  // Must be exactly the bytes of one pixel or block, because the test also removes the last byte
  // and expects a failure.
  std::vector<uint8_t> texel;  // one pixel (block formats: one 4 x 4 block)
  std::array<int, 4> bgra;     // pixel 0 of the decoded picture
};

TEST(DdsDecoder, EveryDxgiFormatOfTheTable) {
  // The first endpoint is 0xF800 stored low byte first, red 31 in 5-6-5. All index bits are 0, so
  // all 16 pixels take that endpoint.
  const std::vector<uint8_t> bc1 = Bytes({0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0});  // pure red, index 0
  std::vector<uint8_t> bc2(16, 0xFF);
  // The insertion pushes the trailing 0xFF bytes back and the resize drops them. What stays is
  // eight 0xFF bytes of explicit alpha (opaque), then the colour block.
  bc2.insert(bc2.begin() + 8, bc1.begin(), bc1.end());
  bc2.resize(16);
  // Alpha endpoints 200 and 100 with zero indices give alpha 200 everywhere, hence the
  // premultiplied Pm(0, 0, 255, 200) in the table.
  std::vector<uint8_t> bc3 = Bytes({200, 100, 0, 0, 0, 0, 0, 0});
  bc3.insert(bc3.end(), bc1.begin(), bc1.end());
  const std::vector<uint8_t> bc4 = Bytes({77, 10, 0, 0, 0, 0, 0, 0});
  std::vector<uint8_t> bc5 = bc4;
  bc5.insert(bc5.end(), {33, 10, 0, 0, 0, 0, 0, 0});
  // As signed bytes, 0x81 is -127 and maps to 0, while 0x7F is 127 and maps to 255. Red therefore
  // decodes to 0 and green to 255.
  std::vector<uint8_t> bc5s = Bytes({0x81, 0x81, 0, 0, 0, 0, 0, 0, 0x7F, 0x7F, 0, 0, 0, 0, 0, 0});
  std::vector<uint8_t> bc7(16, 0);
  bc7[0] = 0x40;  // mode 6, all endpoints 0: transparent black
  std::vector<uint8_t> bc6(16, 0);
  bc6[0] = 0x03;  // mode 10, endpoints 0: black
  // Signed values map as ((v + 127) * 255 + 127) / 254, so 0 becomes 128 and the lowest code
  // clamps to 0. Narrow channels are stretched to 0..255: 2-bit alpha 1 gives 85, and the nibbles
  // 1, 2, 3 of format 115 give 17, 34, 51. Single-channel integer formats show as grey, but
  // single-channel floats show as red. A channel missing from a two-channel format is 0, even in
  // signed formats. The X8 formats have a fourth byte of 0 and must still come out opaque.
  const std::vector<FormatCase> cases = {
      {2, Floats({0.5f, 0.25f, 0.0f, 1.0f}), Tone(0.5f, 0.25f, 0.0f)},
      {6, Floats({0.5f, 0.25f, 0.125f}), Tone(0.5f, 0.25f, 0.125f)},
      {10, Halves({0.5f, 0.25f, 0.0f, 0.5f}), Tone(0.5f, 0.25f, 0.0f, 128)},
      {16, Floats({0.5f, 0.25f}), Tone(0.5f, 0.25f, 0.0f)},
      {34, Halves({0.5f, 0.25f}), Tone(0.5f, 0.25f, 0.0f)},
      {41, Floats({0.75f}), Tone(0.75f, 0.0f, 0.0f)},
      {54, Halves({0.75f}), Tone(0.75f, 0.0f, 0.0f)},
      // R11G11B10: red 1.0 (exponent 15), green 0.5 (14), blue 2.0 (16).
      {26, Bytes({0xC0, 0x03, 0x1C, 0x80}), Tone(1.0f, 0.5f, 2.0f)},
      // R9G9B9E5: exponent 15, red mantissa 256 -> 0.5.
      {67, Bytes({0x00, 0x01, 0x00, 0x78}), Tone(0.5f, 0.0f, 0.0f)},
      {70, bc1, {0, 0, 255, 255}}, {71, bc1, {0, 0, 255, 255}}, {72, bc1, {0, 0, 255, 255}},
      {73, bc2, {0, 0, 255, 255}}, {74, bc2, {0, 0, 255, 255}}, {75, bc2, {0, 0, 255, 255}},
      {76, bc3, Pm(0, 0, 255, 200)}, {77, bc3, Pm(0, 0, 255, 200)}, {78, bc3, Pm(0, 0, 255, 200)},
      {79, bc4, {77, 77, 77, 255}}, {80, bc4, {77, 77, 77, 255}},
      {81, bc4, {(((77 + 127) * 255 + 127) / 254), (((77 + 127) * 255 + 127) / 254), (((77 + 127) * 255 + 127) / 254), 255}},
      {82, bc5, {0, 33, 77, 255}}, {83, bc5, {0, 33, 77, 255}}, {84, bc5s, {0, 255, 0, 255}},
      {94, bc6, Tone(0, 0, 0)}, {95, bc6, Tone(0, 0, 0)}, {96, bc6, Tone(0, 0, 0)},
      {97, bc7, {0, 0, 0, 0}}, {98, bc7, {0, 0, 0, 0}}, {99, bc7, {0, 0, 0, 0}},
      {11, Bytes({0x00, 0x80, 0x00, 0x40, 0xFF, 0xFF, 0xFF, 0xFF}), {255, 0x40, 0x80, 255}},
      {13, Bytes({0xFF, 0x7F, 0x00, 0x80, 0x00, 0x00, 0xFF, 0x7F}), {128, 0, 255, 255}},
      {23, Bytes({0xFF, 0x03, 0x00, 0xC0}), {0, 0, 255, 255}},
      {24, Bytes({0x00, 0xFC, 0x0F, 0x40}), Pm(0, 255, 0, 85)},
      {27, Bytes({1, 2, 3, 255}), {3, 2, 1, 255}}, {28, Bytes({1, 2, 3, 255}), {3, 2, 1, 255}},
      {29, Bytes({1, 2, 3, 128}), Pm(3, 2, 1, 128)},
      {31, Bytes({0x7F, 0x81, 0x00, 0x7F}), {128, 0, 255, 255}},
      {35, Bytes({0x00, 0xAB, 0x00, 0xCD}), {0, 0xCD, 0xAB, 255}},
      {37, Bytes({0xFF, 0x7F, 0x01, 0x80}), {0, 0, 255, 255}},
      {49, Bytes({10, 20}), {0, 20, 10, 255}},
      {51, Bytes({0x7F, 0x00}), {0, 128, 255, 255}},
      {56, Bytes({0x00, 0x9A}), {0x9A, 0x9A, 0x9A, 255}},
      {58, Bytes({0x01, 0x80}), {0, 0, 0, 255}},
      {61, Bytes({99}), {99, 99, 99, 255}},
      {63, Bytes({0x81}), {0, 0, 0, 255}},
      {65, Bytes({42}), {42, 42, 42, 255}},
      // B5G6R5: blue 31, green 32, red 0.
      {85, Bytes({0x1F, 0x04}), {255, (32 * 255 + 31) / 63, 0, 255}},
      {86, Bytes({0x1F, 0x00}), {0, 0, 0, 0}},
      {86, Bytes({0x00, 0xFC}), {0, 0, 255, 255}},
      {87, Bytes({1, 2, 3, 255}), {1, 2, 3, 255}}, {90, Bytes({1, 2, 3, 255}), {1, 2, 3, 255}},
      {91, Bytes({1, 2, 3, 64}), Pm(1, 2, 3, 64)},
      {88, Bytes({1, 2, 3, 0}), {1, 2, 3, 255}}, {92, Bytes({1, 2, 3, 0}), {1, 2, 3, 255}},
      {93, Bytes({1, 2, 3, 0}), {1, 2, 3, 255}},
      {115, Bytes({0x21, 0xF3}), {17, 34, 51, 255}},
  };
  for (const FormatCase& c : cases) {
    DdsSpec s;
    s.dxgi = c.dxgi;
    // Block-compressed ranges: 70 to 84 are BC1 to BC5, 94 to 99 are BC6H and BC7. Values 85 to 93
    // in between are stored pixel by pixel.
    const bool block = (c.dxgi >= 70 && c.dxgi <= 84) || (c.dxgi >= 94 && c.dxgi <= 99);
    s.width = s.height = block ? 4 : 1;
    ImageData img;
    // Must be an ASSERT, since the pixels are read right after it.
    ASSERT_TRUE(Decode(MakeDds(s, c.texel), img)) << "dxgi " << c.dxgi;
    const uint8_t* p = img.pixels.get();
    EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), c.bgra) << "dxgi " << c.dxgi;
    // One byte short fails.
    std::vector<uint8_t> shortTexel(c.texel.begin(), c.texel.end() - 1);
    ImageData none;
    EXPECT_FALSE(Decode(MakeDds(s, shortTexel), none)) << "dxgi " << c.dxgi;
    // A failed decode must also leave the output image invalid, not half filled.
    EXPECT_FALSE(none.IsValid());
  }
  // Values outside the table fail.
  for (uint32_t dxgi : {0u, 1u, 3u, 12u, 100u, 116u}) {
    DdsSpec s;
    s.dxgi = dxgi;
    ImageData img;
    // 64 bytes are more than a single pixel or block of the table's formats needs (at most 16), so
    // the failure comes from the format value and not from missing data.
    EXPECT_FALSE(Decode(MakeDds(s, std::vector<uint8_t>(64, 0)), img)) << dxgi;
  }
}

TEST(DdsDecoder, TruncatedSurfaceAndHeaderChecks) {
  DdsSpec s;
  s.width = 3;
  s.height = 2;
  ImageData img;
  // 3 x 2 pixels of 4 bytes are 24 bytes with no row padding. The 23-byte case below is the
  // closest one that must fail.
  EXPECT_TRUE(Decode(MakeDds(s, std::vector<uint8_t>(24, 255)), img));
  EXPECT_EQ(img.width, 3u);
  EXPECT_EQ(img.height, 2u);
  ImageData none;
  EXPECT_FALSE(Decode(MakeDds(s, std::vector<uint8_t>(23, 255)), none));
  EXPECT_FALSE(none.IsValid());
  // The payload is the full 24 bytes again, so only the dimension can cause the failure.
  s.dimension = 1;  // a buffer
  EXPECT_FALSE(Decode(MakeDds(s, std::vector<uint8_t>(24, 255)), none));
  std::vector<uint8_t> bad = MakeDds(DdsSpec{}, Bytes({1, 2, 3, 4}));
  Put32(bad, 4, 123);
  EXPECT_FALSE(Decode(bad, none));
  // Keeps the 128-byte base and 12 of the extension's 20 bytes. The header size is then put back
  // to 124, so that the cut alone is tested.
  std::vector<uint8_t> head(bad.begin(), bad.begin() + 140);
  Put32(head, 4, 124);
  EXPECT_FALSE(Decode(head, none));  // a DX10 header cut short
}

struct FourCcCase {
  const char* what;
  uint32_t fourCc;
  uint32_t pfFlags;
  uint32_t side;
  std::vector<uint8_t> payload;
  bool decodes;
  // Left empty where decodes is false, so the loop does not touch the pixels of a failed picture.
  std::vector<ByteAt> want;  // of the decoded picture
};

TEST(DdsDecoder, LegacyFourCcs) {
  std::vector<uint8_t> nanAlpha = Halves({0.5f, 0.5f, 0.5f});
  // 0x7E00 is a half-float NaN. It must count as alpha 0, which after premultiplying also brings
  // the 0.5 colours to 0.
  nanAlpha.insert(nanAlpha.end(), {0x00, 0x7E});
  const std::array<int, 4> red = Tone(0.5f, 0, 0);
  const std::vector<FourCcCase> cases = {
      {"DXT1 is left to the generic decoder", 0x31545844, 0x4, 4, std::vector<uint8_t>(8, 0), false, {}},
      {"ATI2 is red and green, blue 0", 0x32495441, 0x4, 4,
       Bytes({200, 100, 0, 0, 0, 0, 0, 0, 50, 10, 0, 0, 0, 0, 0, 0}), true, {{0, 0}, {1, 50}, {2, 200}}},
      {"A16B16G16R16F with alpha NaN is transparent", 113, 0x4, 1, nanAlpha, true, {{3, 0}, {0, 0}}},
      {"R32F is shades of red", 114, 0x4, 1, Floats({0.5f}), true, {{2, red[2]}, {1, red[1]}}},
      {"a FourCC without its flag", 114, 0x41, 1, Floats({0.5f}), false, {}},
  };
  for (const FourCcCase& c : cases) {
    DdsSpec s;
    // None of these codes is "DX10", so the payload follows the base header directly. The last
    // case still stores 114 but lacks flag 0x4, so the code has to be ignored.
    s.fourCc = c.fourCc;
    s.pfFlags = c.pfFlags;
    s.width = s.height = c.side;
    ImageData img;
    ASSERT_EQ(Decode(MakeDds(s, c.payload), img), c.decodes) << c.what;
    for (const ByteAt& b : c.want) EXPECT_EQ(img.pixels[b.at], b.value) << c.what << ", byte " << b.at;
  }
}

TEST(DdsDecoder, ArrayShowsElementZero) {
  DdsSpec s;
  s.dxgi = 61;
  s.width = s.height = 2;
  // Six elements equal the number of cube faces, but misc has no cube flag, so the result must
  // stay a 2 x 2 picture and not become a cross.
  s.arraySize = 6;
  std::vector<uint8_t> px(4 * 6);
  // Each element is 4 bytes, so element i is filled with 10 + i. Reading 10 in both the first and
  // last pixel shows that no later element was mixed in.
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(10 + i / 4);
  ImageData img;
  ASSERT_TRUE(Decode(MakeDds(s, px), img));
  EXPECT_EQ(img.width, 2u);
  EXPECT_EQ(img.pixels[0], 10);
  EXPECT_EQ(img.pixels[3 * 4], 10);
}

// Six 256 x 256 R8G8B8A8 faces, each with 9 mip levels, face i filled with grey 40 * (i + 1).
std::vector<uint8_t> CubeFaces(uint32_t faces, uint32_t side, uint32_t mips, uint32_t bpp) {
  std::vector<uint8_t> px;
  for (uint32_t f = 0; f < faces; ++f) {
    uint32_t w = side, h = side;
    for (uint32_t m = 0; m < mips; ++m) {
      // Data is laid out face by face, each with its full mip chain. Only level 0 carries the
      // face's grey, up to 240 for face 5, and smaller levels hold 1. A decoder that skips the
      // wrong number of bytes between faces would therefore show a wrong value.
      px.insert(px.end(), static_cast<size_t>(w) * h * bpp, static_cast<uint8_t>(m == 0 ? 40 * (f + 1) : 1));
      w = std::max(1u, w / 2);
      h = std::max(1u, h / 2);
    }
  }
  return px;
}

TEST(DdsDecoder, CubeMapIsCrossAndFallsBackToFirstFace) {
  DdsSpec s;
  s.width = s.height = 256;
  s.mips = 9;
  // The DX10 cube flag. arraySize stays 1 because it counts whole cubes, not faces.
  s.misc = 0x4;
  s.dxgi = 88;  // B8G8R8X8: opaque
  ImageData img;
  ASSERT_TRUE(Decode(MakeDds(s, CubeFaces(6, 256, 9, 4)), img));
  EXPECT_EQ(img.width, 1024u);
  EXPECT_EQ(img.height, 768u);
  auto at = [&](uint32_t x, uint32_t y) { return img.pixels.get() + static_cast<size_t>(y) * img.stride + x * 4; };
  // Column and row of each face in the 4 x 3 cross, in file order +X, -X, +Y, -Y, +Z, -Z. Face +X,
  // for example, is sampled at x = 2 * 256 + 100, y = 1 * 256 + 100.
  const uint32_t cells[6][2] = {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {3, 1}};
  for (int f = 0; f < 6; ++f) {
    const uint8_t* p = at(cells[f][0] * 256 + 100, cells[f][1] * 256 + 100);
    EXPECT_EQ(p[0], 40 * (f + 1)) << f;
    EXPECT_EQ(p[3], 255);
  }
  // The six cells without a face must be fully transparent. The OR is 0 only if all four bytes are
  // 0.
  for (auto c : {std::array<int, 2>{0, 0}, {2, 0}, {3, 0}, {0, 2}, {2, 2}, {3, 2}}) {
    const uint8_t* p = at(c[0] * 256 + 5, c[1] * 256 + 5);
    EXPECT_EQ(p[0] | p[1] | p[2] | p[3], 0);
  }
  // Five faces: the cube fails and face +X is shown.
  ImageData face;
  ASSERT_TRUE(Decode(MakeDds(s, CubeFaces(5, 256, 9, 4)), face));
  EXPECT_EQ(face.width, 256u);
  EXPECT_EQ(face.pixels[0], 40);
  // Legacy cube flags on a float FourCC.
  DdsSpec legacy;
  legacy.fourCc = 114;
  legacy.width = legacy.height = 4;
  // 0x200 marks a cube map and 0xFC00 holds the six face bits. Each face is 4 x 4 pixels of 4
  // bytes, so the cross is 16 x 12.
  legacy.caps2 = 0xFE00;
  ImageData lc;
  ASSERT_TRUE(Decode(MakeDds(legacy, std::vector<uint8_t>(6 * 16 * 4, 0)), lc));
  EXPECT_EQ(lc.width, 16u);
  EXPECT_EQ(lc.height, 12u);
}

TEST(DdsDecoder, TooWideCubeShowsFirstFace) {
  DdsSpec s;
  // Four faces side by side would need 65540 pixels. The payload holds all six faces, so missing
  // data is not what causes the fallback.
  s.width = 16385;
  s.height = 1;
  s.misc = 0x4;
  s.dxgi = 61;
  ImageData img;
  ASSERT_TRUE(Decode(MakeDds(s, std::vector<uint8_t>(6 * 16385, 9)), img));
  EXPECT_EQ(img.width, 16385u);
  EXPECT_EQ(img.height, 1u);
}

TEST(DdsDecoder, PackedFloatValues) {
  // The exponent bias is 15 and the 11-bit format has 6 mantissa bits, so 15 << 6 is 1.0. Infinity
  // becomes the largest finite value: (1 + 63/64) * 2^15 = 65024, or (1 + 31/32) * 2^15 = 64512
  // with the 5 mantissa bits of the 10-bit format. A zero exponent is a denormal with no implied
  // 1.
  EXPECT_EQ(Float11ToFloat(15u << 6), 1.0f);
  EXPECT_EQ(Float11ToFloat((31u << 6) | 1), 0.0f);  // NaN
  EXPECT_EQ(Float11ToFloat(31u << 6), 65024.0f);
  EXPECT_EQ(Float11ToFloat(32), 32.0f / 64 * std::ldexp(1.0f, -14));
  EXPECT_EQ(Float10ToFloat(31u << 5), 64512.0f);
  // The shared exponent sits in the top 5 bits and red in the lowest 9: 256 / 512 * 2^(15 - 15) =
  // 0.5.
  const uint32_t e5 = (15u << 27) | 256;
  DdsPackedFloatRows rows;
  ASSERT_TRUE(rows.Init(reinterpret_cast<const uint8_t*>(&e5), 1, 67));
  const float* r = ReadDdsPackedFloatRow(&rows, 0);
  EXPECT_EQ(r[0], 0.5f);
  // The format has no alpha, so the row reader must supply 1.0.
  EXPECT_EQ(r[3], 1.0f);
}

struct MaskCase {
  const char* what;
  DdsSpec spec;
  std::vector<uint8_t> payload;
  std::vector<ByteAt> want;  // of the decoded picture
};

// Red is masked by 0x00FF0000, the third byte in memory, so pixels are already stored as B, G, R,
// A. Two tests share this header.
const DdsSpec kMaskedBgra = Masked(0x41, 32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000});

// Headers the DXGI decoder leaves alone are read through their masks; a surface one byte
// short fails.
TEST(DdsDecoder, BitMaskFallback) {
  // Alpha-only data shows as opaque grey. In the 5-6-5 case the first pixel is 0x0010, blue 16,
  // giving (16 * 255 + 15) / 31 = 132. The second is 0xF800, full red, checked at byte 4 + 2.
  const std::vector<MaskCase> cases = {
      {"32-bit BGRA", kMaskedBgra, Bytes({10, 20, 30, 255}), {{0, 10}, {1, 20}, {2, 30}, {3, 255}}},
      {"8-bit alpha only", Masked(0x2, 8, {0, 0, 0, 0xFF}), Bytes({77}), {{0, 77}, {2, 77}, {3, 255}}},
      // 5-bit masks scale with rounding.
      {"5-6-5, two pixels", Masked(0x40, 16, {0xF800, 0x07E0, 0x001F, 0}, 2), Bytes({0x10, 0x00, 0x00, 0xF8}),
       {{0, (16 * 255 + 15) / 31}, {4 + 2, 255}}},
  };
  for (const MaskCase& c : cases) {
    const std::vector<uint8_t> f = MakeDds(c.spec, c.payload);
    ImageData img;
    // The regular path has to refuse the file first, because the mask reader is meant for what it
    // leaves over.
    EXPECT_FALSE(Decode(f, img)) << c.what;
    ASSERT_TRUE(DdsDecoder::DecodeBitMaskPixels(f.data(), f.size(), img, nullptr)) << c.what;
    for (const ByteAt& b : c.want) EXPECT_EQ(img.pixels[b.at], b.value) << c.what << ", byte " << b.at;
    const std::vector<uint8_t> cut(f.begin(), f.end() - 1);
    ImageData none;
    EXPECT_FALSE(DdsDecoder::DecodeBitMaskPixels(cut.data(), cut.size(), none, nullptr)) << c.what;
  }
}

TEST(DdsDecoder, FloatFormatsAttachHdrPlaneWhenOn) {
  DdsSpec s;
  s.dxgi = 10;
  s.width = s.height = 2;
  std::vector<uint8_t> px;
  for (int i = 0; i < 4; ++i) {
    // Red 3.0 lies above SDR white, so the picture has something to keep in an HDR plane.
    const std::vector<uint8_t> h = Halves({3.0f, 1.0f, 0.5f, 1.0f});
    px.insert(px.end(), h.begin(), h.end());
  }
  ImageData off;
  ASSERT_TRUE(Decode(MakeDds(s, px), off));
  EXPECT_EQ(off.hdr, nullptr);
  SetHdrDecode(true, 4.0f);
  ImageData on;
  // The result is stored instead of asserted here. The HDR setting outlives this test, and a
  // failing ASSERT would return before it is switched off again.
  const bool ok = Decode(MakeDds(s, px), on);
  // BC6H: one mode-10 block whose endpoints exceed 1.0.
  DdsSpec b;
  b.dxgi = 95;
  b.width = b.height = 4;
  uint8_t blk[16] = {};
  blk[0] = 0x03;
  // rw = gw = bw = 1023 (the largest unquantised value, 65504 after finishing).
  uint32_t pos = 5;
  auto put = [&](uint32_t v, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i, ++pos)
      if ((v >> i) & 1) blk[pos / 8] |= static_cast<uint8_t>(1u << (pos % 8));
  };
  // Three channels of two endpoints, 10 bits each. With both endpoints at 900 the index bits do
  // not matter, and the decoded value is about 5164, far above 1.0.
  for (int c = 0; c < 6; ++c) put(900, 10);
  ImageData bc6;
  const bool okBc6 = Decode(MakeDds(b, std::vector<uint8_t>(blk, blk + 16)), bc6);
  // Must come before the assertions, so that later tests run with HDR off whatever happens here.
  SetHdrDecode(false, 4.0f);
  ASSERT_TRUE(ok);
  EXPECT_NE(on.hdr, nullptr);
  EXPECT_EQ(on.hdrWidth, 2u);
  ASSERT_TRUE(okBc6);
  EXPECT_NE(bc6.hdr, nullptr);
  EXPECT_EQ(bc6.pixels[3], 255);
}

TEST(DdsDecoder, DispatcherTagsAndFallsBackToBitMasks) {
  DdsSpec s;
  ImageData img;
  DecodeStats st;
  const std::vector<uint8_t> f = MakeDds(s, Bytes({1, 2, 3, 255}));
  // Goes through the dispatcher instead of DdsDecoder, to check that the stats name the decoder
  // that produced the picture.
  ASSERT_TRUE(LoadImageFromMemory(f.data(), f.size(), 0, 0, ScaleMode::Within, img, &st, nullptr, L"dds"));
  EXPECT_STREQ(st.decoder, "dds");
  const std::vector<uint8_t> fm = MakeDds(kMaskedBgra, Bytes({10, 20, 30, 255}));
  ImageData mi;
  DecodeStats ms;
  // DdsDecoder refuses this header, as BitMaskFallback shows, so success here means that the
  // dispatcher went on to another decoder.
  ASSERT_TRUE(LoadImageFromMemory(fm.data(), fm.size(), 0, 0, ScaleMode::Within, mi, &ms, nullptr, L"dds"));
  // The generic decoder may take the file first where it is built.
  EXPECT_TRUE(std::string(ms.decoder) == "dds-mask" || std::string(ms.decoder) == "freeimage") << ms.decoder;
}

}  // namespace
}  // namespace vrellcore
