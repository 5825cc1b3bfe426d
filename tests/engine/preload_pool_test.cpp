#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/engine/engine_fixtures.h"
#include "tests/support/test_env.h"
#include "viewer/engine/preload_read_gate.h"
#include "viewer/engine/preload_state.h"

using enginetest::LogCapture;
using enginetest::UiProbe;
using engine::Engine;
using engine::EngineEventKind;
using engine::PreloadState;

namespace {

constexpr double kMiB = 1048576.0;

PreloadState::PickInputs Inputs(std::uint64_t budget = 0, double avg = 8 * kMiB) {
  PreloadState::PickInputs in;
  in.budgetBytes = budget;
  in.avgImageBytes = avg;
  return in;
}

std::vector<std::int32_t> PickAll(PreloadState& s, const PreloadState::PickInputs& in, double now, int limit = 64) {
  std::vector<std::int32_t> out;
  std::int32_t i = -1;
  while (static_cast<int>(out.size()) < limit && s.Pick(in, now, i)) out.push_back(i);
  return out;
}

template <typename Pred>
bool WaitUntil(Pred pred) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace

TEST(PreloadFrontier, SpeedFollowsTheNavigationRateWithinItsBounds) {
  EXPECT_NEAR(PreloadState::NextSpeed(4.0, 100), 5.8, 1e-9);
  EXPECT_EQ(PreloadState::NextSpeed(30.0, 2000), 4.0);
  EXPECT_EQ(PreloadState::NextSpeed(60.0, 1.0), 60.0);
  EXPECT_EQ(PreloadState::NextSpeed(1.0, 1999), 1.0);
  PreloadState s;
  s.Update(5, +1, 100, 1000);
  EXPECT_EQ(s.Update(6, +1, 100, 1100).speed, 5.8 - 0.0 + 0.0);
  EXPECT_EQ(s.Update(7, +1, 100, 3100).speed, 4.0);
}

TEST(PreloadFrontier, CapacityIsFiveEighthsOfTheBudgetInAverageImages) {
  const std::uint64_t gib4 = 4ull << 30;
  EXPECT_EQ(PreloadState::Capacity(gib4, 50 * kMiB), 51);
  EXPECT_EQ(PreloadState::Capacity(gib4, 600 * kMiB), 4);
  EXPECT_EQ(PreloadState::Capacity(0, 50 * kMiB), 512);
  EXPECT_EQ(PreloadState::Capacity(gib4, 1000), 512);  // the average counts as at least 1 MiB
}

TEST(PreloadFrontier, ForwardIsPreferredAndBackwardStaysShallowRightAfterANavigation) {
  PreloadState s;
  s.Update(50, +1, 1000, 10000);
  // Speed 4: forward depth 8; within 500 ms backward depth 2; forward wins while F <= 4B.
  EXPECT_EQ(PickAll(s, Inputs(), 10100), (std::vector<std::int32_t>{51, 52, 53, 54, 49, 55, 56, 57, 58, 48}));
  // Later the backward side goes as deep as the forward one.
  PreloadState t;
  t.Update(50, +1, 1000, 10000);
  const auto late = PickAll(t, Inputs(), 11000);
  EXPECT_EQ(late.size(), 16u);
  EXPECT_EQ(late.back(), 42);
}

// Held until the first picture is on the screen: nothing to preload, a waiting worker
// sleeps on; the release wakes it with the frontier's first index.
TEST(PreloadFrontier, AHeldFrontierYieldsNothingUntilReleased) {
  PreloadState s;
  s.SetHeld(true);
  s.Update(50, +1, 1000, 10000);
  EXPECT_TRUE(PickAll(s, Inputs(), 10100).empty());
  std::atomic<std::int32_t> picked{-1};
  std::thread worker([&] {
    std::int32_t i = -1;
    if (s.WaitForIndex([] { return Inputs(); }, [] { return 10100.0; }, i)) picked.store(i);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(picked.load(), -1);
  EXPECT_TRUE(s.Held());
  s.SetHeld(false);
  EXPECT_FALSE(s.Held());
  EXPECT_TRUE(WaitUntil([&] { return picked.load() == 51; }));
  s.SetStopping(true);
  worker.join();
}

TEST(PreloadFrontier, ReversingMovesTheForwardPointerNextToTheAnchor) {
  PreloadState s;
  s.Update(10, +1, 100, 1000);
  std::int32_t i = -1;
  ASSERT_TRUE(s.Pick(Inputs(), 1001, i));
  ASSERT_TRUE(s.Pick(Inputs(), 1001, i));
  EXPECT_EQ(s.Read().forwardNext, 13);
  // The same direction keeps the work done ahead.
  s.Update(11, +1, 100, 1200);
  EXPECT_EQ(s.Read().forwardNext, 13);
  const PreloadState::Frontier back = s.Update(11, -1, 100, 1300);
  EXPECT_EQ(back.direction, -1);
  EXPECT_EQ(back.forwardNext, 10);
  EXPECT_EQ(back.backwardNext, 12);
}

TEST(PreloadFrontier, GivenUpIndicesAreSkippedUntilTheReset) {
  PreloadState s;
  s.Update(0, +1, 10, 1000);
  s.MarkDone(1);
  s.MarkDone(2);
  EXPECT_EQ(PickAll(s, Inputs(), 2000), (std::vector<std::int32_t>{3, 4, 5, 6, 7, 8}));
  s.Reset();
  EXPECT_FALSE(s.Read().seeded);
  EXPECT_EQ(s.DoneCount(), 0u);
  std::int32_t i = -1;
  EXPECT_FALSE(s.Pick(Inputs(), 3000, i));  // unseeded: nothing
  s.Update(0, +1, 10, 4000);
  ASSERT_TRUE(s.Pick(Inputs(), 4001, i));
  EXPECT_EQ(i, 1);
}

TEST(PreloadFrontier, TheDoneSetStopsGrowingAt4096) {
  PreloadState s;
  for (int i = 0; i < 5000; ++i) s.MarkDone(i);
  EXPECT_EQ(s.DoneCount(), PreloadState::kDoneSetLimit);
  EXPECT_TRUE(s.IsDone(4095));
  EXPECT_FALSE(s.IsDone(4096));
}

TEST(PreloadFrontier, NothingWhileTheStripBulkLoadsOrTheListIsEmpty) {
  PreloadState s;
  s.Update(3, +1, 10, 1000);
  PreloadState::PickInputs strip = Inputs();
  strip.stripBulkLoading = true;
  std::int32_t i = -1;
  EXPECT_FALSE(s.Pick(strip, 1001, i));
  PreloadState empty;
  empty.Update(3, +1, 0, 1000);
  EXPECT_FALSE(empty.Pick(Inputs(), 1001, i));
}

TEST(PreloadFrontier, RestartPutsBothPointersNextToTheAnchor) {
  PreloadState s;
  s.Update(20, -1, 100, 1000);
  PickAll(s, Inputs(), 2000);
  s.Restart();
  EXPECT_EQ(s.Read().forwardNext, 19);
  EXPECT_EQ(s.Read().backwardNext, 21);
}

TEST(PreloadPool, WorkerCountFollowsProcessorsAndFreeMemory) {
  struct Case {
    std::uint32_t manual;
    unsigned cores;
    std::uint64_t avail;
    bool known;
    std::int32_t expected;
  };
  const Case cases[] = {
      {0, 32, 1ull << 30, true, 4},  {0, 32, 16ull << 30, true, 8}, {0, 4, 16ull << 30, true, 2},
      {0, 32, 0, false, 8},          {0, 1, 16ull << 30, true, 2},  {3, 32, 1ull << 20, true, 3},
      {9, 32, 1ull << 30, true, 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Engine::PreloadWorkerCountFor(c.manual, c.cores, c.avail, c.known), c.expected) << c.cores;
}

TEST(PreloadPool, TheReadGateHoldsTwoAndACancelledTokenGivesUp) {
  std::atomic<std::uint64_t> generation{1};
  vrellcore::CancelToken token;
  token.supersedeCounter = &generation;
  token.supersedeStart = 1;
  engine::PreloadReadGateHold a, b, c;
  ASSERT_TRUE(a.Acquire(token));
  ASSERT_TRUE(b.Acquire(token));
  EXPECT_EQ(engine::PreloadReadGateHolders(), 2);
  generation.store(2);
  EXPECT_FALSE(c.Acquire(token));
  a.Release();
  EXPECT_TRUE(c.Acquire(token));
  b.Release();
  c.Release();
  EXPECT_EQ(engine::PreloadReadGateHolders(), 0);
}

class PreloadRoad : public ::testing::Test {
 protected:
  PreloadRoad() : engine(&UiProbe::Wake, &probe) {
    dir = testenv::MakeTempDir("preload");
    engine.clientWidth = 1000;
    engine.clientHeight = 700;
    engine.UpdateTargetSize(true, "size");
  }
  ~PreloadRoad() override { engine.Shutdown(); }
  void MakeList(int n) {
    const auto jpeg = enginetest::MakeJpeg(1200, 900);
    for (int i = 0; i < n; ++i) files.push_back(enginetest::WriteFile(dir, "p" + std::to_string(10 + i) + ".jpg", jpeg));
    enginetest::FillListSized(list, files);
  }
  bool Cached(int i) {
    vrellcore::ImageData p;
    return engine.cache.Peek(i, p);
  }

  std::string dir;
  std::vector<std::string> files;
  filelist::FileList list;
  UiProbe probe;
  Engine engine;
};

TEST_F(PreloadRoad, TheNextPictureComesFromTheCacheAfterThePoolReadAhead) {
  LogCapture log;
  MakeList(6);
  engine.Start(&list);
  engine.Navigate(0, +1);
  ASSERT_TRUE(WaitUntil([&] { return Cached(1) && Cached(2) && Cached(3) && Cached(4); })) << log.Text();
  engine.Navigate(1, +1);
  const PreloadState::Frontier f = engine.ReadFrontier();
  EXPECT_EQ(f.anchor, 1);
  EXPECT_TRUE(f.seeded);
  engine.Shutdown();
  EXPECT_TRUE(log.Has("preload pool start workers=")) << log.Text();
  EXPECT_TRUE(log.Has("ui-publish seq=2 idx=1 ")) << log.Text();
  EXPECT_TRUE(log.Has("lane=preload w")) << log.Text();
  EXPECT_TRUE(log.Has("frontier anchor=0 dir=1 ")) << log.Text();
}

TEST_F(PreloadRoad, UnreadableAndEmptyEntriesAreGivenUpAndAPathOpenForgetsThem) {
  LogCapture log;
  MakeList(1);
  files.push_back(enginetest::WriteFile(dir, "broken.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3}));
  files.push_back(dir + "/empty.jpg");  // no such file: size 0
  enginetest::FillListSized(list, files);
  engine.Start(&list);
  engine.Navigate(0, +1);
  ASSERT_TRUE(WaitUntil([&] { return engine.IsDecodeMarkedFailed(1) && engine.IsDecodeMarkedFailed(2); }));
  EXPECT_TRUE(log.Has("preload-fail w")) << log.Text();
  engine.NavigatePath(enginetest::Wide(files[0]));
  EXPECT_FALSE(engine.IsDecodeMarkedFailed(1));
  EXPECT_FALSE(engine.ReadFrontier().seeded);
}

TEST_F(PreloadRoad, AHugePictureWithoutATargetBoxIsSkippedWithoutBeingGivenUp) {
  LogCapture log;
  MakeList(1);
  // A PNG header claiming 20000 x 20000 (1.6 GB of pixels) and nothing else.
  enginetest::Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                           0,    0,   0x4E, 0x20, 0, 0, 0x4E, 0x20, 8, 6, 0, 0, 0, 0, 0, 0, 0, 0};
  files.push_back(enginetest::WriteFile(dir, "huge.png", png));
  files.push_back(files[0]);
  enginetest::FillListSized(list, files);
  engine.jpegFullDecode = 1;
  engine.Start(&list);
  engine.Navigate(0, +1);
  // Index 1 was taken before index 2; once 2 is cached the pool's join ends 1's work too.
  ASSERT_TRUE(WaitUntil([&] { return Cached(2); }));
  engine.Shutdown();
  EXPECT_TRUE(log.Has(" idx=1 20000x20000 (1525MB ")) << log.Text();
  EXPECT_FALSE(engine.IsDecodeMarkedFailed(1));
}

// A process held to a few of the machine's CPUs (taskset, a container's cpuset) sizes its pool
// by those, not by every CPU the machine has.
TEST_F(PreloadRoad, APoolHeldToThreeCpusCountsThoseThree) {
  cpu_set_t mine;
  CPU_ZERO(&mine);
  ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
  if (CPU_COUNT(&mine) < 3) GTEST_SKIP() << "fewer than three CPUs";
  cpu_set_t three;
  CPU_ZERO(&three);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 3; ++cpu)
    if (CPU_ISSET(cpu, &mine)) {
      CPU_SET(cpu, &three);
      ++taken;
    }
  LogCapture log;
  MakeList(2);
  ASSERT_EQ(sched_setaffinity(0, sizeof three, &three), 0);
  engine.Start(&list);
  sched_setaffinity(0, sizeof mine, &mine);
  EXPECT_TRUE(log.Has("preload pool start workers=2 (manual=0 cores=3 availMB=")) << log.Text();
  EXPECT_EQ(engine.PreloadWorkerCount(), 2);
}

TEST_F(PreloadRoad, ChangingTheWorkerSettingRestartsThePoolOnlyWhenItChanges) {
  engine.SetPreloadWorkers(9);
  EXPECT_EQ(engine.PreloadWorkerSetting(), 0u);
  MakeList(2);
  engine.Start(&list);
  {
    LogCapture log;
    engine.SetPreloadWorkers(3);
    EXPECT_TRUE(log.Has("preload workers setting=3 — pool restart (join ")) << log.Text();
    EXPECT_TRUE(log.Has("preload pool start workers=3 (manual=3 ")) << log.Text();
  }
  EXPECT_EQ(engine.PreloadWorkerCount(), 3);
  {
    LogCapture again;
    engine.SetPreloadWorkers(3);
    EXPECT_FALSE(again.Has("pool restart"));
  }
  // The restarted pool still reads ahead.
  engine.Navigate(0, +1);
  ASSERT_TRUE(WaitUntil([&] { return Cached(1); }));
}

TEST_F(PreloadRoad, ATargetChangeRestartsTheFrontierAtTheAnchor) {
  MakeList(8);
  engine.Start(&list);
  engine.Navigate(3, +1);
  ASSERT_TRUE(WaitUntil([&] { return Cached(4) && Cached(5); }));
  engine.clientWidth = 2000;
  engine.clientHeight = 1500;
  engine.UpdateTargetSize(false, "size");
  // The pool revisits the neighbours and decodes them anew at the larger target.
  ASSERT_TRUE(WaitUntil([&] {
    vrellcore::ImageData p;
    return engine.cache.Peek(4, p) && p.width >= 1200;
  }));
  EXPECT_EQ(engine.ReadFrontier().anchor, 3);
}

namespace {

// The grid of a fit of the whole picture to `count` columns and its rows.
engine::ShowPrescalePlan PlanFor(const vrellcore::ImageData& p, int countU) {
  engine::ShowPrescalePlan plan;
  plan.grid.bitmapWidth = p.width;
  plan.grid.bitmapHeight = p.height;
  plan.grid.kernel = 3;
  plan.grid.countU = countU;
  plan.grid.countV = static_cast<int>(static_cast<std::uint64_t>(countU) * p.height / p.width);
  plan.grid.stepU = static_cast<double>(p.width) / plan.grid.countU;
  plan.grid.stepV = static_cast<double>(p.height) / plan.grid.countV;
  plan.grid.firstU = plan.grid.stepU / 2;
  plan.grid.firstV = plan.grid.stepV / 2;
  plan.grid.srcRight = static_cast<float>(p.width);
  plan.grid.srcBottom = static_cast<float>(p.height);
  plan.sourceWidth = p.srcWidth ? p.srcWidth : p.width;
  plan.sourceHeight = p.srcHeight ? p.srcHeight : p.height;
  plan.orientation = p.orientation;
  return plan;
}

bool PrescaledFor(const vrellcore::ImageData& p, const engine::ShowPrescalePlan& plan) {
  return p.prescaled && plat::gfx::PrescaleOfferPixels(*p.prescaled) == p.pixels.get() &&
         plat::gfx::PrescaleOfferGrid(*p.prescaled).SameAs(plan.grid);
}

}  // namespace

// The window's grid reaches the read-ahead: the neighbours cached before it was known are
// pre-scaled onto it in their cache entries, and a picture of another shape is not.
TEST_F(PreloadRoad, ReadAheadPicturesArePrescaledOntoTheShownPicturesGrid) {
  LogCapture log;
  MakeList(4);
  engine.Start(&list);
  engine.Navigate(0, +1);
  ASSERT_TRUE(WaitUntil([&] { return Cached(1) && Cached(2); }));
  vrellcore::ImageData shown;
  ASSERT_TRUE(engine.cache.Peek(1, shown));
  EXPECT_FALSE(shown.prescaled);
  const engine::ShowPrescalePlan plan = PlanFor(shown, 400);
  engine::ShowPrescalePlan otherShape = plan;
  otherShape.sourceWidth += 1;
  // A grid for another picture's shape changes nothing here.
  engine.SetShowPrescalePlan(otherShape);
  vrellcore::ImageData p;
  ASSERT_TRUE(engine.cache.Peek(1, p));
  EXPECT_FALSE(engine.PrescaleForShow(p));
  engine.SetShowPrescalePlan(plan);
  ASSERT_TRUE(WaitUntil([&] {
    vrellcore::ImageData a, b;
    return engine.cache.Peek(1, a) && engine.cache.Peek(2, b) && PrescaledFor(a, plan) && PrescaledFor(b, plan);
  })) << log.Text();
  EXPECT_TRUE(log.Has("[prescale] plan ")) << log.Text();
  // A picture already pre-scaled for the grid is left as it is.
  ASSERT_TRUE(engine.cache.Peek(1, p));
  EXPECT_FALSE(engine.PrescaleForShow(p));
}

// However the decode thread's requests end (superseded mid-decode, failed, or the engine that
// made them destroyed while one works), no gate is left closed: afterwards a read-ahead round
// fills the cache without once giving way.
TEST_F(PreloadRoad, NoEndOfARequestLeavesTheReadAheadGivingWay) {
  const auto spinUntil = [](const auto& pred) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pred() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    return pred();
  };
  const auto big = enginetest::MakeJpeg(6000, 4000);
  for (int i = 0; i < 12; ++i) files.push_back(enginetest::WriteFile(dir, "b" + std::to_string(10 + i) + ".jpg", big));
  files.push_back(enginetest::WriteFile(dir, "broken.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3}));
  enginetest::FillListSized(list, files);
  {
    LogCapture log;
    {
      UiProbe otherProbe;
      Engine other(&UiProbe::Wake, &otherProbe);
      other.clientWidth = 1000;
      other.clientHeight = 700;
      other.UpdateTargetSize(true, "size");
      other.Start(&list);
      other.Navigate(0, +1);
      EXPECT_TRUE(spinUntil([&] { return other.ReadAheadGivesWay(); })) << "the other engine's request never began";
    }
    engine.Start(&list);
    engine.Navigate(0, +1);
    ASSERT_TRUE(WaitUntil([&] { return Cached(0); })) << log.Text();
    // Far from the read-ahead, so the decode thread decodes it, and left at once for a file
    // that fails: the first is left mid-decode where the machine keeps up (on a busy one it may
    // end first, published), the second ends in its failure. Either way the gate opens.
    engine.Navigate(10, +1);
    EXPECT_TRUE(spinUntil([&] { return engine.ReadAheadGivesWay(); })) << "the request never began";
    engine.Navigate(12, +1);
    ASSERT_TRUE(WaitUntil([&] { return engine.IsDecodeMarkedFailed(12); })) << log.Text();
    ASSERT_TRUE(WaitUntil([&] { return !engine.ReadAheadGivesWay(); })) << log.Text();
  }
  // A fresh pool (the old workers joined, whatever they were waiting for) reads ahead again.
  // The cache is emptied first: a decode the new pool began before it would be refused as
  // stale, and the frontier has handed that index out already.
  engine.cache.InvalidateAll();
  engine.SetPreloadWorkers(3);
  LogCapture quiet;
  engine.RestartFrontier();
  const auto cachedCount = [&] {
    int n = 0;
    for (int i = 0; i < 12; ++i) n += Cached(i) ? 1 : 0;
    return n;
  };
  ASSERT_TRUE(WaitUntil([&] { return cachedCount() >= 2; })) << quiet.Text();
  EXPECT_FALSE(engine.ReadAheadGivesWay());
  EXPECT_FALSE(quiet.Has("preload give-way")) << quiet.Text();
}
