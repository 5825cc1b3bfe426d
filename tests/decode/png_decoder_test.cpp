/*
 * Checks PNG decoding from bytes built in memory to the pixels, side plane, log lines and decoder
 * name that come out. Some tests drive WuffsPngDecoder directly, while others enter through
 * LoadImageFromMemory, which can fall back to another decoder and also handles profiles and HDR.
 * The settings involved are global, so the fixture puts them in a known state before each test,
 * and a test that needs colour management or HDR switches it on before loading.
 */
#include "core/decode/png_decoder.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdlib>
#include <cstring>

#include "core/decode/color_target.h"
#include "core/decode/decode_context.h"
#include "core/decode/dispatch.h"
#include "core/decode/png_cicp.h"
#include "tests/decode/fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/decode/png_fixtures.h"

using namespace vrellcore;
using pngfix::Bytes;

namespace {

// Settings and the environment outlive a single test. SetUp gives each test the same start, with
// colour management and HDR off, and TearDown runs even when an ASSERT has left the test early, so
// a changed setting or memory budget does not leak into the next one.
class PngTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMonitorProfile(L"");
    SetColorManagement(0);
    SetPngDecoderChoice(0);
    SetHdrDecode(false, 4.0f);
    SetPqAbsoluteBoost(0);
  }
  void TearDown() override {
    SetColorManagement(1);
    SetHdrDecode(false, 4.0f);
    unsetenv("PELLAVO_IMAGE_BUDGET_MB");
  }
};

// Decoded pixels are four bytes in B, G, R, A order, and rows are `stride` bytes apart.
const uint8_t* Px(const ImageData& img, uint32_t x, uint32_t y) { return img.pixels.get() + y * img.stride + x * 4; }

// Straight RGBA whose alpha falls by one per column, so only column 0 is opaque. Values wrap at
// 256: in column 37 red is 259 - 256 = 3.
Bytes Gradient(uint32_t w, uint32_t h) {
  Bytes rgba;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      rgba.insert(rgba.end(), {uint8_t(x * 7), uint8_t(y * 5), uint8_t(x ^ y), uint8_t(255 - x)});
  return rgba;
}

}  // namespace

TEST_F(PngTest, EightBitRgbaBecomesPremultipliedBgra) {
  const Bytes png = pngfix::Rgba8(2, 1, {200, 100, 50, 255, 200, 100, 50, 128});
  WuffsPngDecoder dec;
  ImageData out;
  // The 10 x 10 target is larger than the source, and the size checks below expect the image to
  // stay at 2 x 1.
  ASSERT_TRUE(dec.DecodeMemory(png.data(), png.size(), 10, 10, ScaleMode::Cover, out, nullptr));
  EXPECT_EQ(out.width, 2u);
  EXPECT_EQ(out.stride, 8u);
  EXPECT_EQ(out.orientation, 1u);
  const uint8_t* a = Px(out, 0, 0);
  EXPECT_EQ((std::vector<int>{a[0], a[1], a[2], a[3]}), (std::vector<int>{50, 100, 200, 255}));
  const uint8_t* b = Px(out, 1, 0);
  // (c * a + 255) >> 8
  EXPECT_EQ((std::vector<int>{b[0], b[1], b[2], b[3]}), (std::vector<int>{25, 50, 100, 128}));
}

TEST_F(PngTest, SixteenBitPaletteTrnsAndInterlacedDecode) {
  pngfix::PngSpec s16;
  s16.width = 3;
  s16.height = 2;
  s16.colorType = 2;
  s16.bitDepth = 16;
  // Each pair is one little-endian sample: 0xFFFF, 0x8000 and 0x0010. They reduce to 255, 128 and
  // 0, which read back as B, G, R = 0, 128, 255.
  for (int i = 0; i < 6; ++i) s16.samples.insert(s16.samples.end(), {0xFF, 0xFF, 0x00, 0x80, 0x10, 0x00});
  pngfix::PngSpec pal;
  pal.width = 4;
  pal.height = 1;
  pal.colorType = 3;
  pal.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
  pal.trns = {255, 0};  // index 1 transparent, index 2 opaque by default
  pal.samples = {0, 1, 2, 1};
  WuffsPngDecoder dec;
  ImageData a, b;
  const Bytes p16 = pngfix::EncodePng(s16), pp = pngfix::EncodePng(pal);
  ASSERT_TRUE(dec.DecodeMemory(p16.data(), p16.size(), 0, 0, ScaleMode::Within, a, nullptr));
  EXPECT_EQ((std::vector<int>{Px(a, 2, 1)[0], Px(a, 2, 1)[1], Px(a, 2, 1)[2], Px(a, 2, 1)[3]}),
            (std::vector<int>{0, 128, 255, 255}));
  ASSERT_TRUE(dec.DecodeMemory(pp.data(), pp.size(), 0, 0, ScaleMode::Within, b, nullptr));
  EXPECT_EQ(Px(b, 0, 0)[2], 255);
  // Entry 1 is green in the palette, but its alpha of 0 clears the colour as well once
  // premultiplied.
  EXPECT_EQ((std::vector<int>{Px(b, 1, 0)[0], Px(b, 1, 0)[1], Px(b, 1, 0)[2], Px(b, 1, 0)[3]}),
            (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(Px(b, 2, 0)[0], 255);
  EXPECT_EQ(Px(b, 2, 0)[3], 255);

  // 37 x 29 is not a multiple of 8 either way, so the interlace passes end in partial blocks. The
  // files must differ first, or equal pixels would prove nothing about interlacing.
  const Bytes g = Gradient(37, 29);
  const Bytes plain = pngfix::Rgba8(37, 29, g), inter = pngfix::Rgba8(37, 29, g, true);
  ASSERT_NE(plain, inter);
  ImageData p, q;
  ASSERT_TRUE(dec.DecodeMemory(plain.data(), plain.size(), 0, 0, ScaleMode::Within, p, nullptr));
  ASSERT_TRUE(dec.DecodeMemory(inter.data(), inter.size(), 0, 0, ScaleMode::Within, q, nullptr));
  // A single compare over the whole image relies on rows being packed at 37 * 4 bytes.
  EXPECT_EQ(0, std::memcmp(p.pixels.get(), q.pixels.get(), 37 * 29 * 4));
}

TEST_F(PngTest, TruncatedCorruptAndOversizedFilesFail) {
  const Bytes png = pngfix::Rgba8(64, 64, Gradient(64, 64));
  const Bytes cut(png.begin(), png.begin() + png.size() / 2);
  Bytes badCrc = png;
  // Offset 29 is 8 bytes of signature, 4 of length, 4 of type and 13 of header data.
  badCrc[29] ^= 1;  // IHDR CRC: a critical chunk
  WuffsPngDecoder dec;
  ImageData out;
  EXPECT_FALSE(dec.DecodeMemory(cut.data(), cut.size(), 0, 0, ScaleMode::Within, out, nullptr));
  EXPECT_FALSE(dec.DecodeMemory(badCrc.data(), badCrc.size(), 0, 0, ScaleMode::Within, out, nullptr));
  EXPECT_FALSE(dec.DecodeMemory(png.data(), 0, 0, 0, ScaleMode::Within, out, nullptr));
  EXPECT_FALSE(out.IsValid());

  // The header alone decides: these are refused before any pixel buffer exists.
  auto header = [](uint32_t w, uint32_t h) {
    Bytes ihdr;
    for (uint32_t v : {w, h})
      for (int s = 24; s >= 0; s -= 8) ihdr.push_back(uint8_t(v >> s));
    // Bit depth 8 and colour type 6 (RGBA), then compression, filter and interlace methods, all 0.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    Bytes p = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const Bytes c = pngfix::Chunk("IHDR", ihdr);
    p.insert(p.end(), c.begin(), c.end());
    const Bytes e = pngfix::Chunk("IEND", {});
    p.insert(p.end(), e.begin(), e.end());
    return p;
  };
  // One side is above 65535 while the other is 1, so the pixels would take only about 256 KB and
  // the size in memory is no ground for refusal.
  for (const Bytes& h : {header(65537, 1), header(1, 70000)})
    EXPECT_FALSE(dec.DecodeMemory(h.data(), h.size(), 0, 0, ScaleMode::Within, out, nullptr));
  setenv("PELLAVO_IMAGE_BUDGET_MB", "64", 1);
  const Bytes big = header(5000, 4000);  // 80 MB of BGRA > 64 MiB
  EXPECT_FALSE(dec.DecodeMemory(big.data(), big.size(), 0, 0, ScaleMode::Within, out, nullptr));
}

TEST_F(PngTest, TruncatedPngFallsThroughToTheImagingComponent) {
  const Bytes png = pngfix::Rgba8(64, 64, Gradient(64, 64));
  const Bytes cut(png.begin(), png.begin() + png.size() / 2);
  LogCapture log;
  ImageData out;
  DecodeStats st;
  EXPECT_FALSE(LoadImageFromMemory(cut.data(), cut.size(), 0, 0, ScaleMode::Within, out, &st, nullptr, L"png"));
  // The stats name the last decoder tried even though the load failed, which shows that the
  // fallback really ran.
  EXPECT_STREQ(st.decoder, "wic");
  EXPECT_TRUE(log.Has("[decode] wic mem "));
}

// Traces the window over 5 MiB of input. It opens at 2 MiB, the 3 MiB read grows it once to 4 MiB,
// and the next 2 MiB need a second step, which stops at the end of the data, 5 MiB, instead of
// reaching 6. With the input used up, one more byte fails and marks the window as truncated.
TEST_F(PngTest, InputWindowGrowsTwoMegabytesAtATime) {
  Bytes data(5 * 1048576, 7);
  PngInputWindow w(data.data(), data.size(), nullptr);
  EXPECT_EQ(w.window(), 2097152u);
  Bytes buf(3 * 1048576);
  ASSERT_TRUE(w.Read(buf.data(), 1048576 * 3));
  EXPECT_EQ(w.window(), 4194304u);
  ASSERT_TRUE(w.Read(buf.data(), 1048576 * 2));
  EXPECT_EQ(w.window(), 5242880u);
  EXPECT_EQ(w.grows(), 2);
  EXPECT_FALSE(w.Read(buf.data(), 1));
  EXPECT_TRUE(w.truncated());
}

TEST_F(PngTest, ProfileBombsAreBoundedAndTheFileStillDecodes) {
  // A run of zeros compresses to a tiny fraction of its size, so a small file carries chunks that
  // expand to 64 MiB.
  const Bytes zeros(64u << 20, 0);  // 64 MiB of profile
  const Bytes z = pngfix::Zlib(zeros);
  // An iCCP body is a name, its terminating zero and a compression method byte, followed by the
  // zlib stream. The zTXt body below has the same layout with a keyword.
  Bytes iccp = {'i', 'c', 'c', 0, 0};
  iccp.insert(iccp.end(), z.begin(), z.end());
  Bytes ztxt = {'k', 0, 0};
  ztxt.insert(ztxt.end(), z.begin(), z.end());
  Bytes png = pngfix::Rgba8(8, 8, Gradient(8, 8));
  // Each insertion lands directly behind IHDR, so the iCCP chunk added second ends up ahead of
  // zTXt, and both precede the image data.
  png = pngfix::InsertAfterIhdr(png, pngfix::Chunk("zTXt", ztxt));
  png = pngfix::InsertAfterIhdr(png, pngfix::Chunk("iCCP", iccp));
  SetColorManagement(1);
  ImageData out;
  DecodeStats st;
  ASSERT_TRUE(LoadImageFromMemory(png.data(), png.size(), 0, 0, ScaleMode::Within, out, &st, nullptr, L"png"));
  // The first decoder has to cope with the chunks itself; a success through the fallback would not
  // count.
  EXPECT_STREQ(st.decoder, "wuffs");
  EXPECT_EQ(out.width, 8u);
}

// Colour conversion works on straight pixels: a translucent pixel must come out as the
// premultiplied form of the same colour converted while opaque.
TEST_F(PngTest, ProfileConversionRunsOnStraightPixels) {
  SetColorManagement(1);
  pngfix::PngSpec s;
  s.width = 2;
  s.height = 1;
  // The same colour twice, opaque and at alpha 100, so the first pixel supplies the reference for
  // the second.
  s.samples = {30, 200, 90, 255, 30, 200, 90, 100};
  s.icc = fixtures::DisplayP3Profile();
  const Bytes png = pngfix::EncodePng(s);
  ImageData out;
  DecodeStats st;
  ASSERT_TRUE(LoadImageFromMemory(png.data(), png.size(), 0, 0, ScaleMode::Within, out, &st, nullptr, L"png"));
  const uint8_t* o = Px(out, 0, 0);
  const uint8_t* t = Px(out, 1, 0);
  EXPECT_NE(o[0], 30);  // converted at all (P3 -> sRGB moves this green)
  EXPECT_EQ(t[3], 100);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(t[c], (o[c] * 100 + 255) >> 8, 1) << c;
}

namespace {

// A solid opaque grey 16-bit PNG tagged with cICP. The four bytes are primaries 9, the transfer
// under test, matrix 0 (plain RGB) and full range 1.
Bytes CicpPng(uint8_t transfer, uint16_t level) {
  const Bytes png = pngfix::Rgba16Solid(16, 16, level, level, level, 65535);
  return pngfix::InsertAfterIhdr(png, pngfix::Chunk("cICP", {9, transfer, 0, 1}));
}

}  // namespace

TEST_F(PngTest, PqAndHlgCicpBuildAnHdrSidePlane) {
  SetHdrDecode(true, 4.0f);
  struct Case {
    uint8_t tf;
    uint16_t level;
  } cases[] = {{16, 49152}, {18, 62000}};  // PQ 0.75 (~1000 cd/m2), HLG near peak
  for (const Case& c : cases) {
    const Bytes png = CicpPng(c.tf, c.level);
    LogCapture log;
    ImageData out;
    DecodeStats st;
    ASSERT_TRUE(LoadImageFromMemory(png.data(), png.size(), 0, 0, ScaleMode::Within, out, &st, nullptr, L"png"));
    EXPECT_STREQ(st.decoder, "wuffs");
    EXPECT_EQ(out.width, 16u);
    // The transfer is cast to int because a uint8_t would print as a character.
    ASSERT_NE(out.hdr, nullptr) << int(c.tf);
    EXPECT_GT(out.hdrMaxComp, 1.02f);
    // The peak may not exceed the 4.0 given to SetHdrDecode; the extra 0.01 leaves room for
    // rounding.
    EXPECT_LE(out.hdrMaxComp, 4.01f);
    EXPECT_TRUE(log.Has("sdr-tonemap 16x16 tf=" + std::to_string(c.tf) + " prim=9"));
    EXPECT_TRUE(log.Has("png-cicp 16x16 tf=" + std::to_string(c.tf) + " prim=9 ok=1"));
  }
  // Transfer 1 is an ordinary PNG.
  const Bytes sdr = CicpPng(1, 30000);
  ImageData out;
  ASSERT_TRUE(LoadImageFromMemory(sdr.data(), sdr.size(), 0, 0, ScaleMode::Within, out, nullptr, nullptr, L"png"));
  EXPECT_EQ(out.hdr, nullptr);
}

// The job that is open during a load decides when the side plane is built. With a transfer job the
// load only records the hook, and RunHdrSplit makes the plane later from the same file bytes. With
// a gain map job the plane is ready when the load returns and no hook is recorded. Each job has
// its own block, so the first owner is gone before the second job begins.
TEST_F(PngTest, CicpPlaneDefersToATransferJobAndBuildsInlineForAGainMapJob) {
  SetHdrDecode(true, 4.0f);
  const Bytes png = CicpPng(16, 49152);
  {
    HdrSplitJobOwner job;
    BeginHdrSplitJob(job, kHdrKindTransfer);
    ImageData out;
    ASSERT_TRUE(LoadImageFromMemory(png.data(), png.size(), 0, 0, ScaleMode::Within, out, nullptr, nullptr, L"png"));
    EXPECT_EQ(out.hdr, nullptr);
    EXPECT_STREQ(job->hookName, "png-cicp");
    // Needs the PNG bytes again as well as the image already loaded, and fills in its plane.
    ASSERT_TRUE(RunHdrSplit(job, png.data(), png.size(), out, nullptr));
    EXPECT_NE(out.hdr, nullptr);
  }
  {
    HdrSplitJobOwner job;
    BeginHdrSplitJob(job, kHdrKindGainMap);
    ImageData out;
    ASSERT_TRUE(LoadImageFromMemory(png.data(), png.size(), 0, 0, ScaleMode::Within, out, nullptr, nullptr, L"png"));
    EXPECT_NE(out.hdr, nullptr);
    EXPECT_EQ(job->hookKind, 0);
  }
}

namespace {

// An sRGB profile with only its description replaced, so tests can tell whether the text alone
// steers the decoder. Writing the tag copies the string object, which is why it can be freed
// before the profile is saved.
Bytes ProfileDescribedAs(const char* text) {
  cmsHPROFILE p = cmsCreate_sRGBProfile();
  cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(mlu, "en", "US", text);
  cmsWriteTag(p, cmsSigProfileDescriptionTag, mlu);
  cmsMLUfree(mlu);
  cmsUInt32Number n = 0;
  // The first save has no buffer and only reports the size needed; the second one fills a buffer
  // of that size.
  cmsSaveProfileToMem(p, nullptr, &n);
  Bytes b(n);
  cmsSaveProfileToMem(p, b.data(), &n);
  cmsCloseProfile(p);
  return b;
}

}  // namespace

TEST_F(PngTest, SixteenBitRgbWithABt2100PqProfileTakesTheHighPrecisionPath) {
  SetHdrDecode(true, 4.0f);
  SetColorManagement(1);
  // Both profiles hold the same sRGB data and both names mention PQ, but only the one containing
  // 2100 may be taken as HDR.
  for (const char* desc : {"Rec. ITU-R BT.2100 PQ", "PQ display"}) {
    pngfix::PngSpec s;
    s.width = s.height = 8;
    s.colorType = 2;
    s.bitDepth = 16;
    // 64 pixels of three channels, two bytes each: 384 bytes in all.
    for (int i = 0; i < 64 * 3; ++i) s.samples.insert(s.samples.end(), {0x00, 0xC0});  // 0xC000 host order
    s.icc = ProfileDescribedAs(desc);
    const Bytes png = pngfix::EncodePng(s);
    LogCapture log;
    ImageData out;
    ASSERT_TRUE(LoadImageFromMemory(png.data(), png.size(), 0, 0, ScaleMode::Within, out, nullptr, nullptr, L"png"));
    const bool hdr = std::string(desc).find("2100") != std::string::npos;
    EXPECT_EQ(log.Has("png icc-hdr desc→tf=16"), hdr) << desc;
    EXPECT_EQ(out.hdr != nullptr, hdr) << desc;
  }
}

// Cut and damaged PNGs (plain, interlaced, palette, 16-bit) fail or decode, never crash.
TEST_F(PngTest, DamagedFilesAreSafe) {
  pngfix::PngSpec pal;
  pal.width = 9;
  pal.height = 5;
  pal.colorType = 3;
  pal.palette = {255, 0, 0, 0, 255, 0};
  pal.trns = {128};
  // All 45 pixels use index 1, beyond the single trns entry, so the file also covers a
  // transparency table shorter than its palette.
  pal.samples.assign(45, 1);
  const std::vector<Bytes> files = {pngfix::Rgba8(33, 17, Gradient(33, 17)), pngfix::Rgba8(33, 17, Gradient(33, 17), true),
                                    pngfix::EncodePng(pal), pngfix::Rgba16Solid(12, 7, 1, 2, 3, 4)};
  // A fixed seed gives the same damage on each run, so a failure can be repeated.
  uint32_t seed = 3;
  for (const Bytes& f : files)
    for (int k = 0; k < 40; ++k) {
      Bytes b = f;
      if (k < 10) {
        // Rounds 0 to 9 keep k tenths of the file. Round 0 would leave nothing, so it keeps one
        // byte.
        b.resize(std::max<size_t>(1, b.size() * k / 10));
      } else {
        for (int n = 0; n < 3; ++n) {
          seed = seed * 1103515245u + 12345u;
          // Flips one bit past the 8-byte signature, so the damage reaches the chunk parsing
          // instead of failing at the first check. The low three bits of the seed pick the bit,
          // the higher ones the byte.
          b[8 + (seed >> 8) % (b.size() - 8)] ^= uint8_t(1u << (seed % 8));
        }
      }
      WuffsPngDecoder dec;
      ImageData out;
      // The result is ignored on purpose, since both success and failure are acceptable here.
      dec.DecodeMemory(b.data(), b.size(), 0, 0, ScaleMode::Within, out, nullptr);
      std::shared_ptr<uint8_t[]> s;
      uint32_t w = 0, h = 0;
      if (DecodePngRgba16(b.data(), b.size(), s, &w, &h, nullptr)) {
        // 33 is the widest source, so a successful decode may not report a larger width invented
        // by the damage.
        EXPECT_LE(w, 33u);
      }
    }
}
