// BPG pictures made here: planes written in the test, coded by x265 and wrapped in the
// container by the fixtures' writer.
#include "core/decode/bpg_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/decode/bpg_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/tool_run.h"

namespace vrellcore {
namespace {

using bpgfix::BpgSpec;
using bpgfix::Bytes;
using bpgfix::EncodeHevc;
using bpgfix::Planes;
using bpgfix::PutUe7;
using bpgfix::WriteBpg;

// Two solid halves: left (a0, a1, a2), right (b0, b1, b2), in coded plane values.
Planes Halves(uint32_t w, uint32_t h, uint32_t chroma, uint32_t depth, const uint32_t a[3], const uint32_t b[3]) {
  // With chroma 0 only plane 0 is filled, so the second and third values of a and b are then
  // ignored.
  Planes p;
  p.w = w;
  p.h = h;
  p.chroma = chroma;
  p.depth = depth;
  for (int c = 0; c < (chroma == 0 ? 1 : 3); ++c) {
    const uint32_t pw = c == 0 ? w : p.CW(), ph = c == 0 ? h : p.CH();
    p.p[c].resize(static_cast<size_t>(pw) * ph);
    // The split falls at half of each plane's own width, so subsampled chroma changes at the same
    // place in the picture as luma: at 48 of 96 luma samples and at 24 of 48 chroma samples.
    for (uint32_t y = 0; y < ph; ++y)
      for (uint32_t x = 0; x < pw; ++x) p.p[c][y * pw + x] = static_cast<uint16_t>(x < pw / 2 ? a[c] : b[c]);
  }
  return p;
}

// Coded values of an RGB colour (0..1) in a colour space, range and depth.
void Forward(const double rgb[3], uint32_t cs, bool limited, uint32_t depth, uint32_t out[3]) {
  // s scales the 8-bit range constants up to the depth: at 10 bits maxv is 1023 and s is 4, so
  // limited luma runs from 64 to 940.
  const double maxv = (1u << depth) - 1, s = 1u << (depth - 8);
  double y, u, v;
  if (cs == 1) {
    // Colour space 1 has no matrix: the planes carry green, blue and red in that order.
    y = rgb[1], u = rgb[2], v = rgb[0];
  } else if (cs == 2) {
    y = 0.25 * rgb[0] + 0.5 * rgb[1] + 0.25 * rgb[2];
    u = -0.25 * rgb[0] + 0.5 * rgb[1] - 0.25 * rgb[2];
    v = 0.5 * rgb[0] - 0.5 * rgb[2];
  } else {
    double kr = 0.299, kb = 0.114;
    if (cs == 3) kr = 0.2126, kb = 0.0722;
    if (cs == 4) kr = 0.2627, kb = 0.0593;
    y = kr * rgb[0] + (1 - kr - kb) * rgb[1] + kb * rgb[2];
    // The divisors bring u and v into -0.5 to 0.5. For pure blue y equals kb, so u is (1 - kb) /
    // (2 * (1 - kb)) = 0.5.
    u = (rgb[2] - y) / (2 * (1 - kb));
    v = (rgb[0] - y) / (2 * (1 - kr));
  }
  // The second and third planes of colour space 1 are plain colour channels, so they take the luma
  // scaling without the mid-range offset.
  const bool chromaLike = cs != 1;
  auto luma = [&](double x) { return limited ? 16 * s + 219 * s * x : maxv * x; };
  auto chromaV = [&](double x) { return limited ? 128 * s + 224 * s * x : (1u << (depth - 1)) + maxv * x; };
  // Clamping comes before rounding because full-range chroma can pass the top: u = 0.5 at 8 bits
  // gives 128 + 127.5 = 255.5, which must become 255 and not 256.
  auto clip = [&](double x) { return static_cast<uint32_t>(std::lround(std::clamp(x, 0.0, maxv))); };
  out[0] = clip(luma(y));
  out[1] = clip(chromaLike ? chromaV(u) : luma(u));
  out[2] = clip(chromaLike ? chromaV(v) : luma(v));
}

struct ColourCase {
  uint32_t pixelFormat, depth, colorSpace;
  bool limited;
};

// Codes the same two colours in each combination, using Forward as the inverse of the decoder's
// conversion, so that a wrong matrix, range, depth or plane order moves the decoded colours away
// from the originals.
TEST(BpgDecoder, DepthsChromaFormatsColourSpacesAndRanges) {
  ASSERT_TRUE(testtool::RequireTool("x265"));
  const ColourCase cases[] = {
      {1, 8, 0, true},   {1, 8, 3, false}, {2, 10, 3, true}, {3, 10, 1, false}, {3, 12, 2, false},
      {4, 12, 4, true},  {5, 8, 0, false}, {0, 8, 0, false}, {0, 12, 0, true},  {3, 8, 0, true},
  };
  const double left[3] = {0.9, 0.2, 0.1}, right[3] = {0.1, 0.6, 0.8};
  for (const ColourCase& c : cases) {
    uint32_t a[3], b[3];
    Forward(left, c.colorSpace, c.limited, c.depth, a);
    Forward(right, c.colorSpace, c.limited, c.depth, b);
    // Maps the container's pixel format to the chroma index that Halves and EncodeHevc use: 0 is
    // grey, 1 is 4:2:0, 2 is 4:2:2 and 3 is 4:4:4. Formats 1 and 4 share one layout, as do 2 and
    // 5.
    const uint32_t chroma = c.pixelFormat == 0 ? 0 : c.pixelFormat == 1 || c.pixelFormat == 4 ? 1
                            : c.pixelFormat == 2 || c.pixelFormat == 5                      ? 2
                                                                                            : 3;
    const Planes pl = Halves(96, 72, chroma, c.depth, a, b);
    const Bytes hevc = EncodeHevc(pl, 1, false);
    ASSERT_FALSE(hevc.empty()) << "x265 failed";
    BpgSpec s;
    s.pixelFormat = c.pixelFormat;
    s.colorSpace = c.colorSpace;
    s.limited = c.limited;
    const Bytes file = WriteBpg(s, pl, hevc, {});
    BpgDecoder d;
    ImageData img;
    ASSERT_TRUE(d.DecodeMemory(file.data(), file.size(), 0, 0, ScaleMode::Within, img, nullptr))
        << c.pixelFormat << "/" << c.depth << "/" << c.colorSpace;
    ASSERT_EQ(img.width, 96u);
    ASSERT_EQ(img.height, 72u);
    for (int side = 0; side < 2; ++side) {
      // Samples row 36 at x = 24 or 72, the middle of each half. That is 24 pixels from the edge
      // at x = 48, which keeps chroma interpolation and coding blur there out of the result.
      const uint8_t* p = img.pixels.get() + 36 * img.stride + (side ? 72 : 24) * 4;
      const double* want = side ? right : left;
      if (chroma == 0) {  // grey shows the luma channel as it was coded
        EXPECT_EQ(p[0], p[1]);
        EXPECT_EQ(p[1], p[2]);
        // Undoes the range to get an 8-bit grey. The left colour in 12-bit limited range has luma
        // 0.398, coded as 1650, and (1650 - 256) / 3504 * 255 is about 101.
        const double y = (static_cast<double>(side ? b[0] : a[0]) - (c.limited ? 16 << (c.depth - 8) : 0)) /
                         (c.limited ? 219 << (c.depth - 8) : (1 << c.depth) - 1) * 255;
        EXPECT_NEAR(p[0], y, 4);
        continue;
      }
      // Pixels are stored blue, green, red, alpha, so red is compared at p[2]. The tolerance of 6
      // leaves room for lossy coding and rounding.
      EXPECT_NEAR(p[2], want[0] * 255, 6) << c.pixelFormat << "/" << c.depth << "/" << c.colorSpace << " side " << side;
      EXPECT_NEAR(p[1], want[1] * 255, 6) << c.pixelFormat << "/" << c.depth << "/" << c.colorSpace << " side " << side;
      EXPECT_NEAR(p[0], want[2] * 255, 6) << c.pixelFormat << "/" << c.depth << "/" << c.colorSpace << " side " << side;
      EXPECT_EQ(p[3], 255);
    }
  }
}

// Stores one visible colour twice, once straight and once already multiplied by 128 / 255, and
// expects equal output from both files.
TEST(BpgDecoder, AlphaIsPremultipliedOnce) {
  ASSERT_TRUE(testtool::RequireTool("x265"));
  const double red[3] = {0.9, 0.1, 0.1}, half[3] = {0.9 * 128 / 255, 0.1 * 128 / 255, 0.1 * 128 / 255};
  for (bool premultiplied : {false, true}) {
    uint32_t c[3];
    Forward(premultiplied ? half : red, 0, false, 8, c);
    const Planes pl = Halves(64, 64, 3, 8, c, c);
    // The alpha picture is a grey one, so only the first value counts; the other two belong to
    // planes that Halves does not make.
    const uint32_t av[3] = {128, 0, 0};
    const Planes alpha = Halves(64, 64, 0, 8, av, av);
    BpgSpec s;
    s.pixelFormat = 3;
    s.alpha = true;
    s.premultiplied = premultiplied;
    const Bytes file = WriteBpg(s, pl, EncodeHevc(pl, 1, false), EncodeHevc(alpha, 1, false));
    BpgDecoder d;
    ImageData img;
    LogCapture log;
    ASSERT_TRUE(d.DecodeMemory(file.data(), file.size(), 0, 0, ScaleMode::Within, img, nullptr));
    const uint8_t* p = img.pixels.get() + 32 * img.stride + 32 * 4;
    EXPECT_NEAR(p[3], 128, 2);
    // Straight red 0.9 at alpha 128 premultiplied once: about 115 (twice: about 58).
    EXPECT_NEAR(p[2], 0.9 * 128, 5) << "premultiplied file " << premultiplied;
    EXPECT_NEAR(p[0], 0.1 * 128, 5);
    // The expected text names the file's flag but ends in the same action for both values, and it
    // gives the whole file size as input.
    const std::string line = "bpg alpha premulFlag=" + std::to_string(premultiplied ? 1 : 0) +
                             " -> premultiply 64x64 in=" + std::to_string(file.size()) + "B";
    const std::string& text = log.Text();
    EXPECT_NE(text.find(line), std::string::npos) << text;
    // First and last match at the same position mean that the line was logged exactly once.
    EXPECT_EQ(text.find(line), text.rfind(line));
  }
}

TEST(BpgDecoder, OpaqueLogsNothingAndAnimationGivesFirstFrame) {
  ASSERT_TRUE(testtool::RequireTool("x265"));
  const uint32_t a[3] = {200, 128, 128}, b[3] = {60, 128, 128};
  const Planes pl = Halves(64, 64, 1, 8, a, b);
  BpgSpec s;
  s.animation = true;
  const Bytes file = WriteBpg(s, pl, EncodeHevc(pl, 3, false), {});
  BpgDecoder d;
  ImageData img;
  LogCapture log;
  ASSERT_TRUE(d.DecodeMemory(file.data(), file.size(), 0, 0, ScaleMode::Within, img, nullptr));
  EXPECT_FALSE(img.animated);
  EXPECT_EQ(img.width, 64u);
  // Both chroma planes sit at the neutral 128, so the blue byte at x = 16, inside the left half,
  // should equal the luma value 200.
  EXPECT_NEAR(img.pixels[16 * 4], 200, 4);
  EXPECT_EQ(log.Text().find("bpg alpha"), std::string::npos);
}

TEST(BpgDecoder, BadInputFailsAndLeavesRecord) {
  ASSERT_TRUE(testtool::RequireTool("x265"));
  uint32_t a[3] = {100, 90, 200}, b[3] = {150, 50, 40};
  Planes pl = Halves(128, 128, 1, 8, a, b);
  // Replaces the flat luma with a busy pattern of values from 20 to 219 (20, 139, 58 and so on),
  // which makes the coded data long enough for the damage below to land inside it.
  for (size_t i = 0; i < pl.p[0].size(); ++i) pl.p[0][i] = static_cast<uint16_t>((i * 7919) % 200 + 20);
  // The hash argument makes x265 store a checksum of the decoded picture, which the damaged copy
  // is then measured against.
  const Bytes good = WriteBpg(BpgSpec{}, pl, EncodeHevc(pl, 1, true), {});
  BpgDecoder d;
  ImageData img;
  // The intact file must decode first; otherwise the failures below would prove nothing about the
  // changes made to it.
  ASSERT_TRUE(d.DecodeMemory(good.data(), good.size(), 0, 0, ScaleMode::Within, img, nullptr));
  // A damaged row of coded data: the checksum of the picture no longer matches.
  Bytes bad = good;
  // XOR with a nonzero value changes each of the 20 bytes whatever it held. The file has to be
  // longer than 400 bytes for these indices to be valid.
  for (size_t i = bad.size() - 400; i < bad.size() - 380; ++i) bad[i] ^= 0x5A;
  ImageData out;
  EXPECT_FALSE(d.DecodeMemory(bad.data(), bad.size(), 0, 0, ScaleMode::Within, out, nullptr));
  EXPECT_FALSE(out.IsValid());
  // Sizes over 65536 a side.
  Bytes wide = {'B', 'P', 'G', 0xFB, 0x20, 0x00};
  // 65537 is the smallest width over the limit, and the height of 1 leaves width as the only size
  // out of range.
  PutUe7(wide, 65537);
  PutUe7(wide, 1);
  wide.insert(wide.end(), good.begin() + 6 + 3, good.end());
  EXPECT_FALSE(d.DecodeMemory(wide.data(), wide.size(), 0, 0, ScaleMode::Within, out, nullptr));
  // An input over 2 GiB is refused before it is read.
  EXPECT_FALSE(d.DecodeMemory(good.data(), 2147483648ull, 0, 0, ScaleMode::Within, out, nullptr));
  // A valid pointer with size zero must fail as well.
  EXPECT_FALSE(d.DecodeMemory(good.data(), 0, 0, 0, ScaleMode::Within, out, nullptr));
  // Cut short.
  for (size_t n : {size_t(5), size_t(12), good.size() / 2}) {
    // 5 bytes end inside the six fixed bytes. 12 bytes hold those, two bytes for each size of 128,
    // the zero data length and the first byte of the compact header. Half the file breaks off
    // later.
    EXPECT_FALSE(d.DecodeMemory(good.data(), n, 0, 0, ScaleMode::Within, out, nullptr)) << n;
  }
  // The same image object went through each failed call, so this also shows that none of them left
  // a picture in it.
  EXPECT_FALSE(out.IsValid());
}

}  // namespace
}  // namespace vrellcore
