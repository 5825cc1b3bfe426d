/*
 * Checks the sizing and parsing helpers against tables, then drives whole engines through their
 * public calls. The target tests set the client fields by hand, because UpdateTargetSize reads
 * them and leaves the packed result in targetBucket. Where log lines are counted, the capture is
 * created before the engine.
 */
#include <gtest/gtest.h>

#include "tests/engine/engine_fixtures.h"

using engine::Engine;

// Cover takes the nearest power of two and a midpoint goes down: 768 lies halfway between 512 and
// 1024 and gives 512, while 1537 is just past 1536 and gives 2048. Fit rounds up to a multiple of
// 64, so 1537 gives 1600. Nonzero sides stay within 256 to 16384.
TEST(DecodeTarget, CoverAndFitBucketTables) {
  struct Case {
    std::uint32_t side, cover, fit;
  };
  const Case cases[] = {
      {1000, 1024, 1024}, {700, 512, 704},     {768, 512, 768},   {200, 256, 256},   {100, 256, 256},
      {30000, 16384, 16384}, {20000, 16384, 16384}, {1, 256, 256}, {1536, 1024, 1536}, {1537, 2048, 1600},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(engine::CoverBucketSide(c.side), c.cover) << c.side;
    EXPECT_EQ(engine::FitBucketSide(c.side), c.fit) << c.side;
  }
  EXPECT_EQ(engine::CoverBucketSide(0), 0u);
}

TEST(DecodeTarget, PackedBucketAndUnchangedSizeDoesNothing) {
  enginetest::LogCapture log;
  Engine e(nullptr, nullptr);
  e.clientWidth = 1000;
  e.clientHeight = 700;
  e.UpdateTargetSize(true, "size");
  const std::uint64_t b = e.targetBucket.load();
  EXPECT_EQ(engine::BucketWidth(b), 1024u);
  EXPECT_EQ(engine::BucketHeight(b), 512u);
  EXPECT_FALSE(engine::BucketFit(b));
  e.UpdateTargetSize(true, "size");  // same bucket: not even a log line
  e.decodeFit = true;
  e.UpdateTargetSize(false, nullptr);
  const std::uint64_t f = e.targetBucket.load();
  EXPECT_EQ(f, engine::PackTargetBucket(1024, 704, true));
  EXPECT_EQ(engine::BucketHeight(f), 704u);
  EXPECT_TRUE(engine::BucketFit(f));
  EXPECT_EQ(log.Count("target-size "), 2u);
  EXPECT_TRUE(log.Has("target-size client=1000x700 bucket=1024x512 rule=cover renav=0 (size, no-shown)"));
  EXPECT_TRUE(log.Has("bucket=1024x704 rule=fit renav=0 (, no-shown)"));
}

// While one side is still 0 the cover rule applies although decodeFit is set: the flag comes out
// false and the height stays 0.
TEST(DecodeTarget, FitNeedsBothClientSides) {
  Engine e(nullptr, nullptr);
  e.decodeFit = true;
  e.clientWidth = 1000;
  e.clientHeight = 0;
  e.UpdateTargetSize(false, "size");
  EXPECT_EQ(e.targetBucket.load(), engine::PackTargetBucket(1024, 0, false));
}

// Both bounds are inclusive and trailing text fails the whole value. The zero-padded 7 is refused
// although 7 is in range, so length matters too.
TEST(EnvValues, BoundedDecimalParsing) {
  struct Case {
    const char* value;
    unsigned long long lo, hi;
    bool ok;
    unsigned long long expected;
  };
  const Case cases[] = {
      {"100", 100, 60000, true, 100},     {"60000", 100, 60000, true, 60000}, {"99", 100, 60000, false, 0},
      {"60001", 100, 60000, false, 0},    {"7", 0, 7, true, 7},              {"8", 0, 7, false, 0},
      {"3x", 0, 7, false, 0},             {"", 0, 7, false, 0},              {"0000000000000007", 0, 7, false, 0},
      {"5000", 1, 5000, true, 5000},      {"5001", 1, 5000, false, 0},       {nullptr, 0, 7, false, 0},
  };
  for (const Case& c : cases) {
    unsigned long long v = 0;
    EXPECT_EQ(engine::ParseBoundedEnv(c.value, c.lo, c.hi, &v), c.ok) << (c.value ? c.value : "(null)");
    if (c.ok) {
      EXPECT_EQ(v, c.expected);
    }
  }
}

TEST(EnvValues, OnlyTheExactWordCoverForcesCover) {
  EXPECT_TRUE(engine::DecodeTargetValueForcesCover("cover"));
  // The cast keeps the list's element type deducible: a bare nullptr would not deduce as const
  // char*.
  for (const char* v : {"Cover", "cover ", "", "fit", static_cast<const char*>(nullptr)})
    EXPECT_FALSE(engine::DecodeTargetValueForcesCover(v)) << (v ? v : "(null)");
}

TEST(EngineLifecycle, ConfigurationAndRepeatedCalls) {
  enginetest::LogCapture log;
  Engine e(nullptr, nullptr);
  e.Shutdown();  // never started: nothing
  e.SetImageCacheBudgetMB(100);
  EXPECT_EQ(e.ImageCacheBudgetMB(), 200u);
  e.SetImageCacheBudgetMB(20000);
  EXPECT_EQ(e.ImageCacheBudgetMB(), 16384u);
  // An out-of-range worker count reads back as 0, whereas the cache budget above is clamped to its
  // nearest limit.
  e.SetPreloadWorkers(9);
  EXPECT_EQ(e.PreloadWorkerSetting(), 0u);
  e.SetPreloadWorkers(3);
  EXPECT_EQ(e.PreloadWorkerSetting(), 3u);
  filelist::FileList list;
  e.Start(&list);
  e.Start(&list);
  EXPECT_TRUE(e.Started());
  // The list is declared after the engine and so destroyed before it; this call joins the threads
  // while the list still exists.
  e.Shutdown();
  e.Shutdown();
  EXPECT_FALSE(e.Started());
  EXPECT_EQ(log.Count("engine start ("), 1u);
  EXPECT_EQ(log.Count("engine shutdown (threads joined)"), 1u);
  EXPECT_EQ(log.Count("engine arc source registered as process default"), 1u);
}

TEST(EngineLifecycle, SecondEngineLeavesTheFirstAsDefault) {
  enginetest::LogCapture log;
  filelist::FileList list;
  auto first = std::make_unique<Engine>(nullptr, nullptr);
  first->Start(&list);
  {
    Engine second(nullptr, nullptr);
    second.Start(&list);
  }
  // Destroying the first engine last takes the count from 1 to 0, which is when the default is
  // cleared.
  first.reset();
  EXPECT_TRUE(log.Has("engine arc source registered as process default (engines=2)"));
  EXPECT_TRUE(log.Has("engine arc source unregistered (default kept-other, engines left=1)"));
  EXPECT_TRUE(log.Has("engine arc source unregistered (default cleared, engines left=0)"));
}
