/*
 * Checks how decoded pixels are converted from an embedded profile, a CICP description or assumed
 * sRGB into the current colour target. The target is sRGB until a monitor profile is set, and a
 * change of target alters both the namespace word and the transforms served from the cache. The
 * target is shared by the process, while the colour mode, the stashed profile and the colorHandled
 * flag belong to the decoding thread. A conversion sets that flag so that the late step for
 * untagged pictures leaves the pixels alone. The last test reads profiles out of PNG bytes built
 * here.
 */
#include <gtest/gtest.h>

#include <libdeflate.h>

#include <cstring>
#include <thread>
#include <vector>

#include "core/decode/color_convert.h"
#include "core/decode/color_target.h"
#include "core/decode/decode_context.h"
#include "tests/decode/fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"

using namespace vrellcore;
using fixtures::Bytes;

namespace {

// Widens byte by byte, which is right only for ASCII paths such as the ones used here.
std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// BGRA pixels that depend only on their index, so a second call gives the same picture to compare
// with. The first two channels wrap at 256, and the third runs from 200 down to 151.
std::vector<uint8_t> Gradient(uint32_t w, uint32_t h, uint8_t alpha = 255) {
  std::vector<uint8_t> px(size_t(w) * h * 4);
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    px[i * 4 + 0] = uint8_t(i * 7);
    px[i * 4 + 1] = uint8_t(i * 13);
    px[i * 4 + 2] = uint8_t(200 - (i % 50));
    px[i * 4 + 3] = alpha;
  }
  return px;
}

// Target and thread context outlive a single test, so both are put back before each one. TearDown
// leaves out colour management, which SetUp turns on again.
class ColorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetColorManagement(1);
    // An empty path selects the built-in sRGB target.
    SetMonitorProfile(L"");
    ResetThreadColorDeferral();
    ThreadDecodeContext().colorHandled = false;
  }
  void TearDown() override {
    SetMonitorProfile(L"");
    ResetThreadColorDeferral();
  }
  // Makes a new folder on each call and keeps it in dir_. The profile must be a real file because
  // SetMonitorProfile takes a path.
  std::wstring P3File() {
    dir_ = testenv::MakeTempDir("color");
    return W(fixtures::WriteFile(dir_, "p3.icc", fixtures::DisplayP3Profile()));
  }
  std::string dir_;
};

}  // namespace

TEST_F(ColorTest, SrgbTargetNeedsNoUntaggedConversionAndItsWordIsZero) {
  // A null transform means that untagged pixels, taken as sRGB, already fit the target.
  EXPECT_EQ(UntaggedTransform(), nullptr);
  EXPECT_EQ(ColorTargetNamespace(), 0u);
  EXPECT_FALSE(UntaggedNeedsConversion());
  auto px = Gradient(8, 8);
  const auto before = px;
  EXPECT_FALSE(ConvertUntaggedToTarget(px.data(), 8, 8, 0));
  EXPECT_EQ(px, before);
}

TEST_F(ColorTest, ColorManagementOffGivesItsWordSilentlyAndChangesRaiseTheGeneration) {
  // The generation goes on counting through the whole process, so the test compares with this
  // starting value and not with a fixed number.
  const uint64_t g0 = targetGeneration.load();
  LogCapture log;
  SetColorManagement(0);
  EXPECT_EQ(targetGeneration.load(), g0 + 1);
  EXPECT_EQ(ColorTargetNamespace(), kWordColorOff);
  SetColorManagement(0);  // unchanged: nothing
  EXPECT_EQ(targetGeneration.load(), g0 + 1);
  SetColorManagement(1);
  // Off and on again are two real changes and give two lines; the repeated off in between adds
  // none.
  EXPECT_EQ(log.Count("[convert] color-target cm="), 2u);
  EXPECT_FALSE(log.Has("color-target ns=c0ff0ff000000001"));
}

TEST_F(ColorTest, MonitorProfileBecomesTheTargetAndItsKeyTheWord) {
  const std::wstring path = P3File();
  const Bytes bytes = fixtures::DisplayP3Profile();
  LogCapture log;
  const uint64_t g0 = targetGeneration.load();
  ASSERT_TRUE(SetMonitorProfile(path.c_str()));
  EXPECT_EQ(targetGeneration.load(), g0 + 1);
  EXPECT_NE(UntaggedTransform(), nullptr);
  EXPECT_TRUE(UntaggedNeedsConversion());
  // The word is derived from the profile's bytes and not from its path or the generation, so
  // loading the same file again keeps it.
  EXPECT_EQ(ColorTargetNamespace(), MonitorProfileKey(bytes.data(), bytes.size()));
  ASSERT_TRUE(SetMonitorProfile(path.c_str()));  // the same file again: new generation, same word
  EXPECT_EQ(ColorTargetNamespace(), MonitorProfileKey(bytes.data(), bytes.size()));
  auto px = Gradient(16, 16);
  const auto before = px;
  EXPECT_TRUE(ConvertUntaggedToTarget(px.data(), 16, 16, 0));
  EXPECT_NE(px, before);
  EXPECT_TRUE(log.Has("[convert] monitor-profile set ("));
  EXPECT_TRUE(log.Has("[convert] untagged-srgb 16x16 "));
  EXPECT_TRUE(log.Has("[convert] color-target ns="));
}

TEST_F(ColorTest, UnusableMonitorProfilesFallBackToSrgb) {
  dir_ = testenv::MakeTempDir("badmon");
  const std::string junk = fixtures::WriteFile(dir_, "junk.icc", Bytes(300, 0x55));
  const std::string empty = fixtures::WriteFile(dir_, "empty.icc", {});
  LogCapture log;
  EXPECT_FALSE(SetMonitorProfile(W(junk).c_str()));
  EXPECT_FALSE(SetMonitorProfile(W(empty).c_str()));
  EXPECT_FALSE(SetMonitorProfile(W(dir_ + "/missing.icc").c_str()));
  EXPECT_FALSE(SetMonitorProfile(nullptr));
  EXPECT_EQ(ColorTargetNamespace(), 0u);
  // Junk, an empty file, a missing file and a null path each log one fallback line. The null path
  // is shown as (none).
  EXPECT_EQ(log.Count("monitor-profile srgb-fallback"), 4u);
  EXPECT_TRUE(log.Has("monitor-profile srgb-fallback ((none))"));
}

TEST_F(ColorTest, MonitorProfileSizeLimit) {
  dir_ = testenv::MakeTempDir("bigmon");
  Bytes p = fixtures::DisplayP3Profile();
  // Padding after the profile: Little CMS reads the header's size and ignores the rest.
  Bytes atLimit = p;
  // 0x3FFFFFF is one byte under 64 MiB and is accepted; 0x4000000 is 64 MiB and is refused. Both
  // files begin with the same good profile, so the size alone decides.
  atLimit.resize(0x3FFFFFF, 0);
  Bytes over = p;
  over.resize(0x4000000, 0);
  EXPECT_TRUE(SetMonitorProfile(W(fixtures::WriteFile(dir_, "a.icc", atLimit)).c_str()));
  EXPECT_FALSE(SetMonitorProfile(W(fixtures::WriteFile(dir_, "b.icc", over)).c_str()));
}

TEST_F(ColorTest, PlatformMonitorProfileComesFromTheEnvironmentFirst) {
  const std::wstring path = P3File();
  const std::string os(path.begin(), path.end());
  setenv("PELLAVO_MONITOR_ICC", os.c_str(), 1);
  EXPECT_TRUE(InstallPlatformMonitorProfile());
  // The variable has to go before the second call, or it would be used again and the fallback to
  // sRGB would not be reached.
  unsetenv("PELLAVO_MONITOR_ICC");
  EXPECT_NE(ColorTargetNamespace(), 0u);
  unsetenv("DISPLAY");  // no X display: sRGB
  EXPECT_FALSE(InstallPlatformMonitorProfile());
  EXPECT_EQ(ColorTargetNamespace(), 0u);
}

TEST_F(ColorTest, EmbeddedProfileConvertsWithOneCachedTransform) {
  const Bytes p3 = fixtures::DisplayP3Profile();
  // The cache finds a transform by this hash of the profile bytes, so the caller must pass a key
  // that belongs to the bytes.
  const uint64_t key = Fnv1a64(p3.data(), p3.size());
  cmsHTRANSFORM t1 = IccTransform(true, key, p3.data(), p3.size(), nullptr);
  cmsHTRANSFORM t2 = IccTransform(true, key, p3.data(), p3.size(), nullptr);
  ASSERT_NE(t1, nullptr);
  // The same handle twice shows that the second call was served from the cache.
  EXPECT_EQ(t1, t2);
  auto px = Gradient(32, 32);
  const auto before = px;
  LogCapture log;
  EXPECT_TRUE(ApplyIccProfile(px.data(), 32, 32, 0, p3.data(), p3.size(), false));
  EXPECT_NE(px, before);
  // Tells the late step that these pixels are done; without it they would be converted a second
  // time as if untagged.
  EXPECT_TRUE(ThreadDecodeContext().colorHandled);
  char want[64];
  std::snprintf(want, sizeof want, "(key=%016llx)", static_cast<unsigned long long>(key));
  EXPECT_TRUE(log.Has(want));
}

TEST_F(ColorTest, IdentityProfileIsCachedAsNullAndLeavesPixelsAlone) {
  const Bytes srgb = fixtures::SrgbProfile();
  // Starts as true so that the check below proves the call wrote false. The flag is what tells a
  // null result for an identity profile from a null result for one that can't be used.
  bool unusable = true;
  EXPECT_EQ(IccTransform(true, Fnv1a64(srgb.data(), srgb.size()), srgb.data(), srgb.size(), &unusable), nullptr);
  EXPECT_FALSE(unusable);
  auto px = Gradient(8, 8);
  const auto before = px;
  LogCapture log;
  EXPECT_FALSE(ApplyIccProfile(px.data(), 8, 8, 0, srgb.data(), srgb.size(), false));
  EXPECT_EQ(px, before);
  EXPECT_FALSE(log.Has("[convert]"));
}

TEST_F(ColorTest, ShortAndRejectedProfilesAreUnusableAndCachedSo) {
  const Bytes p3 = fixtures::DisplayP3Profile();
  // An ICC header alone takes 128 bytes, so 127 can't hold a profile.
  const Bytes shortProfile(p3.begin(), p3.begin() + 127);
  Bytes garbage(400, 0x42);
  auto px = Gradient(8, 8);
  {
    LogCapture log;
    ThreadDecodeContext().colorHandled = false;
    EXPECT_FALSE(ApplyIccProfile(px.data(), 8, 8, 0, shortProfile.data(), shortProfile.size(), true));
    EXPECT_FALSE(ThreadDecodeContext().colorHandled);  // deferred: the late step may still convert
    char want[96];
    std::snprintf(want, sizeof want, "icc unusable 127B (key=%016llx) -> untagged",
                  static_cast<unsigned long long>(Fnv1a64(shortProfile.data(), 127)));
    // With no profile at all there is nothing to hash, and the log shows size 0 and key 0.
    EXPECT_FALSE(ApplyIccProfile(px.data(), 8, 8, 0, nullptr, 0, false));
    EXPECT_TRUE(log.Has(want));
    EXPECT_TRUE(log.Has("icc unusable 0B (key=0000000000000000) -> untagged"));
  }
  bool unusable = false;
  const uint64_t key = Fnv1a64(garbage.data(), garbage.size());
  EXPECT_EQ(IccTransform(true, key, garbage.data(), garbage.size(), &unusable), nullptr);
  EXPECT_TRUE(unusable);
  // The entry is never retried: asking again with other bytes under the same key keeps it.
  EXPECT_EQ(IccTransform(true, key, p3.data(), p3.size(), &unusable), nullptr);
  EXPECT_TRUE(unusable);
  const Bytes gray = fixtures::GrayProfile();
  EXPECT_EQ(IccTransform(true, Fnv1a64(gray.data(), gray.size()), gray.data(), gray.size(), &unusable), nullptr);
  EXPECT_TRUE(unusable);  // a grey profile cannot feed a BGRA transform
}

TEST_F(ColorTest, TargetCacheIsDroppedWhenTheTargetChanges) {
  const Bytes p3 = fixtures::DisplayP3Profile();
  const uint64_t key = Fnv1a64(p3.data(), p3.size());
  // The first argument selects the cache: true for transforms into the current target, false for
  // those into sRGB. Only the first kind depends on the monitor profile.
  cmsHTRANSFORM toSrgb = IccTransform(true, key, p3.data(), p3.size(), nullptr);
  ASSERT_NE(toSrgb, nullptr);
  const std::wstring path = P3File();
  ASSERT_TRUE(SetMonitorProfile(path.c_str()));
  // P3 into a P3 target is an identity now; the old transform must not be served.
  EXPECT_EQ(IccTransform(true, key, p3.data(), p3.size(), nullptr), nullptr);
  EXPECT_NE(IccTransform(false, key, p3.data(), p3.size(), nullptr), nullptr);  // the sRGB cache stays
}

TEST_F(ColorTest, StashAndArtifactModes) {
  const Bytes p3 = fixtures::DisplayP3Profile(), srgb = fixtures::SrgbProfile();
  DecodeThreadContext& ctx = ThreadDecodeContext();
  auto px = Gradient(8, 8);
  const auto before = px;
  // In this mode the profile is kept in the thread context for later and the pixels stay as they
  // are, hence the false result.
  ctx.colorMode = StashIcc;
  EXPECT_FALSE(ApplyIccProfile(px.data(), 8, 8, 0, p3.data(), p3.size(), false));
  EXPECT_EQ(ctx.stashedIcc, p3);
  EXPECT_EQ(px, before);
  // Emptied by hand so that the check after the sRGB profile proves that an identity profile is
  // not stashed.
  ctx.stashedIcc.clear();
  EXPECT_FALSE(ApplyIccProfile(px.data(), 8, 8, 0, srgb.data(), srgb.size(), false));
  EXPECT_TRUE(ctx.stashedIcc.empty());
  ctx.colorMode = SrgbArtifact;
  // This mode converts at once, unlike the stash mode above, so the same P3 profile now changes
  // the pixels.
  EXPECT_TRUE(ApplyIccProfile(px.data(), 8, 8, 0, p3.data(), p3.size(), false));
  EXPECT_NE(px, before);
  EXPECT_FALSE(ConvertUntaggedToTarget(px.data(), 8, 8, 0));
  ResetThreadColorDeferral();
  EXPECT_EQ(ctx.colorMode, ToTarget);
}

TEST_F(ColorTest, CicpDescriptions) {
  // a has to come through two refused descriptions unchanged, while b takes the P3 conversion.
  auto a = Gradient(8, 8), b = Gradient(8, 8);
  const auto before = a;
  CicpInfo srgbLike{1, 13, 0, true};
  EXPECT_FALSE(ApplyCicp(a.data(), 8, 8, 0, srgbLike));  // like untagged: no conversion into sRGB
  EXPECT_EQ(a, before);
  CicpInfo pq{2, 16, 0, true};
  EXPECT_FALSE(ApplyCicp(a.data(), 8, 8, 0, pq));
  EXPECT_EQ(a, before);
  CicpInfo p3{12, 13, 0, true};
  EXPECT_TRUE(ApplyCicp(b.data(), 8, 8, 0, p3));
  EXPECT_NE(b, before);
  // The same P3 as an ICC profile gives the same pixels within rounding.
  auto c = Gradient(8, 8);
  const Bytes prof = fixtures::DisplayP3Profile();
  ASSERT_TRUE(ApplyIccProfile(c.data(), 8, 8, 0, prof.data(), prof.size(), false));
  // c began as the same gradient as b, so the two routes can be compared byte by byte. They build
  // their transforms from different descriptions of P3, and a difference of up to 2 is allowed.
  for (size_t i = 0; i < c.size(); ++i) EXPECT_NEAR(int(c[i]), int(b[i]), 2) << i;
  CicpInfo unknown{5, 13, 0, true};
  EXPECT_FALSE(ApplyCicp(b.data(), 8, 8, 0, unknown));
}

TEST_F(ColorTest, PremultipliedConversionKeepsAlphaAndTransparentPixelsBlack) {
  ASSERT_TRUE(SetMonitorProfile(P3File().c_str()));
  cmsHTRANSFORM t = UntaggedTransform();
  ASSERT_NE(t, nullptr);
  // Three pixels: transparent black, transparent with colour left in it, and one at alpha 128. The
  // second is the telling one, since its 10, 20, 30 must become 0.
  uint8_t row[12] = {0, 0, 0, 0, 10, 20, 30, 0, 50, 60, 100, 128};
  TransformRowPremultiplied(t, row, 3);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(row[i], 0) << i;  // alpha 0 comes out 0,0,0,0
  EXPECT_EQ(row[11], 128);
  // A premultiplied channel can't exceed its alpha, so the converted colour must stay at 128 or
  // less.
  for (int c = 8; c < 11; ++c) EXPECT_LE(row[c], 128);  // still premultiplied
  uint8_t opaque[4] = {10, 200, 30, 255}, straight[4] = {10, 200, 30, 255};
  TransformRowPremultiplied(t, opaque, 1);
  cmsDoTransform(t, straight, straight, 1);
  // At alpha 255 premultiplied and straight colour are the same, so the result must match a plain
  // Little CMS call exactly.
  EXPECT_EQ(0, std::memcmp(opaque, straight, 4));
  // A row of one repeated pixel, translucent or opaque, converts as each pixel alone.
  for (const uint8_t alpha : {uint8_t(128), uint8_t(255)}) {
    // The third channel is 64 or 127, and no channel is above its alpha, so both pixels are valid
    // premultiplied colours.
    const uint8_t px[4] = {40, 90, uint8_t(alpha / 2), alpha};
    std::vector<uint8_t> same(37 * 4), single(px, px + 4);
    for (size_t i = 0; i < same.size(); ++i) same[i] = px[i % 4];
    TransformRowPremultiplied(t, same.data(), 37);
    TransformRowPremultiplied(t, single.data(), 1);
    for (size_t i = 0; i < same.size(); ++i) ASSERT_EQ(same[i], single[i % 4]) << int(alpha) << " " << i;
    EXPECT_NE(single, std::vector<uint8_t>(px, px + 4)) << int(alpha);  // the conversion did change it
  }
}

TEST_F(ColorTest, PremultipliedProfileConversionNeverFallsBackToUntagged) {
  const Bytes p3 = fixtures::DisplayP3Profile();
  auto px = Gradient(8, 8, 128);
  const auto before = px;
  LogCapture log;
  EXPECT_TRUE(ApplyIccProfilePremultiplied(px.data(), 8, 8, 0, p3.data(), p3.size()));
  EXPECT_NE(px, before);
  for (size_t i = 0; i < px.size(); i += 4) EXPECT_EQ(px[i + 3], 128);
  ThreadDecodeContext().colorHandled = false;
  auto junk = Gradient(8, 8, 128);
  // Only the first 100 bytes of the profile are passed, less than its header. The pixels must stay
  // as they were, not be converted as untagged sRGB.
  EXPECT_FALSE(ApplyIccProfilePremultiplied(junk.data(), 8, 8, 0, p3.data(), 100));
  EXPECT_FALSE(ThreadDecodeContext().colorHandled);  // left to the late step
  EXPECT_EQ(junk, Gradient(8, 8, 128));
  EXPECT_TRUE(log.Has("[convert] icc-premul 8x8 "));
  EXPECT_TRUE(log.Has("icc unusable 100B"));
}

TEST_F(ColorTest, LateStepConvertsOnlyUnhandledStillImages) {
  ASSERT_TRUE(SetMonitorProfile(P3File().c_str()));
  DecodeThreadContext& ctx = ThreadDecodeContext();
  auto make = [](bool animated) {
    ImageData img;
    auto px = Gradient(8, 8);
    img.pixels = AllocatePixels(px.size());
    std::memcpy(img.pixels.get(), px.data(), px.size());
    img.width = img.height = 8;
    img.stride = 32;
    img.animated = animated;
    return img;
  };
  LogCapture log;
  ImageData still = make(false), anim = make(true), handled = make(false);
  ctx.colorHandled = false;
  // The converting call may also return 0.0 when it is quick, so the proof that it converted is
  // the pixel comparison below, over 8 * 8 * 4 = 256 bytes.
  EXPECT_GE(ApplyLateSrgb(still, "wuffs"), 0.0);
  EXPECT_TRUE(ctx.colorHandled);
  EXPECT_NE(0, std::memcmp(still.pixels.get(), Gradient(8, 8).data(), 256));
  // Cleared again, or the animated picture would be passed over as already handled and its own
  // rule would go untested.
  ctx.colorHandled = false;
  EXPECT_EQ(ApplyLateSrgb(anim, nullptr), 0.0);
  // Skipping an animation also sets the flag, and the next call relies on that: handled is left
  // alone because of it.
  EXPECT_TRUE(ctx.colorHandled);
  EXPECT_EQ(0, std::memcmp(anim.pixels.get(), Gradient(8, 8).data(), 256));
  EXPECT_EQ(ApplyLateSrgb(handled, "x"), 0.0);  // already handled
  EXPECT_EQ(0, std::memcmp(handled.pixels.get(), Gradient(8, 8).data(), 256));
  EXPECT_TRUE(log.Has("[convert] late-srgb wuffs 8x8 "));
  // The decoder name was null here and is logged as a question mark.
  EXPECT_TRUE(log.Has("[convert] late-srgb skip animated ? 8x8"));
}

TEST(ConversionThreads, LargeImagesSplitButNeverIntoMoreBandsThanRows) {
  // 999 * 1001 is 999,999 pixels, one short of the million at which the work is split.
  EXPECT_EQ(ConversionThreadCount(999, 1001), 1u);
  // hardware_concurrency may return 0 when the count is unknown, so the expected number is held
  // between 1 and 16.
  const unsigned hw = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
  EXPECT_EQ(ConversionThreadCount(1000, 1000), hw);
  // A million pixels again, but in two rows: a band is at least one row, so two threads are the
  // most.
  EXPECT_EQ(ConversionThreadCount(500000, 2), std::min(hw, 2u));
}

TEST_F(ColorTest, ThreadedConversionMatchesTheSingleThreadedResult) {
  ASSERT_TRUE(SetMonitorProfile(P3File().c_str()));
  cmsHTRANSFORM t = UntaggedTransform();
  ASSERT_NE(t, nullptr);
  // 1,003,000 pixels are enough to be split. No thread count from 2 to 16 divides 1003 rows
  // evenly, so with more than one thread the bands differ in size, and a row left out or done
  // twice would show.
  auto big = Gradient(1000, 1003), ref = big;
  TransformRows(t, big.data(), 1000, 1003, 4000);
  // The reference is converted row by row on this thread; 4000 is the stride of 1000 packed
  // pixels.
  for (uint32_t r = 0; r < 1003; ++r) cmsDoTransform(t, ref.data() + r * 4000, ref.data() + r * 4000, 1000);
  EXPECT_EQ(big, ref);
}

TEST_F(ColorTest, ClearingTransformsStartsAgainFromSrgb) {
  ASSERT_TRUE(SetMonitorProfile(P3File().c_str()));
  ASSERT_NE(UntaggedTransform(), nullptr);
  // Drops the monitor target along with the cached transforms. The conversion at the end shows
  // that new ones can still be built afterwards.
  ClearColorTransforms();
  EXPECT_EQ(UntaggedTransform(), nullptr);  // built-in sRGB target again
  const Bytes p3 = fixtures::DisplayP3Profile();
  auto px = Gradient(4, 4);
  EXPECT_TRUE(ApplyIccProfile(px.data(), 4, 4, 0, p3.data(), p3.size(), false));
}

TEST_F(ColorTest, ConcurrentBuildersEndWithOneTransform) {
  const Bytes p3 = fixtures::DisplayP3Profile();
  Bytes variant = p3;
  // Earlier tests may have cached the plain profile. The extra byte gives a new key, so the
  // threads really meet an empty entry, and Little CMS ignores it.
  variant.push_back(0);  // a distinct key, same profile
  const uint64_t key = Fnv1a64(variant.data(), variant.size());
  std::vector<cmsHTRANSFORM> got(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] { got[i] = IccTransform(true, key, variant.data(), variant.size(), nullptr); });
  // Each thread writes its own slot of got, so no lock is needed, but the slots may be read only
  // after every thread is joined.
  for (auto& th : threads) th.join();
  for (cmsHTRANSFORM t : got) EXPECT_EQ(t, got[0]);
  EXPECT_NE(got[0], nullptr);
}

namespace {
// Builds just enough of a PNG to find the iCCP chunk in. IHDR and IDAT hold filler and the
// checksums are zero, so it is no picture to decode, and the extraction can't depend on checksums.
Bytes PngWithIccp(const std::string& name, const Bytes& profile, bool afterIdat) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(6);
  // The buffer is first made as large as the compressed data could ever be, then cut to the size
  // really written.
  Bytes z(libdeflate_zlib_compress_bound(c, profile.size()));
  z.resize(libdeflate_zlib_compress(c, profile.data(), profile.size(), z.data(), z.size()));
  libdeflate_free_compressor(c);
  auto chunk = [](const char* type, const Bytes& data) {
    Bytes r;
    for (int s = 24; s >= 0; s -= 8) r.push_back(uint8_t(data.size() >> s));
    r.insert(r.end(), type, type + 4);
    r.insert(r.end(), data.begin(), data.end());
    r.insert(r.end(), {0, 0, 0, 0});
    return r;
  };
  Bytes d(name.begin(), name.end());
  // The first zero ends the profile name, the second is the compression method, and the zlib
  // stream follows.
  d.push_back(0);
  d.push_back(0);
  d.insert(d.end(), z.begin(), z.end());
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  const Bytes ihdr = chunk("IHDR", Bytes(13, 1)), iccp = chunk("iCCP", d), idat = chunk("IDAT", Bytes(4, 0));
  png.insert(png.end(), ihdr.begin(), ihdr.end());
  if (afterIdat) png.insert(png.end(), idat.begin(), idat.end());
  png.insert(png.end(), iccp.begin(), iccp.end());
  if (!afterIdat) png.insert(png.end(), idat.begin(), idat.end());
  return png;
}
}  // namespace

TEST(ExtractPngIccProfile, InflatesTheProfileAndRefusesMalformedChunks) {
  const Bytes p3 = fixtures::DisplayP3Profile();
  std::vector<uint8_t> icc;
  Bytes ok = PngWithIccp("P3", p3, false);
  ASSERT_TRUE(ExtractPngIccProfile(ok.data(), ok.size(), icc));
  EXPECT_EQ(icc, p3);
  Bytes big(300000, 7);  // needs the output buffer to grow past 64 KiB
  Bytes grown = PngWithIccp("x", big, false);
  ASSERT_TRUE(ExtractPngIccProfile(grown.data(), grown.size(), icc));
  EXPECT_EQ(icc.size(), big.size());
  // The same good profile, but placed after IDAT, where PNG does not allow iCCP, so it must not be
  // taken.
  Bytes late = PngWithIccp("P3", p3, true);
  EXPECT_FALSE(ExtractPngIccProfile(late.data(), late.size(), icc));
  // PNG allows names of 1 to 79 bytes; 80 is one too many.
  Bytes longName = PngWithIccp(std::string(80, 'n'), p3, false);
  EXPECT_FALSE(ExtractPngIccProfile(longName.data(), longName.size(), icc));
  // 5 MiB of zeros compress to a small chunk, so the refusal depends on the inflated size and not
  // on the size of the file.
  Bytes huge(5 * 1024 * 1024, 0);
  Bytes tooBig = PngWithIccp("x", huge, false);
  EXPECT_FALSE(ExtractPngIccProfile(tooBig.data(), tooBig.size(), icc));
  // The signature and IHDR take 33 bytes, the chunk's length and type 8, and the name with its two
  // zeros 4. That leaves 15 bytes of a longer zlib stream, so the declared length runs past the
  // end.
  Bytes cut(ok.begin(), ok.begin() + 60);
  EXPECT_FALSE(ExtractPngIccProfile(cut.data(), cut.size(), icc));
  // icc held 300,000 bytes after the last success, so finding it empty shows that a refusal clears
  // the output.
  EXPECT_TRUE(icc.empty());
}
