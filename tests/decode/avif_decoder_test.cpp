/*
 * Runs the AVIF decoder on real files, made from generated PNGs with avifenc, and checks pixels,
 * orientation, HDR planes and log lines. Some tests call the decoder directly; those that need the
 * dispatcher, such as the ones with a deferred plane, go through it. Gain-map files are put
 * together from two separately encoded AVIFs and a metadata block, since the reader must find and
 * rebuild the inner image itself. HDR decoding and colour management are set by free functions
 * before the decode they should affect. The log often tells which path was taken where the pixels
 * alone would not.
 */
#include "core/decode/avif_decoder.h"

#include <avif/avif.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/decode/avif_convert.h"
#include "core/decode/avif_tmap.h"
#include "core/decode/color_target.h"
#include "core/decode/decode_context.h"
#include "core/decode/dispatch.h"
#include "core/decode/hdr_tonemap.h"
#include "core/decode/png_decoder.h"
#include "tests/decode/codec_tools.h"
#include "tests/decode/encoder_fixture.h"
#include "tests/decode/isobmff_fixtures.h"
#include "tests/decode/png_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/tool_run.h"

using namespace vrellcore;
using codectools::Bytes;

namespace {

// The tools are checked before the base set-up. A fatal assertion in SetUp keeps gtest from
// running the test body, so no test goes on without its encoder.
class AvifTest : public codectools::EncoderTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testtool::RequireTool("avifenc"));
    ASSERT_TRUE(testtool::RequireTool("avifdec"));
    EncoderTest::SetUp();
  }
  // Encodes the PNG with avifenc and the options; empty on failure.
  Bytes Encode(const Bytes& png, const std::string& options, const std::string& name = "x") {
    return EncodeWith("avifenc " + options + " {in} {out}", png, name, "avif");
  }
};

// Red follows x, green follows y and blue is constant, so a shifted row or column changes the
// pixels. The ramps stop short of 255: at width 64 the last red is 63 * 255 / 64 = 251.
Bytes Gradient(uint32_t w, uint32_t h, uint8_t alpha = 255) {
  Bytes rgba;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (uint8_t v : {uint8_t(x * 255 / w), uint8_t(y * 255 / h), uint8_t(128), alpha}) rgba.push_back(v);
  return pngfix::Rgba8(w, h, rgba);
}

Bytes Solid(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  Bytes rgba;
  for (uint64_t i = 0; i < uint64_t(w) * h; ++i)
    for (uint8_t v : {r, g, b, a}) rgba.push_back(v);
  return pngfix::Rgba8(w, h, rgba);
}

// The plane has four half floats per pixel, red first, and its rows are packed. In a plane 48
// wide, pixel (5, 5) starts at byte 5 * 48 * 8 + 5 * 8 = 1960. The table turns the 16 stored bits
// into a float.
float PlaneRed(const ImageData& img, uint32_t x, uint32_t y) {
  const uint16_t* h = reinterpret_cast<const uint16_t*>(img.hdr.get() + size_t(y) * img.hdrWidth * 8) + x * 4;
  return HalfToFloatTable()[h[0]];
}

// Goes through the dispatcher, as an open HDR split job expects, while Decode below calls the
// decoder alone.
bool Load(const Bytes& avif, ImageData& out) {
  return LoadImageFromMemory(avif.data(), avif.size(), 0, 0, ScaleMode::Within, out, nullptr, nullptr, L"avif");
}

bool Decode(const Bytes& avif, ImageData& out) {
  AvifDecoder d;
  return d.DecodeMemory(avif.data(), avif.size(), 0, 0, ScaleMode::Within, out, nullptr);
}

}  // namespace

TEST_F(AvifTest, MatchesAvifdecThroughTheDispatcher) {
  const Bytes avif = Encode(Gradient(67, 45), "-s 10 --min 10 --max 20");
  ASSERT_FALSE(avif.empty());
  const std::string in = codectools::Write(dir_, "g.avif", avif);
  // avifdec supplies the reference as an 8-bit PNG. It is read back with the project's own PNG
  // decoder, so both pictures have the same channel order.
  ASSERT_TRUE(codectools::Run("avifdec -d 8 " + in + " " + dir_ + "/ref.png"));
  const Bytes refPng = codectools::ReadBytes(dir_ + "/ref.png");
  ImageData ref, out;
  WuffsPngDecoder png;
  ASSERT_TRUE(png.DecodeMemory(refPng.data(), refPng.size(), 0, 0, ScaleMode::Within, ref, nullptr));
  DecodeStats st;
  ASSERT_TRUE(LoadImageFromMemory(avif.data(), avif.size(), 0, 0, ScaleMode::Within, out, &st, nullptr, L"avif"));
  EXPECT_STREQ(st.decoder, "avif");
  ASSERT_EQ(out.width, 67u);
  ASSERT_EQ(out.height, 45u);
  EXPECT_EQ(out.orientation, 1u);
  EXPECT_FALSE(out.animated);
  int worst = 0;
  // Each side uses its own stride. All four channels count, and a worst difference of 0 means that
  // the two agree byte for byte.
  for (uint32_t y = 0; y < 45; ++y)
    for (uint32_t x = 0; x < 67 * 4; ++x)
      worst = std::max(worst, std::abs(int(out.pixels[y * out.stride + x]) - int(ref.pixels[y * ref.stride + x])));
  EXPECT_EQ(worst, 0);
}

// irot counts quarter turns anticlockwise, while the orientation uses the EXIF numbers: one turn
// is 8, two are 3, three are 6. A mirror alone gives 4 or 2. With both present only the rotation
// counts, so the last case gives 8, as "--irot 1" does.
TEST_F(AvifTest, RotationAndMirrorBecomeTheOrientation) {
  struct Case {
    const char* options;
    uint32_t orientation;
  } cases[] = {{"--irot 1", 8}, {"--irot 2", 3}, {"--irot 3", 6}, {"--irot 0", 1},
               {"--imir 0", 4}, {"--imir 1", 2}, {"--irot 1 --imir 1", 8}};
  const Bytes png = Gradient(16, 8);
  for (const Case& c : cases) {
    LogCapture log;
    const Bytes avif = Encode(png, std::string("-s 10 ") + c.options);
    ASSERT_FALSE(avif.empty()) << c.options;
    ImageData out;
    ASSERT_TRUE(Decode(avif, out)) << c.options;
    EXPECT_EQ(out.orientation, c.orientation) << c.options;
    // The pixels are not turned: the width stays 16 even for quarter turns, and the viewer of the
    // picture has to apply the orientation.
    EXPECT_EQ(out.width, 16u);
    // The message, which says that only the rotation is applied, must appear for the combined case
    // and for no other.
    EXPECT_EQ(log.Has("avif irot+imir 복합 변환 — 회전만 반영 (angle=1 axis=1)"),
              std::string(c.options).find("imir") != std::string::npos &&
                  std::string(c.options).find("irot") != std::string::npos)
        << c.options;
  }
}

// A crop that starts at 0,0 only makes the picture smaller. One that starts elsewhere is ignored
// and logged, and the whole picture is shown, not a wrong part of it.
TEST_F(AvifTest, CleanApertureCropsOnlyFromTheOrigin) {
  const Bytes png = Gradient(64, 48);
  {
    LogCapture log;
    ImageData out;
    ASSERT_TRUE(Decode(Encode(png, "-s 10 -y 444 --crop 0,0,32,24"), out));
    EXPECT_EQ(out.width, 32u);
    EXPECT_EQ(out.height, 24u);
    EXPECT_TRUE(log.Has("avif clap 64x48 -> 32x24"));
  }
  {
    LogCapture log;
    ImageData out;
    ASSERT_TRUE(Decode(Encode(png, "-s 10 -y 444 --crop 16,12,32,24"), out));
    EXPECT_EQ(out.width, 64u);
    EXPECT_EQ(out.height, 48u);
    EXPECT_TRUE(log.Has("avif clap 무시 — 원점 16,12 (전체 그림)"));
  }
  {
    // A box with a zero width denominator is invalid: ignored, the whole picture shown.
    Bytes avif = Encode(png, "-s 10 -y 444 --crop 0,0,32,24");
    size_t at = 0;
    for (size_t i = 0; i + 12 < avif.size(); ++i)
      if (std::memcmp(avif.data() + i, "clap", 4) == 0) at = i + 8;
    ASSERT_NE(at, 0u);
    for (int k = 0; k < 4; ++k) avif[at + k] = 0;
    LogCapture log;
    ImageData out;
    ASSERT_TRUE(Decode(avif, out));
    EXPECT_EQ(out.width, 64u);
    EXPECT_TRUE(log.Has("avif clap 무시 — 무효"));
  }
}

TEST_F(AvifTest, PqImageIsToneMappedWithItsPlaneNowOrDeferred) {
  const Bytes png = pngfix::Rgba16Solid(24, 16, 49152, 30000, 20000, 65535);  // PQ 0.75 ~ 1000 cd/m2
  // 9/16/9 means BT.2020 primaries, the PQ transfer and the BT.2020 matrix. 10 bits and 4:4:4 keep
  // the solid colour close to the source.
  const Bytes avif = Encode(png, "-s 10 -d 10 -y 444 --cicp 9/16/9");
  ASSERT_FALSE(avif.empty());
  {
    ImageData out;
    ASSERT_TRUE(Decode(avif, out));
    EXPECT_EQ(out.hdr, nullptr);  // HDR decoding off
    // Pixels are stored as BGRA, so index 2 is red. Even without a plane, the bright PQ red must
    // stay bright in the SDR picture.
    EXPECT_GT(out.pixels[2], 200);
  }
  SetHdrDecode(true, 4.0f);
  {
    LogCapture log;
    ImageData out;
    ASSERT_TRUE(Decode(avif, out));
    ASSERT_NE(out.hdr, nullptr);
    EXPECT_EQ(out.hdrWidth, 24u);
    // A value above 1 is brighter than SDR white, so the plane holds light that the 8-bit picture
    // cannot.
    EXPECT_GT(out.hdrMaxComp, 1.02f);
    EXPECT_TRUE(log.Has("avif sdr-tonemap 24x16 tf=16 prim=9"));
    EXPECT_TRUE(log.Has("avif-cicp 24x16 tf=16 prim=9 ok=1"));
  }
  {
    HdrSplitJobOwner job;
    BeginHdrSplitJob(job, kHdrKindTransfer);
    ImageData out;
    ASSERT_TRUE(Load(avif, out));
    EXPECT_EQ(out.hdr, nullptr);
    EXPECT_STREQ(job->hookName, "avif-cicp");
    // Copied before the hook runs, to show that building the plane later leaves the SDR pixels
    // alone.
    const Bytes sdr(out.pixels.get(), out.pixels.get() + out.stride * out.height);
    ASSERT_TRUE(RunHdrSplit(job, avif.data(), avif.size(), out, nullptr));
    ASSERT_NE(out.hdr, nullptr);
    EXPECT_EQ(Bytes(out.pixels.get(), out.pixels.get() + out.stride * out.height), sdr);
  }
  {
    // A gain-map job takes no transfer hook: the plane is built at once.
    HdrSplitJobOwner job;
    BeginHdrSplitJob(job, kHdrKindGainMap);
    ImageData out;
    ASSERT_TRUE(Load(avif, out));
    EXPECT_NE(out.hdr, nullptr);
    // Kind 0 means that no hook was recorded, so nothing is left to run for this picture.
    EXPECT_EQ(job->hookKind, 0);
  }
}

TEST_F(AvifTest, WideHdrImageFallsBackToThePlainPath) {
  SetHdrDecode(true, 4.0f);
  // 20000 pixels are too wide for the high-precision path, while 8 rows keep the file small. The
  // load must still succeed, with 8-bit pixels and no plane.
  const Bytes png = pngfix::Rgba16Solid(20000, 8, 40000, 40000, 40000, 65535);
  const Bytes avif = Encode(png, "-s 10 -d 10 --cicp 9/16/9");
  ASSERT_FALSE(avif.empty());
  LogCapture log;
  ImageData out;
  ASSERT_TRUE(Decode(avif, out));
  EXPECT_EQ(out.width, 20000u);
  EXPECT_EQ(out.hdr, nullptr);
  EXPECT_TRUE(log.Has("avif tf=16 고정밀 경로 폴백 — 8bit SDR"));
}

TEST_F(AvifTest, TranslucentPixelsAreConvertedStraightThenPremultiplied) {
  SetColorManagement(1);
  // 12/13/1 marks the colours as Display P3 with the sRGB curve, so that colour management has
  // something to convert. Quantizers of 0 keep coding errors out of the comparison.
  const Bytes opaque = Encode(Solid(16, 16, 255, 20, 20, 255), "-s 10 -y 444 --min 0 --max 0 --cicp 12/13/1", "o");
  const Bytes half = Encode(Solid(16, 16, 255, 20, 20, 128), "-s 10 -y 444 --min 0 --max 0 --cicp 12/13/1", "h");
  ASSERT_FALSE(opaque.empty());
  ASSERT_FALSE(half.empty());
  ImageData o, h;
  ASSERT_TRUE(Decode(opaque, o));
  ASSERT_TRUE(Decode(half, h));
  const uint8_t a = h.pixels[3];
  ASSERT_NEAR(a, 128, 2);
  EXPECT_LT(o.pixels[1], 15);  // the colour step changed the picture
  // The opaque result scaled by alpha is the expected value: 255 at alpha 128 gives (255 * 128 +
  // 127) / 255 = 128. Premultiplying first would feed 128 into a non-linear conversion; towards
  // sRGB, red would then come out near 140.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(int(h.pixels[k]), (int(o.pixels[k]) * a + 127) / 255, 2) << k;
}

TEST_F(AvifTest, TruncatedAndForeignBytesFail) {
  const Bytes avif = Encode(Gradient(64, 48), "-s 10");
  ASSERT_FALSE(avif.empty());
  ImageData out;
  const Bytes cut(avif.begin(), avif.begin() + avif.size() / 2);
  EXPECT_FALSE(Decode(cut, out));
  const Bytes head(avif.begin(), avif.begin() + 40);
  EXPECT_FALSE(Decode(head, out));
  EXPECT_FALSE(Decode(Bytes(100, 0x5a), out));
  EXPECT_FALSE(Decode(Bytes(), out));
  // The same ImageData went through all four failures, so none of them may leave a half-filled
  // picture behind.
  EXPECT_FALSE(out.IsValid());
}

TEST_F(AvifTest, CancelledAfterTheOutputStillFails) {
  const Bytes avif = Encode(Gradient(16, 16), "-s 10");
  std::atomic<uint64_t> generation{1};
  CancelToken token;
  // Only the counter is set, to 1, and the token's other fields keep their defaults. The decoder
  // has to treat that as cancelled and return false, although the file is good.
  token.hardCounter = &generation;
  ImageData out;
  AvifDecoder d;
  EXPECT_FALSE(d.DecodeMemory(avif.data(), avif.size(), 0, 0, ScaleMode::Within, out, &token));
}

TEST_F(AvifTest, TmapReaderFindsTheGainMapOfThePrimaryAndRefusesOtherShapes) {
  const Bytes base = Encode(Solid(48, 32, 200, 200, 200, 255), "-s 10 -y 444", "base");
  const Bytes gain = Encode(Solid(24, 16, 255, 255, 255, 255), "-s 10 -y 400", "gain");
  const Bytes meta = isofix::IsoMetadata(0, 2, 0, 2, 1, 1);
  const Bytes avif = isofix::GainMapAvif(base, gain, meta);
  ASSERT_FALSE(avif.empty());
  AvifGainMapItem item;
  ASSERT_TRUE(ReadAvifTmapItem(avif.data(), avif.size(), item));
  EXPECT_EQ(item.primaryId, 1u);
  EXPECT_EQ(item.gainId, 2u);
  EXPECT_EQ(item.tmapId, 3u);
  // The metadata block has to come out byte for byte as it went in; the reader does not interpret
  // it here.
  EXPECT_EQ(item.metadata, meta);
  ImageData g;
  // gainAvif is a complete file of its own, so the ordinary decoder can open it. Its white pixels
  // and 24x16 size show that the gain item was extracted and not the grey 48x32 base.
  ASSERT_TRUE(Decode(item.gainAvif, g));  // the minimal AVIF of the gain-map item
  EXPECT_EQ(g.width, 24u);
  EXPECT_EQ(g.height, 16u);
  EXPECT_GE(g.pixels[2], 250);
  ImageData primary;
  ASSERT_TRUE(Decode(avif, primary));  // libavif still shows the base
  EXPECT_EQ(primary.width, 48u);

  isofix::TmapShape v1, swapped, noConfig, pastEnd;
  v1.version = 1;
  swapped.swapInputs = true;
  noConfig.dropAv1C = true;
  pastEnd.dataPastEnd = true;
  // Each shape changes one thing in a file that is otherwise the accepted one, so a refusal points
  // at that one thing.
  for (const isofix::TmapShape& shape : {v1, swapped, noConfig, pastEnd}) {
    const Bytes bad = isofix::GainMapAvif(base, gain, meta, shape);
    EXPECT_FALSE(ReadAvifTmapItem(bad.data(), bad.size(), item));
  }
  EXPECT_FALSE(ReadAvifTmapItem(base.data(), base.size(), item));
  for (size_t cut : {avif.size() / 2, size_t(40), size_t(0)})
    EXPECT_FALSE(ReadAvifTmapItem(avif.data(), cut, item)) << cut;
}

TEST_F(AvifTest, SdrBaseGetsItsHdrPlaneFromTheTmapGainMap) {
  const Bytes meta = isofix::IsoMetadata(0, 2, 0, 2, 1, 1);  // code 255: gain 2^2
  // The cases vary what the map can look like: one channel, three channels, and 10 bits, which are
  // handled as 16. In the last one the base is cropped to 32x24 while the map still covers the
  // full 48x32.
  struct Case {
    const char* gainOptions;
    const char* baseOptions;
    const char* line;
  } cases[] = {
      {"-s 10 -y 400", "-s 10 -y 444", "avif-gainmap base 48x32 gain 24x16 ch=1 depth=8"},
      {"-s 10 -y 444", "-s 10 -y 444", "avif-gainmap base 48x32 gain 24x16 ch=3 depth=8"},
      {"-s 10 -y 444 -d 10", "-s 10 -y 444", "avif-gainmap base 48x32 gain 24x16 ch=3 depth=16"},
      {"-s 10 -y 400", "-s 10 -y 444 --crop 0,0,32,24", "avif-gainmap clap cover 48x32 gain 24x16"},
  };
  for (const Case& c : cases) {
    const Bytes base = Encode(Solid(48, 32, 200, 200, 200, 255), c.baseOptions, "base");
    const Bytes avif = isofix::GainMapAvif(base, Encode(Solid(24, 16, 255, 255, 255, 255), c.gainOptions, "gain"), meta);
    ASSERT_FALSE(avif.empty()) << c.gainOptions;
    // The decode with HDR off gives the reference pixels. Later the SDR bytes must be the same
    // with HDR on, so the gain map may only add a plane.
    SetHdrDecode(false, 16.0f);
    ImageData plain;
    ASSERT_TRUE(Decode(avif, plain));
    EXPECT_EQ(plain.hdr, nullptr);
    // A display headroom of 16 is above the map's 2^2, so the full gain of 4 applies, and the
    // expected red is 0.5776 * 4 = 2.31.
    SetHdrDecode(true, 16.0f);
    LogCapture log;
    ImageData out;
    ASSERT_TRUE(Decode(avif, out));
    EXPECT_TRUE(log.Has(c.line)) << c.line << "\n" << log.Text();
    ASSERT_NE(out.hdr, nullptr) << c.line;
    EXPECT_EQ(out.hdrWidth, out.width);
    EXPECT_NEAR(PlaneRed(out, 5, 5), 0.5776f * 4, 0.12f) << c.line;  // grey 200 in linear light, times 4
    EXPECT_EQ(std::memcmp(out.pixels.get(), plain.pixels.get(), out.stride * out.height), 0);
  }
}

TEST_F(AvifTest, PqBaseWhoseMapLeadsDownShowsTheRenditionAndHlgNeverReadsTheMap) {
  // PQ 0.7518 is 1000 cd/m2, 4.93 times SDR white; the map's 2^-3 brings it to 0.616: sRGB 204.
  const Bytes pq = pngfix::Rgba16Solid(48, 32, 49270, 49270, 49270, 65535);
  const Bytes gain = Encode(Solid(24, 16, 255, 255, 255, 255), "-s 10 -y 400", "gain");
  const Bytes down = isofix::IsoMetadata(3, 0, 0, 3, 1, 1);
  // The same numbers as down with the first two exchanged, which turns the map's direction from
  // darker to brighter.
  const Bytes up = isofix::IsoMetadata(0, 3, 0, 3, 1, 1);
  const Bytes base = Encode(pq, "-s 10 -d 10 -y 444 --cicp 9/16/9", "pq");
  ImageData toneMapped;
  ASSERT_TRUE(Decode(base, toneMapped));
  // The rendition replaces the SDR picture whether HDR decoding is on or off; the setting decides
  // only whether there is a plane as well.
  for (bool hdr : {false, true}) {
    SetHdrDecode(hdr, 4.0f);
    LogCapture log;
    ImageData out;
    ASSERT_TRUE(Decode(isofix::GainMapAvif(base, gain, down), out));
    EXPECT_TRUE(log.Has("avif-rendition sdr-rendition 48x32 gain 24x16 ch=1 depth=8")) << log.Text();
    EXPECT_NEAR(out.pixels[2], 204, 5) << int(toneMapped.pixels[2]);
    EXPECT_EQ(out.hdr != nullptr, hdr);
  }
  {
    LogCapture log;
    ImageData out;
    ASSERT_TRUE(Decode(isofix::GainMapAvif(base, gain, up), out));
    EXPECT_TRUE(log.Has("avif-rendition skip direction"));
    // A map that leads upwards is no source for an SDR picture, so the pixels must equal those of
    // the base decoded without any map.
    EXPECT_EQ(std::memcmp(out.pixels.get(), toneMapped.pixels.get(), out.stride * out.height), 0);
  }
  // Transfer 18 is HLG. The map is the one that gave a rendition for the PQ base, so the missing
  // log lines come from the transfer and not from the map.
  const Bytes hlg = Encode(pq, "-s 10 -d 10 -y 444 --cicp 9/18/9", "hlg");
  SetHdrDecode(true, 4.0f);
  LogCapture log;
  ImageData out;
  ASSERT_TRUE(Decode(isofix::GainMapAvif(hlg, gain, down), out));
  EXPECT_FALSE(log.Has("avif-rendition"));
  EXPECT_FALSE(log.Has("avif-gainmap"));
  EXPECT_TRUE(log.Has("avif sdr-tonemap 48x32 tf=18 prim=9"));
}

TEST_F(AvifTest, ThreadedConversionMatchesOneLibavifCall) {
  // Colours that change from pixel to pixel and row to row, so that every band edge would
  // show a chroma row clamped at the edge of its view.
  Bytes rgba;
  const uint32_t W = 1100, H = 999;
  for (uint32_t y = 0; y < H; ++y)
    for (uint32_t x = 0; x < W; ++x) {
      // Unsigned multiplication wraps modulo 2^32, which scatters the bits so that neighbouring
      // pixels differ strongly and a chroma error is not smoothed away.
      const uint32_t h = (x * 2654435761u) ^ (y * 40503u);
      for (uint8_t v : {uint8_t(h >> 3), uint8_t(h >> 11), uint8_t(x + y), uint8_t(255)}) rgba.push_back(v);
    }
  const Bytes png = pngfix::Rgba8(W, H, rgba);
  for (const char* options : {"-s 10 -y 420", "-s 10 -y 420 -d 10", "-s 10 -y 422"}) {
    const Bytes avif = Encode(png, options);
    ASSERT_FALSE(avif.empty()) << options;
    avifDecoder* d = avifDecoderCreate();
    // libavif reads from this memory without copying it, so avif must outlive the decoder.
    ASSERT_EQ(avifDecoderSetIOMemory(d, avif.data(), avif.size()), AVIF_RESULT_OK);
    ASSERT_EQ(avifDecoderParse(d), AVIF_RESULT_OK);
    ASSERT_EQ(avifDecoderNextImage(d), AVIF_RESULT_OK);
    for (uint32_t depth : {8u, 16u}) {
      avifRGBImage rgb;
      avifRGBImageSetDefaults(&rgb, d->image);
      rgb.format = AVIF_RGB_FORMAT_BGRA;
      rgb.depth = depth;
      // 1100 pixels take 4400 bytes a row at 8 bits and 8800 at 16.
      rgb.rowBytes = W * 4 * (depth / 8);
      // The two buffers start with different contents, 0 and 0xA5, so a row that the banded
      // conversion never writes cannot match by chance.
      std::vector<uint8_t> one(size_t(rgb.rowBytes) * H), banded(one.size(), 0xA5);
      rgb.pixels = one.data();
      // The reference call gets its own copy of the struct, so both conversions start from the
      // same settings. The copy shares the pixel pointer, which is why rgb is pointed at banded
      // only afterwards.
      avifRGBImage copy = rgb;
      ASSERT_EQ(avifImageYUVToRGB(d->image, &copy), AVIF_RESULT_OK);
      rgb.pixels = banded.data();
      // 999 rows do not divide evenly by 7, and the odd height leaves a 4:2:0 chroma row with a
      // single luma row at the bottom.
      ASSERT_EQ(AvifYuvToRgbThreaded(d->image, rgb, 7), AVIF_RESULT_OK);
      EXPECT_TRUE(one == banded) << options << " depth " << depth;
    }
    avifDecoderDestroy(d);
  }
}
