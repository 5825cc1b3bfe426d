/*
 * Feeds pictures built in memory to LoadImageFromMemory, through the Load helper, and checks which
 * decoder DecodeStats names, the size and orientation of the result, and the log lines. When a
 * route fails, the bytes usually go on to a fallback reported as wic; a JPEG whose own data is
 * broken and a cancelled decode are the exceptions tested here. Settings and the thread's decode
 * context are shared state, so the fixture sets the former before a test. A LogCapture has to
 * exist before the Load whose lines it checks.
 */
#include "core/decode/dispatch.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/decode/color_target.h"
#include "core/decode/decode_context.h"
#include "tests/decode/fixtures.h"
#include "tests/decode/libjpeg_fixtures.h"
#include "tests/support/log_capture.h"

using namespace vrellcore;
using fixtures::Bytes;

namespace {

bool Load(const Bytes& b, uint32_t bw, uint32_t bh, ScaleMode m, ImageData& out, DecodeStats* st = nullptr,
          const CancelToken* t = nullptr, const wchar_t* ext = nullptr) {
  return LoadImageFromMemory(b.data(), b.size(), bw, bh, m, out, st, t, ext);
}

// A PNG with a signature, IHDR and IEND but no picture data, and zeros where the IHDR checksum
// goes: enough to choose a route by its size, not to decode. Numbers are big-endian, so 20000 is
// written 00 00 4E 20.
Bytes PngHeader(uint32_t w, uint32_t h) {
  Bytes p = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (uint32_t v : {w, h})
    for (int s = 24; s >= 0; s -= 8) p.push_back(uint8_t(v >> s));
  p.insert(p.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});  // depth, colour type, ... CRC
  p.insert(p.end(), {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0, 0, 0, 0});
  return p;
}

class DispatchTest : public ::testing::Test {
 protected:
  // These settings outlive a test: PngRouteChoices, for one, ends with decoder choice 2 in force.
  void SetUp() override {
    SetMonitorProfile(L"");
    SetColorManagement(1);
    SetPngDecoderChoice(0);
    SetHdrDecode(false, 1.0f);
  }
};

}  // namespace

TEST_F(DispatchTest, JpegTakesItsRouteWithOrientationStatsAndLogLines) {
  const Bytes j = fixtures::InsertSegment(fixtures::MakeJpeg(320, 240), 0xE1, fixtures::ExifPayload(true, 3));
  LogCapture log;
  ImageData out;
  DecodeStats st;
  st.readMs = 42;
  ASSERT_TRUE(Load(j, 0, 0, ScaleMode::Cover, out, &st));
  EXPECT_EQ(out.width, 320u);
  EXPECT_EQ(out.orientation, 3u);
  EXPECT_STREQ(st.decoder, "turbojpeg");
  EXPECT_EQ(st.readMs, 42);  // left as it was
  EXPECT_GE(st.decodeMs, 0);
  EXPECT_TRUE(log.Has("[exif] orient=3 parse "));
  EXPECT_TRUE(log.Has("[decode] turbojpeg mem "));
  EXPECT_TRUE(log.Has("-> 320x240 (orig 320x240) "));
  EXPECT_TRUE(log.Has("ok=1"));
}

TEST_F(DispatchTest, FitSwapsTheBoxForRotatedJpegs) {
  const Bytes plain = fixtures::MakeJpeg(800, 1600, 40);
  const Bytes rotated = fixtures::InsertSegment(plain, 0xE1, fixtures::ExifPayload(false, 6));
  ImageData a, b;
  ASSERT_TRUE(Load(rotated, 1000, 500, ScaleMode::Fit, a));
  EXPECT_EQ(a.width, 500u);  // decoded for 500 x 1000: 5/8
  EXPECT_EQ(a.height, 1000u);
  EXPECT_EQ(a.orientation, 6u);
  // For the unrotated file 500 / 1600 is 0.3125. 2/8 would give a height of 400, below the box, so
  // the next eighth up, 3/8, gives 300 x 600.
  ASSERT_TRUE(Load(plain, 1000, 500, ScaleMode::Fit, b));
  EXPECT_EQ(b.width, 300u);  // 3/8 when the box is taken as given
}

TEST_F(DispatchTest, FailuresFallBackAndSayWicWithOkZero) {
  const Bytes cases[] = {
      {0xFF, 0xD8, 0xFF},             // fewer than 8 bytes
      {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0},
  };
  for (const Bytes& b : cases) {
    LogCapture log;
    ImageData out;
    DecodeStats st;
    EXPECT_FALSE(Load(b, 0, 0, ScaleMode::Cover, out, &st));
    EXPECT_STREQ(st.decoder, "wic");
    EXPECT_TRUE(log.Has("[decode] wic mem 0KB -> ")) << log.Text();
    EXPECT_TRUE(log.Has("ok=0"));
  }
  ImageData out;
  EXPECT_FALSE(LoadImageFromMemory(nullptr, 0, 0, 0, ScaleMode::Cover, out, nullptr, nullptr, nullptr));
}

namespace {

// The offset of the first segment with the marker (after its FF), or 0.
size_t FindSegment(const Bytes& j, uint8_t marker) {
  // Starts after the two bytes of SOI and steps over a segment by 2 marker bytes plus its length,
  // which counts its own two bytes: a length of 16 moves on 18. Since the first possible result is
  // 3, 0 can stand for not found.
  for (size_t i = 2; i + 4 <= j.size();) {
    if (j[i] != 0xFF) return 0;
    if (j[i + 1] == marker) return i + 1;
    i += 2 + ((size_t(j[i + 2]) << 8) | j[i + 3]);
  }
  return 0;
}

}  // namespace

TEST_F(DispatchTest, AJpegWhoseOwnDataFailsIsDecodedOnce) {
  // Sampling factors with a TurboJPEG name (4:2:0) and without one (2x2/2x1/1x2).
  for (const Bytes& good : {fixtures::MakeJpeg(64, 48), fixtures::MakeSampledJpeg(64, 48, {{{2, 2}, {2, 1}, {1, 2}}})}) {
    const size_t sof = FindSegment(good, 0xC0), sos = FindSegment(good, 0xDA);
    ASSERT_NE(sof, 0u);
    ASSERT_NE(sos, 0u);
    {
      // The intact file decodes first, so the failures below come from the edits alone.
      LogCapture log;
      ImageData out;
      DecodeStats st;
      ASSERT_TRUE(Load(good, 0, 0, ScaleMode::Cover, out, &st));
      EXPECT_STREQ(st.decoder, "turbojpeg");
      EXPECT_EQ(out.width, 64u);
      EXPECT_TRUE(log.Has("ok=1")) << log.Text();
    }
    Bytes noTable = good;  // every component names a quantisation table that is not there
    // Counted from the SOF marker byte, the component count is at 8 and the three-byte component
    // entries (id, sampling, table) start at 9. With three components, the bytes at 11, 14 and 17
    // become 3.
    for (int c = 0; c < noTable[sof + 8]; ++c) noTable[sof + 9 + c * 3 + 2] = 3;
    Bytes badScan = good;  // the scan names a component the frame does not have
    badScan[sos + 4] = 0x77;
    // Keeps the bytes up to 11 after the marker, so the header breaks off after the first of its
    // components.
    const Bytes cutHeader(good.begin(), good.begin() + static_cast<long>(sof + 12));
    struct Case {
      const char* what;
      const Bytes* bytes;
    };
    for (const Case& c :
         {Case{"undefined table", &noTable}, Case{"bad scan", &badScan}, Case{"cut header", &cutHeader}}) {
      SCOPED_TRACE(c.what);
      LogCapture log;
      ImageData out;
      DecodeStats st;
      EXPECT_FALSE(Load(*c.bytes, 0, 0, ScaleMode::Cover, out, &st));
      // The JPEG decoder's failure is the answer: the imaging component never sees the bytes.
      EXPECT_STREQ(st.decoder, "turbojpeg");
      EXPECT_TRUE(log.Has("[decode] turbojpeg mem ")) << log.Text();
      EXPECT_TRUE(log.Has("ok=0"));
      EXPECT_FALSE(log.Has("[decode] wic ")) << log.Text();
    }
  }
  // What the JPEG decoder does not handle still goes to the imaging component.
  const Bytes cmyk = fixtures::MakeCmykJpeg(32, 32);
  ImageData out;
  DecodeStats st;
  EXPECT_TRUE(Load(cmyk, 0, 0, ScaleMode::Cover, out, &st));
  EXPECT_STREQ(st.decoder, "wic");
}

TEST_F(DispatchTest, CancelledDecodeIsSilentAndSkipsTheFallback) {
  const Bytes j = fixtures::MakeJpeg(64, 64);
  // The token pairs a counter that holds 1 with the number 0; the mismatch makes it count as
  // cancelled before the decode starts.
  std::atomic<uint64_t> list{1};
  CancelToken t{nullptr, 0, &list, 0, nullptr};
  LogCapture log;
  ImageData out;
  DecodeStats st;
  EXPECT_FALSE(Load(j, 0, 0, ScaleMode::Cover, out, &st, &t));
  EXPECT_EQ(st.decoder, nullptr);
  EXPECT_FALSE(log.Has("[decode]"));
}

TEST_F(DispatchTest, PngRouteChoices) {
  {
    LogCapture log;
    ImageData out;
    const Bytes wide = PngHeader(20000, 100);
    EXPECT_FALSE(Load(wide, 800, 600, ScaleMode::Cover, out));
    EXPECT_TRUE(log.Has("png wic-route 20000x100 target 800x600 (>16384 축)"));
  }
  {
    LogCapture log;
    ImageData out;
    EXPECT_FALSE(Load(PngHeader(20000, 100), 0, 0, ScaleMode::Cover, out));
    EXPECT_FALSE(log.Has("wic-route"));
  }
  {
    SetPngDecoderChoice(2);
    LogCapture log;
    ImageData out;
    DecodeStats st;
    EXPECT_FALSE(Load(PngHeader(20000, 100), 800, 600, ScaleMode::Cover, out, &st));
    EXPECT_FALSE(log.Has("wic-route"));  // the route fails before looking at the header
    EXPECT_STREQ(st.decoder, "wic");
  }
}

TEST_F(DispatchTest, ThreadJobPointersAreRestoredAndTheJobEmptiedBeforeTheFallback) {
  SetHdrDecode(true, 1.0f);
  HdrSplitJobOwner job;
  BeginHdrSplitJob(job, kHdrKindGainMap);
  DecodeThreadContext& ctx = ThreadDecodeContext();
  ASSERT_EQ(ctx.registeredHdrJob, job.get());
  // InstallHdrHook takes no job argument, so the pending pointer is set around the call to tell it
  // where the hook goes. It is cleared again so that Load starts with a registered job and none
  // pending.
  ctx.pendingHdrJob = job.get();
  ASSERT_TRUE(InstallHdrHook(kHdrKindGainMap, "test-hook",
                             [](const uint8_t*, uint64_t, ImageData&, const CancelToken*) { return false; }));
  ctx.pendingHdrJob = nullptr;

  ImageData out;
  ASSERT_TRUE(Load(fixtures::MakeJpeg(32, 32), 0, 0, ScaleMode::Cover, out));
  EXPECT_EQ(job->hookKind, kHdrKindGainMap);  // a decoded picture keeps the request's hook
  EXPECT_EQ(ctx.registeredHdrJob, job.get());
  EXPECT_EQ(ctx.pendingHdrJob, nullptr);

  const Bytes junk(64, 0x11);
  EXPECT_FALSE(Load(junk, 0, 0, ScaleMode::Cover, out));
  EXPECT_EQ(job->hookKind, 0);  // emptied before the fallback
  EXPECT_FALSE(job->hook);
  EXPECT_EQ(ctx.registeredHdrJob, job.get());
  // The context holds a plain pointer to the job, so destroying the owner has to clear it, or
  // later decodes on this thread would follow a dangling one.
  job.reset();
  EXPECT_EQ(ctx.registeredHdrJob, nullptr);
  SetHdrDecode(false, 1.0f);
}

TEST_F(DispatchTest, EmbeddedProfileConvertsAndMarksTheDecodeHandled) {
  const Bytes base = fixtures::MakeJpeg(64, 64);
  // Both files hold the same picture and differ in the added profile segment alone, so the
  // difference in pixels comes from the colour conversion.
  const Bytes p3 = fixtures::InsertSegment(base, 0xE2, fixtures::IccChunks(fixtures::DisplayP3Profile(), 1)[0]);
  ImageData a, b;
  ASSERT_TRUE(Load(base, 0, 0, ScaleMode::Cover, a));
  LogCapture log;
  DecodeStats st;
  ASSERT_TRUE(Load(p3, 0, 0, ScaleMode::Cover, b, &st));
  EXPECT_NE(0, std::memcmp(a.pixels.get(), b.pixels.get(), 64 * 64 * 4));
  EXPECT_TRUE(log.Has("[convert] icc 64x64 "));
  EXPECT_TRUE(log.Has("[convert] turbojpeg 64x64 "));
  EXPECT_GT(st.convertMs, 0);
  EXPECT_FALSE(log.Has("late-srgb"));
}
