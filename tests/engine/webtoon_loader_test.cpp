/*
 * Exercises webtoon strip loading with real threads and small images written to a temporary
 * folder. The fixture builds the page files and points the engine at their list; a test then
 * starts the load, polls with WaitUntil while it takes pages, drains events or reads counts, and
 * stops. The sizing rules, the fitted decode and the reload queue are called directly. The read
 * gate lives outside the engine object, so a test that takes its slots has to give them back
 * before the next one runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "tests/engine/engine_fixtures.h"
#include "tests/support/engine_test_access.h"
#include "tests/support/test_env.h"

using enginetest::LogCapture;
using enginetest::UiProbe;
using engine::Engine;
using engine::EngineEventKind;
using engine::EngineTestAccess;
using vrellcore::ImageData;

namespace {

// The predicate runs on the calling thread, about every 2 ms, so it may take pages or drain events
// as a side effect. It is tried before the clock is read; after 30 seconds the result is false,
// which keeps a stuck loader from hanging the run.
template <typename Pred>
bool WaitUntil(Pred pred) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// An index of -1 finds the event for the end of the strip rather than one for a page.
bool HasChunk(const std::vector<engine::EngineEvent>& events, int index) {
  for (const auto& e : events)
    if (e.kind == static_cast<std::uint8_t>(EngineEventKind::WebtoonChunk) && e.index == index) return true;
  return false;
}

const enginetest::Bytes kBroken = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 2, 3, 4, 5};

class WebtoonTest : public ::testing::Test {
 protected:
  WebtoonTest() : engine(&UiProbe::Wake, &probe) { dir = testenv::MakeTempDir("webtoon"); }
  ~WebtoonTest() override {
    // The body runs while all members are still alive. The list is declared after the engine and
    // so is destroyed before it, though the engine points to it.
    engine.Shutdown();
    EngineTestAccess::MarkStarted(engine, false);
  }
  // n pages of 96 x 64; the listed ones cannot be decoded.
  void MakePages(int n, std::vector<int> broken = {}) {
    const auto jpeg = enginetest::MakeJpeg(96, 64);
    std::vector<std::string> paths;
    for (int i = 0; i < n; ++i) {
      const bool bad = std::find(broken.begin(), broken.end(), i) != broken.end();
      paths.push_back(enginetest::WriteFile(dir, "p" + std::to_string(i) + ".jpg", bad ? kBroken : jpeg));
    }
    enginetest::FillList(list, paths);
    // The engine gets a pointer to the fixture's list, so the list must stay in place while
    // loaders run.
    engine.list = &list;
  }
  // Declared before the engine, which is given its address for wake calls, so it is built first
  // and outlives the engine.
  UiProbe probe;
  Engine engine;
  filelist::FileList list;
  std::string dir;
};

}  // namespace

TEST(WebtoonRules, WorkerCountAndReadAheadBounds) {
  // These values match half the hardware threads, held between 2 and 4.
  EXPECT_EQ(engine::WebtoonWorkerCountFor(16), 4);
  EXPECT_EQ(engine::WebtoonWorkerCountFor(6), 3);
  EXPECT_EQ(engine::WebtoonWorkerCountFor(2), 2);
  EXPECT_EQ(engine::WebtoonWorkerCountFor(1), 2);
  struct Case {
    int next, append, workers;
    std::uint64_t buffered;
    bool may;
  };
  // The window cases fit next < append + workers + 3: with append 3 and 4 workers, 9 may be taken
  // and 10 may not. The last two are inside that window, so the bytes decide alone: one below
  // 402653184 passes, the limit itself does not.
  const Case cases[] = {
      {0, 0, 2, 0, true},  {4, 0, 2, 0, true},           {5, 0, 2, 0, false},
      {9, 3, 4, 0, true},  {10, 3, 4, 0, false},         {1, 0, 2, 402653183ull, true},
      {1, 0, 2, 402653184ull, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(engine::WebtoonMayTakeNext(c.next, c.append, c.workers, c.buffered), c.may)
        << c.next << " " << c.append << " " << c.buffered;
}

TEST_F(WebtoonTest, PagesArriveInListOrderAFailedPageIsSkippedAndTheEndFollowsTheLast) {
  MakePages(50, {10});
  engine.SetWebtoonWidths(0, 0);
  LogCapture log;
  engine.StartWebtoonLoad();
  EXPECT_TRUE(engine.stripActive.load());
  std::vector<int> got;
  ASSERT_TRUE(WaitUntil([&] {
    ImageData p;
    std::int32_t i = -1;
    // Pages must be taken during the wait, since the loaders pause once the ready queue and the
    // window are full and 50 pages would never finish.
    while (engine.TakeWebtoonPage(p, &i)) {
      EXPECT_TRUE(p.IsValid());
      got.push_back(i);
    }
    probe.Drain(engine);
    return HasChunk(probe.events, -1) && !engine.StripLoading();
  }));
  // A page can become ready after the inner loop ran dry but before the condition held, so
  // whatever is left is collected here.
  ImageData p;
  std::int32_t i = -1;
  while (engine.TakeWebtoonPage(p, &i)) got.push_back(i);
  std::vector<int> want;
  for (int k = 0; k < 50; ++k)
    if (k != 10) want.push_back(k);
  EXPECT_EQ(got, want);
  // The end of the strip follows the last page's chunk.
  int lastPage = -1, end = -1;
  for (std::size_t k = 0; k < probe.events.size(); ++k) {
    const auto& e = probe.events[k];
    if (e.kind != static_cast<std::uint8_t>(EngineEventKind::WebtoonChunk)) continue;
    if (e.index == 49) lastPage = static_cast<int>(k);
    if (e.index == -1) end = static_cast<int>(k);
  }
  EXPECT_GT(end, lastPage);
  // If page 49 had no event, lastPage would stay -1 and the comparison above could still pass.
  EXPECT_GE(lastPage, 0);
  engine.StopWebtoonLoad();
  EXPECT_FALSE(engine.stripActive.load());
  EXPECT_TRUE(log.Has("decode fail idx=10"));
  EXPECT_TRUE(log.Has("loader start count=50 workers="));
  EXPECT_TRUE(log.Has("loader done loaded=49/50"));
}

// Forty pages are more than the limits allow, so the counts settle because of the limits and not
// because the list runs out. With 4 workers, pages 0 to 2 are ready and 7 more are stored, which
// agrees with the rule refusing page 10 when append is 3.
TEST_F(WebtoonTest, WithoutTakingTheLoadersStopAtTheReadyQueueAndTheWindow) {
  MakePages(40);
  engine.SetWebtoonWidths(0, 0);
  engine.StartWebtoonLoad();
  const std::size_t workers = static_cast<std::size_t>(engine::WebtoonWorkerCountFor(std::thread::hardware_concurrency()));
  std::size_t ready = 0, stored = 0;
  std::uint64_t buffered = 0;
  ASSERT_TRUE(WaitUntil([&] {
    EngineTestAccess::StripCounts(engine, &ready, &stored, &buffered);
    return ready == 3 && stored == workers + 3;
  }));
  // The pause gives a loader that ignores the limits time to push the counts past them.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EngineTestAccess::StripCounts(engine, &ready, &stored, &buffered);
  EXPECT_EQ(ready, 3u);
  EXPECT_EQ(stored, workers + 3);
  // Each page counts as width x 4 bytes x height; with 4 workers, 10 pages of 24576 bytes make
  // 245760.
  EXPECT_EQ(buffered, (3 + workers + 3) * 96ull * 4 * 64);
  // Taking one page lets exactly one more be decoded.
  ImageData p;
  std::int32_t i = -1;
  ASSERT_TRUE(engine.TakeWebtoonPage(p, &i));
  EXPECT_EQ(i, 0);
  // With 4 workers, page 3 moves up to the ready queue and page 10 fills the freed place, so the
  // same totals return.
  ASSERT_TRUE(WaitUntil([&] {
    EngineTestAccess::StripCounts(engine, &ready, &stored, &buffered);
    return ready == 3 && stored == workers + 3;
  }));
  engine.StopWebtoonLoad();
  EngineTestAccess::StripCounts(engine, &ready, &stored, &buffered);
  EXPECT_EQ(ready + stored, 0u);
  EXPECT_EQ(buffered, 0u);
}

TEST_F(WebtoonTest, WideJpegPagesAreDctScaledThenLanczosReducedToTheStripWidth) {
  const std::wstring wide = enginetest::Wide(enginetest::WriteFile(dir, "wide.jpg", enginetest::MakeJpeg(3000, 4500)));
  const std::wstring narrow = enginetest::Wide(enginetest::WriteFile(dir, "narrow.jpg", enginetest::MakeJpeg(950, 1000)));
  const std::wstring png = enginetest::Wide(enginetest::WriteFile(dir, "page.png", enginetest::MakePng(1200, 600)));
  // A zero w means that only a width range is checked, and a null shrink means that no Lanczos
  // pass is expected.
  struct Case {
    std::wstring path;
    std::uint32_t drawWidth, w, h;
    const char* shrink;
  };
  // Height follows the width in proportion: 3000 x 4500 at 800 wide gives 1200, and a draw width
  // of 600 gives 900. A draw width of 0 leaves the strip width of 800 in force.
  const Case cases[] = {
      {wide, 0, 800, 1200, "dct+lanczos3"},
      {wide, 600, 600, 900, "dct+lanczos3"},
      {narrow, 0, 0, 0, nullptr},
      {png, 0, 800, 400, "lanczos3"},
  };
  for (const Case& c : cases) {
    ImageData out;
    vrellcore::DecodeStats stats;
    const char* shrink = nullptr;
    double shrinkMs = -1;
    ASSERT_TRUE(engine.FitDecodeWebtoonPage(c.path, -1, 800, c.drawWidth, nullptr, false, out, &stats, &shrink,
                                            &shrinkMs));
    if (!c.shrink) {
      EXPECT_EQ(shrink, nullptr) << shrink;
    } else {
      ASSERT_NE(shrink, nullptr) << out.width;
      EXPECT_STREQ(shrink, c.shrink);
    }
    if (c.w) {
      EXPECT_EQ(out.width, c.w);
      EXPECT_EQ(out.height, c.h);
    } else {
      // 950 px is at most 1.25 x 800: DCT scaling only, no Lanczos pass.
      EXPECT_LE(out.width, 1000u);
      EXPECT_GE(out.width, 800u);
    }
  }
  ImageData out;
  // Undecodable data and an empty path both return false, here with the optional outputs left
  // null.
  EXPECT_FALSE(engine.FitDecodeWebtoonPage(enginetest::Wide(enginetest::WriteFile(dir, "bad.jpg", kBroken)), -1, 800, 0,
                                           nullptr, false, out, nullptr, nullptr, nullptr));
  EXPECT_FALSE(engine.FitDecodeWebtoonPage(L"", -1, 800, 0, nullptr, false, out, nullptr, nullptr, nullptr));
}

TEST_F(WebtoonTest, StoppingReleasesLoadersWaitingAtTheReadGate) {
  MakePages(10);
  engine.SetWebtoonWidths(0, 0);
  // The two slots taken here fill the gate, so every loader has to queue behind them.
  ASSERT_TRUE(engine::AcquireWebtoonReadGate(nullptr));
  ASSERT_TRUE(engine::AcquireWebtoonReadGate(nullptr));
  engine.StartWebtoonLoad();
  int active = 0;
  std::size_t waiting = 0;
  ASSERT_TRUE(WaitUntil([&] {
    engine::WebtoonReadGateCounts(&active, &waiting);
    // At least two workers start on any machine, so this count is always reachable.
    return waiting >= 2;
  }));
  // Stopping has to succeed while the test still holds both slots; the 2 active entries counted
  // afterwards are its own.
  engine.StopWebtoonLoad();
  engine::WebtoonReadGateCounts(&active, &waiting);
  EXPECT_EQ(active, 2);
  EXPECT_EQ(waiting, 0u);
  engine::ReleaseWebtoonReadGate();
  engine::ReleaseWebtoonReadGate();
  probe.Drain(engine);
  EXPECT_FALSE(HasChunk(probe.events, 0));
  ImageData p;
  std::int32_t i = -1;
  EXPECT_FALSE(engine.TakeWebtoonPage(p, &i));
}

TEST(WebtoonGate, TicketsEnterInTheOrderTheyAsked) {
  ASSERT_TRUE(engine::AcquireWebtoonReadGate(nullptr));
  ASSERT_TRUE(engine::AcquireWebtoonReadGate(nullptr));
  std::vector<int> order;
  std::mutex m;
  std::vector<std::thread> threads;
  for (int k = 0; k < 3; ++k) {
    threads.emplace_back([&, k] {
      ASSERT_TRUE(engine::AcquireWebtoonReadGate(nullptr));
      {
        std::lock_guard<std::mutex> lock(m);
        order.push_back(k);
      }
      engine::ReleaseWebtoonReadGate();
    });
    // Each thread holds its ticket before the next asks.
    ASSERT_TRUE(WaitUntil([&] {
      std::size_t waiting = 0;
      engine::WebtoonReadGateCounts(nullptr, &waiting);
      return waiting == static_cast<std::size_t>(k + 1);
    }));
  }
  // Only one slot is freed before the joins, so the threads pass one at a time, each release
  // admitting the next. With both free, two could be inside together and record themselves in
  // either order.
  engine::ReleaseWebtoonReadGate();
  for (auto& t : threads) t.join();
  engine::ReleaseWebtoonReadGate();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  int active = -1;
  engine::WebtoonReadGateCounts(&active, nullptr);
  EXPECT_EQ(active, 0);
}

TEST_F(WebtoonTest, ReloadsReplaceWhatWaitsAndLendTheIndexOnlyToTheExactPath) {
  MakePages(8);
  // A file whose name differs from entry 5's only in case.
  const std::string upper = enginetest::WriteFile(dir, "P5.jpg", enginetest::MakeJpeg(96, 64));
  // Reloads are queued without StartWebtoonLoad, so the engine is marked as started by hand; the
  // fixture's destructor clears the mark.
  EngineTestAccess::MarkStarted(engine, true);
  engine.SetWebtoonWidths(0, 0);
  LogCapture log;
  std::vector<engine::WebtoonReloadRequest> first = {{1, list.PathAt(1)}, {2, list.PathAt(2)}, {3, list.PathAt(3)}};
  std::vector<engine::WebtoonReloadRequest> second = {
      {5, enginetest::Wide(upper)}, {6, list.PathAt(6)}, {-1, list.PathAt(7)}, {7, L""}};
  engine.QueueWebtoonReloads(first);
  engine.QueueWebtoonReloads(second);
  EXPECT_TRUE(first.empty());
  EXPECT_TRUE(second.empty());
  std::vector<int> got;
  // Requests are served in list order, so the result for 6 shows that 5 has been handled.
  ASSERT_TRUE(WaitUntil([&] {
    engine::WebtoonPageResult r;
    while (engine.TakeWebtoonReloadResult(r)) {
      EXPECT_TRUE(r.image.IsValid());
      got.push_back(r.index);
    }
    return !got.empty() && got.back() == 6;
  }));
  // The first list's request taken before the second call may finish; the rest was replaced.
  EXPECT_EQ(std::count(got.begin(), got.end(), 2), 0);
  EXPECT_EQ(std::count(got.begin(), got.end(), 3), 0);
  EXPECT_EQ(std::count(got.begin(), got.end(), 5), 1);
  probe.Drain(engine);
  EXPECT_TRUE(HasChunk(probe.events, 5));
  EXPECT_TRUE(log.Has("reload-decode idx=5 "));
  EXPECT_TRUE(log.Count("hint=-1") >= 1);
  EXPECT_TRUE(log.Has("hint=6 "));
  // Page 5 keeps its index in the result, but its path differs from the list entry in case, so the
  // decode gets -1 as its hint. The trailing space stops longer numbers from matching.
  EXPECT_FALSE(log.Has("hint=5 "));
}
