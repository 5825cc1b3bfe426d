/*
 * Exercises the zoom upgrade, which replaces a shown JPEG with a larger decode, from the size and
 * content checks through the plan and the pending job to the lane that decodes and publishes. A
 * sharpen job carries a pixel box to cover and a full job carries none; both are bound to the
 * epoch, which a navigation moves on. Tests that call MarkStarted run no threads and read or take
 * the job themselves. Tests that call Start use the real threads and wait for events through the
 * probe. Many outcomes show up only as log lines, so the exact log text is part of what is
 * checked.
 */
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <chrono>
#include <thread>

#include "tests/engine/engine_fixtures.h"
#include "tests/support/engine_test_access.h"
#include "tests/support/test_env.h"

using enginetest::CountKind;
using enginetest::LogCapture;
using enginetest::UiProbe;
using engine::Engine;
using engine::EngineEventKind;

namespace {

class ZoomUpgrade : public ::testing::Test {
 protected:
  // The 1500 x 900 client gives a 1024 x 1024 zoom box, which the plan test relies on.
  ZoomUpgrade() : engine(&UiProbe::Wake, &probe) {
    dir = testenv::MakeTempDir("zoomup");
    SetClient(1500, 900);
  }
  ~ZoomUpgrade() override {
    // Puts the flag back to what really happened before Shutdown: a test that only marked the
    // engine as started has no threads behind it. Tests that call Shutdown themselves get a second
    // call here.
    engine::EngineTestAccess::MarkStarted(engine, started);
    engine.Shutdown();
  }
  void SetClient(std::uint32_t w, std::uint32_t h) {
    engine.clientWidth = w;
    engine.clientHeight = h;
    engine.decodeFit = true;
    // The target is derived from the three fields above, so a test that changes one of them later
    // has to call this again.
    engine.UpdateTargetSize(false, "size");
  }
  // Started without threads: requests stay pending for the test to read.
  void MarkStarted() {
    engine::EngineTestAccess::MarkStarted(engine, true);
    // Start would have been given the list; without it the test sets the pointer itself.
    engine.list = &list;
  }

  std::string dir;
  filelist::FileList list;
  UiProbe probe;
  // Declared after list and probe because it holds pointers to both: members are destroyed in
  // reverse order, so the engine goes first.
  Engine engine;
  // Set by a test right after it calls engine.Start; the destructor reads it.
  bool started = false;
};

// Makes a JPEG with four colour components, which turbojpeg decompresses only into CMYK pixels.
// That gives the tests a file that really is a JPEG and is still refused for sharpening.
enginetest::Bytes CmykJpeg(int w, int h) {
  // Four bytes a pixel without row padding, which matches the pitch of 0 below; 16 x 16 needs 1024
  // bytes. The cast comes first so that the product is not computed in int.
  std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4, 90);
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // With out null and size 0 turbojpeg allocates the buffer itself, so it has to be released with
  // tjFree, after the copy is made.
  tjCompress2(tj, px.data(), w, 0, h, TJPF_CMYK, &out, &size, TJSAMP_444, 90, 0);
  enginetest::Bytes b(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  return b;
}

}  // namespace

// The midpoint between 1024 and 2048 is 1536, so 1536 stays at 1024 and 1537 goes up to 2048.
// Small sides stop at 256: 100 would be nearest to 128, and 0 has no nearest power at all.
TEST(ZoomBox, SidesRoundToTheNearestPowerOfTwoWithTiesToTheSmaller) {
  const std::uint32_t cases[][2] = {{1500, 1024}, {900, 1024}, {1536, 1024}, {1537, 2048}, {20000, 16384},
                                    {100, 256},   {0, 256},    {3000, 2048}, {512, 512}};
  for (const auto& c : cases) EXPECT_EQ(engine::ZoomBoxSide(c[0]), c[1]) << c[0];
}

// A null result means the source is accepted; otherwise the result is the reason that ends up in
// the drop line of the log.
TEST(ZoomBox, SharpenSourcesTheTurboJpegPathCannotDecodeAreRefused) {
  engine::ZoomUpgradeJob sharpen;
  sharpen.sharpen = true;
  const enginetest::Bytes png = enginetest::MakePng(16, 16);
  const enginetest::Bytes jpeg = enginetest::MakeJpeg(16, 16);
  const enginetest::Bytes cmyk = CmykJpeg(16, 16);
  EXPECT_STREQ(engine::CheckSharpenSource(sharpen, png.data(), png.size()), "not-jpeg-content");
  // The buffer holds a whole JPEG, but the length says two bytes, too few to be recognised as one.
  EXPECT_STREQ(engine::CheckSharpenSource(sharpen, jpeg.data(), 2), "not-jpeg-content");
  EXPECT_STREQ(engine::CheckSharpenSource(sharpen, nullptr, 0), "not-jpeg-content");
  EXPECT_STREQ(engine::CheckSharpenSource(sharpen, cmyk.data(), cmyk.size()), "not-turbojpeg");
  EXPECT_EQ(engine::CheckSharpenSource(sharpen, jpeg.data(), jpeg.size()), nullptr);
  // A default job is a full one, and the content check lets even a PNG through for it.
  engine::ZoomUpgradeJob full;
  EXPECT_EQ(engine::CheckSharpenSource(full, png.data(), png.size()), nullptr);
}

TEST_F(ZoomUpgrade, CheckGivesThePlanOrItsRefusal) {
  MarkStarted();
  engine::ZoomUpgradePlan plan;
  const vrellcore::ImageData shown = enginetest::Picture(1000, 667, 6000, 4000);
  // The fallback matters because a null char pointer must not be streamed into the message.
  ASSERT_TRUE(engine.CheckZoomUpgrade(L"/d/a.jpg", shown, plan)) << (plan.why ? plan.why : "");
  EXPECT_EQ(plan.boxWidth, 1024u);
  EXPECT_EQ(plan.boxHeight, 1024u);
  // 1/2, the smallest factor with a SIMD IDCT that covers 1024 x 1024 (3/8 would).
  EXPECT_EQ(plan.decodeWidth, 3000u);
  EXPECT_EQ(plan.decodeHeight, 2000u);
  struct Case {
    const wchar_t* path;
    vrellcore::ImageData shown;
    const char* why;
  };
  // Each row fails for one reason. 5400 of 6000 is 90 % and already counts as full, as does a
  // picture with no original size; one missing side is a separate refusal. At 2800 wide the
  // half-size decode would give 3000, a gain of about 7 %, which is not enough.
  const Case cases[] = {
      {L"/d/a.png", shown, "not-jpeg"},
      {L"/d/a.jpg", enginetest::Picture(5400, 3600, 6000, 4000), "full"},
      {L"/d/a.jpg", enginetest::Picture(1000, 667, 0, 0), "full"},
      {L"/d/a.jpg", enginetest::Picture(1000, 667, 6000, 0), "no-orig"},
      {L"/d/a.jpg", enginetest::Picture(2800, 1867, 6000, 4000), "cover-not-larger"},
  };
  // The same plan is used throughout, so each refusal has to overwrite the reason left by the one
  // before.
  for (const Case& c : cases) {
    EXPECT_FALSE(engine.CheckZoomUpgrade(c.path, c.shown, plan));
    EXPECT_STREQ(plan.why, c.why);
  }
  engine.jpegFullDecode = 1;
  EXPECT_FALSE(engine.CheckZoomUpgrade(L"/d/a.jpg", shown, plan));
  EXPECT_STREQ(plan.why, "full-mode");
  // Back to the accepted state first, so that only the decode rule can cause the next refusal.
  engine.jpegFullDecode = 0;
  engine.decodeFit = false;
  engine.UpdateTargetSize(false, "rule");
  EXPECT_FALSE(engine.CheckZoomUpgrade(L"/d/a.jpg", shown, plan));
  EXPECT_STREQ(plan.why, "rule");
}

// A repeated sharpen request returns true because the job it asks for is already pending, and
// another box re-arms that job. Once a full job is pending a sharpen request returns false, since
// the full picture will replace it anyway.
TEST_F(ZoomUpgrade, OnePendingJobAndAFullRequestReplacesASharpenOne) {
  MarkStarted();
  LogCapture log;
  EXPECT_TRUE(engine.RequestZoomUpgradeSharpen(3, 1024, 1024));
  EXPECT_TRUE(engine.RequestZoomUpgradeSharpen(3, 1024, 1024));
  EXPECT_TRUE(engine.RequestZoomUpgradeSharpen(3, 2048, 1024));
  engine.RequestZoomUpgradeFull(3);
  engine.RequestZoomUpgradeFull(3);
  EXPECT_FALSE(engine.RequestZoomUpgradeSharpen(3, 2048, 1024));
  const std::string& t = log.Text();
  EXPECT_NE(t.find("request idx=3 epoch=0 (preload worker lane) kind=sharpen box=1024x1024\n"), std::string::npos) << t;
  EXPECT_NE(t.find("sharpen dup idx=3 box=1024x1024 (same sharpen job pending)"), std::string::npos);
  EXPECT_NE(t.find("kind=sharpen box=2048x1024 (pending job re-armed)"), std::string::npos);
  EXPECT_NE(t.find("sharpen pending idx=3 replaced by full request idx=3"), std::string::npos);
  // The newline right after the bracket keeps this from matching the sharpen lines, which go on
  // with the kind. Two full requests leave one line.
  EXPECT_EQ(log.Count("request idx=3 epoch=0 (preload worker lane)\n"), 1u);
  EXPECT_NE(t.find("sharpen dup idx=3 (full job pending)"), std::string::npos);
}

// Both kinds are tried, and the sharpen request also shows that the lane accepts work again after
// a reset.
TEST_F(ZoomUpgrade, APreloadResetDropsThePendingJob) {
  MarkStarted();
  engine.RequestZoomUpgradeFull(3);
  ASSERT_FALSE(engine::EngineTestAccess::ZoomLaneIdle(engine));
  engine.ResetPreloadState();
  EXPECT_TRUE(engine::EngineTestAccess::ZoomLaneIdle(engine));
  ASSERT_TRUE(engine.RequestZoomUpgradeSharpen(3, 1024, 1024));
  engine.ResetPreloadState();
  EXPECT_TRUE(engine::EngineTestAccess::ZoomLaneIdle(engine));
}

// A request counts as a duplicate only within its own epoch. Otherwise a job left from before a
// navigation, later discarded as stale, would use up the new request and the full picture would
// not come.
TEST_F(ZoomUpgrade, AFullJobOfAnOlderEpochDoesNotSwallowANewFullRequest) {
  MarkStarted();
  LogCapture log;
  engine::NavRequest taken;
  engine::ZoomUpgradeJob job;
  // Pending at epoch 0, asked again after navigating back to the same item.
  engine.RequestZoomUpgradeFull(3);
  engine.RequestZoomUpgradeFull(3);
  engine.Navigate(3, 1);
  engine.TakePendingRequest(taken);
  engine.RequestZoomUpgradeFull(3);
  // Running at epoch 1, asked again, then again after the next navigation.
  ASSERT_TRUE(engine::EngineTestAccess::TakeZoomJob(engine, job));
  // The job taken is the one asked for after the navigation, not the one pending since epoch 0.
  EXPECT_EQ(job.epoch, 1u);
  // Taking a full job records its index as the one running, which the duplicate check has to
  // consider besides the pending job.
  EXPECT_EQ(engine.fullUpgradeIndex.load(), 3);
  engine.RequestZoomUpgradeFull(3);
  engine.Navigate(3, 1);
  engine.TakePendingRequest(taken);
  engine.RequestZoomUpgradeFull(3);
  ASSERT_TRUE(engine::EngineTestAccess::TakeZoomJob(engine, job));
  EXPECT_EQ(job.epoch, 2u);
  // Five requests in three epochs give three lines: the repeats at epochs 0 and 1 add none.
  for (const char* line : {"request idx=3 epoch=0 (preload worker lane)\n", "request idx=3 epoch=1 (preload worker lane)\n",
                           "request idx=3 epoch=2 (preload worker lane)\n"})
    EXPECT_EQ(log.Count(line), 1u) << line << log.Text();
}

TEST_F(ZoomUpgrade, TheLaneDecodesSharpenThenFullAndPublishesEach) {
  const std::string big = enginetest::WriteFile(dir, "big.jpg", enginetest::MakeJpeg(6000, 4000, 60));
  enginetest::FillList(list, {big});
  SetClient(1000, 700);
  // Created before Start so that the lines of the engine's threads are captured from the
  // beginning.
  LogCapture log;
  engine.Start(&list);
  started = true;
  engine.Navigate(0, 1);
  // The window asks for a sharper picture of the one it shows, so the request waits for the
  // navigation's last stage: asked after the first stage, the sharper picture could be taken over
  // by the navigation's own answer before the test reads it.
  ASSERT_TRUE(probe.WaitFor(engine, [](const auto& ev) {
    for (const engine::EngineEvent& e : ev)
      if (e.kind == static_cast<std::uint8_t>(EngineEventKind::ImageReady) && e.argument == 0) return true;
    return false;
  }));
  ASSERT_TRUE(engine.RequestZoomUpgradeSharpen(0, 1024, 1024));
  // The probe keeps earlier events, so the waits count up: one, then two, then three upgrades.
  ASSERT_TRUE(probe.WaitFor(engine, [](const auto& ev) { return CountKind(ev, EngineEventKind::ZoomUpgraded) >= 1; }));
  engine::ReadyImage ready;
  ASSERT_TRUE(engine.TakeReadyImage(ready));
  // 1 marks a sharpen result and 0 a full one. Half of 6000 x 4000 is the decode that covers the
  // box.
  EXPECT_EQ(ready.zoomUpgradeKind, 1u);
  EXPECT_EQ(ready.image.width, 3000u);
  EXPECT_EQ(ready.image.height, 2000u);
  EXPECT_EQ(ready.path, enginetest::Wide(big));
  engine.RequestZoomUpgradeFull(0);
  ASSERT_TRUE(probe.WaitFor(engine, [](const auto& ev) { return CountKind(ev, EngineEventKind::ZoomUpgraded) >= 2; }));
  ASSERT_TRUE(engine.TakeReadyImage(ready));
  EXPECT_EQ(ready.zoomUpgradeKind, 0u);
  EXPECT_EQ(ready.image.width, 6000u);
  // The full picture is cached: a second full request is answered from the cache.
  engine.RequestZoomUpgradeFull(0);
  ASSERT_TRUE(probe.WaitFor(engine, [](const auto& ev) { return CountKind(ev, EngineEventKind::ZoomUpgraded) >= 3; }));
  // Stops the threads before the log and the running index are read; -1 means that no full job is
  // running.
  engine.Shutdown();
  EXPECT_TRUE(log.Has("decoded idx=0 3000x2000 ")) << log.Text();
  EXPECT_TRUE(log.Has("[turbojpeg] — publish kind=sharpen"));
  EXPECT_TRUE(log.Has("reuse-full idx=0 6000x4000 (cache hit — decode 0ms)"));
  EXPECT_EQ(engine.fullUpgradeIndex.load(), -1);
}

// The name passes as a JPEG, so only the check on the file's bytes can stop the job.
TEST_F(ZoomUpgrade, ASharpenJobOnAPngNamedJpgIsDroppedBeforeDecoding) {
  const std::string fake = enginetest::WriteFile(dir, "fake.jpg", enginetest::MakePng(800, 600));
  enginetest::FillList(list, {fake});
  LogCapture log;
  engine.Start(&list);
  started = true;
  ASSERT_TRUE(engine.RequestZoomUpgradeSharpen(0, 1024, 1024));
  // A dropped job publishes no event to wait for, so the test polls the lane, for at most 4000 x 5
  // ms, about 20 seconds.
  for (int i = 0; i < 4000 && !engine::EngineTestAccess::ZoomLaneIdle(engine); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  engine.Shutdown();
  EXPECT_TRUE(log.Has("sharpen drop idx=0 why=not-jpeg-content decoded=0x0 [-] box=1024x1024 cache=0x0")) << log.Text();
  EXPECT_FALSE(log.Has(" mem "));  // no decode ran
  EXPECT_EQ(CountKind(probe.events, EngineEventKind::ZoomUpgraded), 0);
}

// Runs each job directly on the test's thread, so every row has a fixed cache, pending job and
// epoch. The file gone.jpg is never written, so a picture for it can come only from the cache.
TEST_F(ZoomUpgrade, TheLaneDropsDiscardsAndServesFromTheCacheByItsRules) {
  const std::string photo = enginetest::WriteFile(dir, "photo.jpg", enginetest::MakeJpeg(1600, 1200));
  const std::string cmyk = enginetest::WriteFile(dir, "cmyk.jpg", CmykJpeg(1600, 1200));
  const std::string gone = dir + "/gone.jpg";
  MarkStarted();
  engine.Navigate(0, 1);  // epoch 1; no decode thread runs
  engine::NavRequest taken;
  engine.TakePendingRequest(taken);
  auto job = [&](bool sharpen, std::uint64_t epoch) {
    engine::ZoomUpgradeJob j;
    j.index = 0;
    j.epoch = epoch;
    j.openGeneration = engine.openGeneration.load();
    j.sharpen = sharpen;
    j.boxWidth = sharpen ? 1024 : 0;
    j.boxHeight = sharpen ? 1024 : 0;
    return j;
  };
  // This is 1 after the navigation above, so now - 1 is a valid older epoch; from 0 the unsigned
  // value would wrap.
  const std::uint64_t now = engine.epoch.load();
  struct Case {
    const char* name;
    std::string file;
    bool sharpen;
    std::uint64_t epoch;
    const char* cachedSize;  // "WxH" put into the cache first, or null
    bool fullPending;
    const char* line;
    bool published;
  };
  // A full job accepts a cached 5700 x 3800 for 6000 x 4000, which is 95 %; a sharpen job needs
  // only a picture that covers its box. With an old epoch the cached picture is found but not
  // published.
  const Case cases[] = {
      {"cmyk", cmyk, true, now, nullptr, false, "sharpen drop idx=0 why=not-turbojpeg decoded=0x0 [-] box=1024x1024", false},
      {"full coming", photo, true, now, nullptr, true, "sharpen drop idx=0 why=full-coming decoded=", false},
      {"navigated", photo, false, now - 1, nullptr, false, "discard idx=0 ", false},
      {"cached 95 %", gone, false, now, "5700x3800", false, "decoded idx=0 5700x3800 ", true},
      {"cached, navigated", gone, false, now - 1, "5700x3800", false, "cache-only idx=0 5700x3800 ", false},
      {"covers the box", gone, true, now, "1536x1024", false, "decoded idx=0 1536x1024 ", true},
  };
  for (const Case& c : cases) {
    enginetest::FillList(list, {c.file});
    // Every row uses index 0, so a picture left by the previous row would otherwise answer for
    // this one.
    engine.cache.InvalidateAll();
    if (c.cachedSize) {
      unsigned w = 0, h = 0;
      std::sscanf(c.cachedSize, "%ux%u", &w, &h);
      ASSERT_TRUE(engine.cache.Put(0, enginetest::Picture(w, h, 6000, 4000), engine.cache.generation.load()));
    }
    if (c.fullPending) engine.RequestZoomUpgradeFull(0);
    probe.events.clear();
    // Starts after the setup, so the line logged by the pending full request is not in it.
    LogCapture log;
    engine.RunZoomUpgradeJob(job(c.sharpen, c.epoch));
    probe.Drain(engine);
    EXPECT_TRUE(log.Has(c.line)) << c.name << "\n" << log.Text();
    EXPECT_EQ(CountKind(probe.events, EngineEventKind::ZoomUpgraded), c.published ? 1 : 0) << c.name;
    vrellcore::ImageData cached;
    if (!c.cachedSize) {
      EXPECT_FALSE(engine.cache.Peek(0, cached)) << c.name;  // nothing kept
    }
    // Removes the full request of the "full coming" row, which would otherwise still be pending in
    // the rows after it.
    engine::EngineTestAccess::ClearZoomJobs(engine);
  }
}
