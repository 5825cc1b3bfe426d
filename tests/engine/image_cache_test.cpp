/*
 * Checks the decoded-picture cache and its sizing helpers through direct calls on one thread, with
 * free memory faked so that budgets are exact. MeetsTarget decides whether a decoded picture is
 * large enough for a view, and CountSatisfying measures how far such pictures reach from an index.
 * Puts carry a generation number, which invalidation and removal remaps raise so that late results
 * for old indices are refused. Touch sets the anchor and the reading direction by which eviction
 * chooses what to drop.
 */
#include <gtest/gtest.h>

#include "tests/engine/engine_fixtures.h"
#include "viewer/engine/image_cache.h"
#include "viewer/engine/image_target.h"

using enginetest::Picture;
using engine::ImageCache;
using vrellcore::ImageData;

namespace {

constexpr std::uint64_t kMiB = 1048576;
std::uint64_t g_available = 0;
bool FakeAvailable(std::uint64_t* out) {
  *out = g_available;
  return true;
}

// A 1 MiB picture (512 x 512 BGRA) from a larger source.
ImageData OneMiB() { return Picture(512, 512, 4000, 4000); }

// A cache whose budget is exactly `mb` MiB: the cap decides when free memory is plenty.
void MakeBudget(ImageCache& c, std::uint32_t mb) {
  // The fake is installed before the budget is set, so the real machine's free memory has no say
  // in it.
  g_available = 64ull * 1024 * kMiB;
  c.availableMemory = &FakeAvailable;
  c.SetBudgetMB(mb);
}

}  // namespace

TEST(MeetsTarget, Table) {
  struct Case {
    std::uint32_t w, h, sw, sh, orientation;
    bool fullOnly;
    std::uint32_t bw, bh;
    bool fit, expected;
  };
  // A picture at 90 % of its source passes even when only full resolution will do. Below that, a
  // cover bucket needs both sides, while a fit bucket needs the limiting side, give or take one
  // pixel: 3000 x 6000 into 1344 x 1024 is limited by height, so 1023 passes and 1000 fails. With
  // orientation 6 the stored width of 1023 is compared as the height.
  const Case cases[] = {
      {900, 675, 1000, 750, 1, true, 0, 0, false, true},        // exactly 90 %: full resolution
      {899, 674, 1000, 750, 1, false, 0, 0, false, false},      // below, no target
      {899, 674, 1000, 750, 1, true, 512, 512, false, false},   // below, full-only
      {899, 674, 1000, 750, 1, false, 512, 512, false, true},   // covers a cover bucket
      {899, 500, 1000, 750, 1, false, 512, 512, false, false},  // one side short
      {1366, 1025, 4000, 3000, 1, false, 1344, 1024, true, true},
      {1300, 975, 4000, 3000, 1, false, 1344, 1024, true, false},
      {500, 1000, 3000, 6000, 1, false, 1344, 1024, true, false},   // taller: height limits
      {600, 1023, 3000, 6000, 1, false, 1344, 1024, true, true},    // h + 1 reaches
      {1023, 600, 6000, 3000, 6, false, 1344, 1024, true, true},    // rotated box
      {500, 500, 0, 0, 1, true, 4096, 4096, false, true},           // source unknown
  };
  for (const Case& c : cases) {
    ImageData p = Picture(c.w, c.h, c.sw, c.sh);
    p.orientation = c.orientation;
    EXPECT_EQ(engine::MeetsTarget(p, c.fullOnly, c.bw, c.bh, c.fit), c.expected) << c.w << "x" << c.h;
  }
  // A default ImageData holds no picture and fails even when no target is set.
  EXPECT_FALSE(engine::MeetsTarget(ImageData(), false, 0, 0, false));
  EXPECT_TRUE(engine::FillsFitBucket(Picture(1366, 1025, 4000, 3000), 1344, 1024));
}

TEST(CacheBudget, ShareCapFloorAndHysteresis) {
  const std::uint64_t GiB = 1024 * kMiB;
  // The 4096 MB cap does not bind in the first two lines: the share of free memory gives 1.5 GiB,
  // then the floor lifts a small share to 200 MiB. In the third the 300 MB cap decides.
  EXPECT_EQ(engine::ComputeCacheBudget(4096, 1 * GiB, 4 * GiB), 3 * GiB / 2);
  EXPECT_EQ(engine::ComputeCacheBudget(4096, 0, 100 * kMiB), 200 * kMiB);
  EXPECT_EQ(engine::ComputeCacheBudget(300, 0, 8 * GiB), 300 * kMiB);
  // A 5 % change keeps the old budget and a 15 % change replaces it, so small swings in free
  // memory cause no churn. An old value of 0 gives way even to 5 bytes.
  EXPECT_EQ(engine::ApplyBudgetHysteresis(1000 * kMiB, 1050 * kMiB), 1000 * kMiB);
  EXPECT_EQ(engine::ApplyBudgetHysteresis(1000 * kMiB, 1150 * kMiB), 1150 * kMiB);
  EXPECT_EQ(engine::ApplyBudgetHysteresis(0, 5), 5u);
}

TEST(ImageCache, RefusesStaleGenerationFrozenAndTooLarge) {
  enginetest::LogCapture log;
  ImageCache c;
  MakeBudget(c, 200);
  c.InvalidateAll();
  c.InvalidateAll();
  c.InvalidateAll();  // generation 4
  // Each refused Put breaks one rule and keeps the others, so each counter below must end at
  // exactly 1. The oversized picture is logged but adds to neither.
  EXPECT_FALSE(c.Put(1, OneMiB(), 3));
  c.frozen = true;
  EXPECT_FALSE(c.Put(1, OneMiB(), 4));
  c.frozen = false;
  EXPECT_FALSE(c.Put(1, Picture(8192, 8192, 9000, 9000), 4));  // 256 MiB > 200 MiB
  EXPECT_TRUE(c.Put(1, OneMiB(), 4));
  EXPECT_EQ(c.rejectedGeneration, 1u);
  EXPECT_EQ(c.rejectedFrozen, 1u);
  EXPECT_EQ(c.countSnapshot.load(), 1u);
  EXPECT_TRUE(log.Has("reject why=gen idx=1 gen=3 cur=4"));
  EXPECT_TRUE(log.Has("reject why=frozen idx=1"));
  EXPECT_TRUE(log.Has("skip idx=1 268435456B > budget 209715200B"));
}

TEST(ImageCache, GetCountsPeekDoesNot) {
  ImageCache c;
  MakeBudget(c, 1000);
  ImageData out;
  // This miss and the later Get hit account for both counters; the Peek between them finds the
  // entry and leaves them alone.
  EXPECT_FALSE(c.Get(3, out));
  ASSERT_TRUE(c.Put(3, OneMiB(), c.generation.load()));
  EXPECT_TRUE(c.Peek(3, out));
  EXPECT_TRUE(c.Get(3, out));
  EXPECT_EQ(out.width, 512u);
  EXPECT_EQ(c.hits, 1u);
  EXPECT_EQ(c.misses, 1u);
}

TEST(ImageCache, ForwardReadingEvictsBehindFirst) {
  ImageCache c;
  MakeBudget(c, 200);
  const std::uint64_t g = c.generation.load();
  // 200 pictures of 1 MiB at indices 0..199 fill the budget exactly; reading forward
  // through 100..103 then one more picture pushes it over.
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(c.Put(i, OneMiB(), g));
  for (int i = 100; i <= 103; ++i) c.Touch(i, +1);
  // Going over budget evicts down to seven eighths of it, 175 MiB, so at least 26 of the 201
  // entries go. By plain distance entry 199 would be among the 26 farthest from anchor 103; it
  // survives because entries behind the reader weigh more.
  ASSERT_TRUE(c.Put(200, OneMiB(), g));
  ImageData out;
  // Entry 3 (100 behind) went before entry 199 (96 ahead but not counted four times).
  EXPECT_FALSE(c.Peek(3, out));
  EXPECT_TRUE(c.Peek(199, out));
  EXPECT_TRUE(c.Peek(103, out));
  EXPECT_LE(c.totalBytes, 200 * kMiB - 200 * kMiB / 8);
}

TEST(ImageCache, SecondPassNeverEvictsTheAnchor) {
  ImageCache c;
  MakeBudget(c, 200);
  const std::uint64_t g = c.generation.load();
  const ImageData big = Picture(5120, 7680, 20000, 30000);  // 150 MiB
  ASSERT_TRUE(c.Put(5, big, g));
  ASSERT_TRUE(c.Put(6, OneMiB(), g));
  c.Touch(6, +1);
  c.Touch(5, -1);
  // The budget shrinks below the anchor's own picture: everything else goes, the anchor stays.
  c.SetBudgetMB(100);
  c.Touch(5, -1);
  EXPECT_EQ(c.budgetBytes, 100 * kMiB);
  ImageData out;
  EXPECT_TRUE(c.Peek(5, out));
  EXPECT_FALSE(c.Peek(6, out));
  EXPECT_EQ(c.entries.size(), 1u);
}

TEST(ImageCache, RemapAfterRemovalRenumbers) {
  ImageCache c;
  MakeBudget(c, 1000);
  const std::uint64_t g = c.generation.load();
  for (int i : {2, 3, 5, 8}) ASSERT_TRUE(c.Put(i, OneMiB(), g));
  c.Touch(5, +1);
  c.frozen = true;
  const std::int32_t removed[] = {3, 7};
  // A generation mismatch changes no entry but still lifts the freeze; otherwise the cache would
  // go on refusing every put.
  EXPECT_FALSE(c.RemapAfterRemoval(g + 1, removed, 2));  // armed for another generation
  EXPECT_FALSE(c.frozen);
  c.frozen = true;
  // Survivors move down by the number of removed indices below them: 2 stays, 5 becomes 4 and 8
  // becomes 6, while 3 is dropped. The anchor moves from 5 to 4 in the same way.
  ASSERT_TRUE(c.RemapAfterRemoval(g, removed, 2));
  ImageData out;
  EXPECT_TRUE(c.Peek(2, out));
  EXPECT_TRUE(c.Peek(4, out));
  EXPECT_TRUE(c.Peek(6, out));
  EXPECT_EQ(c.entries.size(), 3u);
  EXPECT_EQ(c.navAnchor, 4);
  EXPECT_EQ(c.generation.load(), g + 1);
  EXPECT_EQ(c.totalBytes, 3 * kMiB);
}

TEST(ImageCache, CountSatisfyingStopsAtGapsAndEnds) {
  ImageCache c;
  MakeBudget(c, 1000);
  const std::uint64_t g = c.generation.load();
  for (int i : {1, 2, 3, 5}) ASSERT_TRUE(c.Put(i, Picture(1000, 800, 1000, 800), g));
  // The pictures are smaller than 1024 x 1024 but are at full source size, so they satisfy the
  // target.
  engine::CacheTarget t{false, 1024, 1024, false};
  bool end = true;
  // Counting starts beside the given index. From 0 it finds 1, 2 and 3 and stops at the gap at 4.
  // end starts out true, so the call has to clear it.
  EXPECT_EQ(c.CountSatisfying(0, 1, 8, 10, &end, t), 3);
  EXPECT_FALSE(end);
  EXPECT_EQ(c.CountSatisfying(4, -1, 8, 10, &end, t), 3);
  EXPECT_FALSE(end);
  // With a list of 6, index 5 is the last one: the run leaves the list instead of meeting a gap,
  // and end becomes true.
  EXPECT_EQ(c.CountSatisfying(4, 1, 8, 6, &end, t), 1);
  EXPECT_TRUE(end);
}
