/*
 * Tests how the engine fills its right-page slot, from the cache or by a decode on the right-page
 * thread. A request goes in through RequestRightPage, the result is read back with ReadRightPage,
 * and a DualRightReady event announces it to the probe. The fixture marks the engine started
 * through the test access rather than calling Start, so list and target size are set by hand.
 * Tests wait for an event before they read a decoded page, as the decode runs on another thread.
 */
#include <gtest/gtest.h>

#include <chrono>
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

// Counts the ready events for one page, so that a test can demand an exact number and notice a
// page announced twice.
int RightReadyFor(const std::vector<engine::EngineEvent>& events, int index) {
  int n = 0;
  for (const auto& e : events)
    if (e.kind == static_cast<std::uint8_t>(EngineEventKind::DualRightReady) && e.index == index) ++n;
  return n;
}

// An archive pool whose opening changes the list (as a swap would) and finds nothing.
class SwappingPool : public vrellcore::ArchivePoolAccess {
 public:
  explicit SwappingPool(Engine& e) : engine(e) {}
  std::shared_ptr<vrellcore::ArchiveLeaseAccess> Acquire(const std::wstring&, CancelFn, const void*) override {
    // The generation moves while the decode is under way, after the request was accepted, which is
    // the moment the list-change test needs.
    engine.listGeneration.fetch_add(1);
    return nullptr;
  }
  Engine& engine;
};

// The list has four kinds of use: pages 0 and 1 decode, page 2 has a JPEG's first bytes but no
// picture, and page 3 lies in an archive and so goes through the archive pool.
class RightPageTest : public ::testing::Test {
 protected:
  RightPageTest() : engine(&UiProbe::Wake, &probe) {
    dir = testenv::MakeTempDir("right");
    const auto jpeg = enginetest::MakeJpeg(2000, 1500);
    paths = {enginetest::WriteFile(dir, "p0.jpg", jpeg), enginetest::WriteFile(dir, "p1.jpg", jpeg),
             enginetest::WriteFile(dir, "p2.jpg", enginetest::Bytes{0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3}),
             dir + "/book.zip::a.jpg"};
    enginetest::FillList(list, paths);
    EngineTestAccess::MarkStarted(engine, true);
    engine.list = &list;
    // The target is 800 x 600, so a 200 x 150 cache entry is below it and a decode of the 2000 x
    // 1500 pages can reach it.
    engine.targetBucket = engine::PackTargetBucket(800, 600, false);
  }
  ~RightPageTest() override {
    // The list is declared after the engine and so is destroyed before it. The engine holds a
    // pointer to it, so its threads must have ended before the members go.
    engine.Shutdown();
    EngineTestAccess::MarkStarted(engine, false);
  }
  ImageData Slot(std::int32_t* index) {
    ImageData p;
    std::uint32_t gen = 0;
    engine.ReadRightPage(p, index, &gen);
    return p;
  }
  // Declared before the engine, which is given its address, so the probe outlives it.
  UiProbe probe;
  Engine engine;
  filelist::FileList list;
  std::string dir;
  std::vector<std::string> paths;
};

}  // namespace

TEST_F(RightPageTest, AForcedRefreshRefusesAFirstStageBelowTheTargetAndDecodes) {
  // A 200 px first stage of the 2000 px page is in the cache.
  engine.cache.Put(0, enginetest::Picture(200, 150, 2000, 1500), engine.cache.generation.load());
  LogCapture log;
  engine.RequestRightPage(0, false);
  std::int32_t index = -1;
  EXPECT_EQ(Slot(&index).width, 200u);  // unforced: the cache hit serves at once
  EXPECT_EQ(index, 0);
  engine.RequestRightPage(0, true);
  // The first of the two events came from the unforced cache hit, the second from the decode.
  ASSERT_TRUE(probe.WaitFor(engine, [](const auto& ev) { return RightReadyFor(ev, 0) == 2; }));
  const ImageData p = Slot(&index);
  EXPECT_EQ(index, 0);
  EXPECT_GE(p.width, 800u);
  EXPECT_GE(p.height, 600u);
  // The decode went into the cache: a forced request is now served from it.
  engine.RequestRightPage(0, true);
  // A miss that is forced says so.
  engine.RequestRightPage(1, true);
  ASSERT_TRUE(probe.WaitFor(engine, [](const auto& ev) { return RightReadyFor(ev, 1) == 1; }));
  EXPECT_TRUE(log.Has("right cache-hit idx=0 200x150"));
  EXPECT_TRUE(log.Has("right refresh idx=0 cache 200x150 below target — decode"));
  EXPECT_TRUE(log.Has("right decode idx=0 "));
  // One hit is the unforced request at 200 x 150, the other the forced request after the decode.
  // The refused first stage logs a refresh instead.
  EXPECT_EQ(log.Count("right cache-hit idx=0 "), 2u);
  EXPECT_TRUE(log.Has("right refresh idx=1 cache miss — decode"));
}

TEST_F(RightPageTest, OnlyTheLatestRequestIsDecodedAndAPendingForceIsKept) {
  // With the thread held, requests stay pending and can be inspected before anything takes them.
  EngineTestAccess::HoldRightThread(engine);
  engine.RequestRightPage(0, true);
  engine.RequestRightPage(0, false);
  std::int32_t pending = -1;
  bool force = false;
  ASSERT_TRUE(EngineTestAccess::RightPending(engine, &pending, &force));
  EXPECT_EQ(pending, 0);
  // The later unforced request for the same page must not weaken the forced one still waiting.
  EXPECT_TRUE(force);
  engine.RequestRightPage(1, false);
  ASSERT_TRUE(EngineTestAccess::RightPending(engine, &pending, &force));
  EXPECT_EQ(pending, 1);
  // The force belongs to page 0 and does not pass to the page that replaces it.
  EXPECT_FALSE(force);
  LogCapture log;
  EngineTestAccess::StartRightThread(engine);
  ASSERT_TRUE(probe.WaitFor(engine, [](const auto& ev) { return RightReadyFor(ev, 1) == 1; }));
  EXPECT_EQ(RightReadyFor(probe.events, 0), 0);
  EXPECT_FALSE(log.Has("right decode idx=0 "));
  // Requests before the engine started, and negative indices, are ignored.
  EngineTestAccess::MarkStarted(engine, false);
  engine.RequestRightPage(0, false);
  EngineTestAccess::MarkStarted(engine, true);
  // The cast makes 0xFFFFFFFF, which is -1 again as a signed 32-bit index.
  engine.RequestRightPage(static_cast<unsigned>(-1), false);
  EXPECT_FALSE(EngineTestAccess::RightPending(engine, nullptr, nullptr));
}

TEST_F(RightPageTest, AnUndecodablePageIsPublishedEmptySoTheViewStopsWaiting) {
  LogCapture log;
  engine.RequestRightPage(2, false);
  // A failed decode still sends its event; the slot then names page 2 but holds no valid picture.
  ASSERT_TRUE(probe.WaitFor(engine, [](const auto& ev) { return RightReadyFor(ev, 2) == 1; }));
  std::int32_t index = -1;
  EXPECT_FALSE(Slot(&index).IsValid());
  EXPECT_EQ(index, 2);
  EXPECT_TRUE(log.Has("right decode fail idx=2"));
}

TEST_F(RightPageTest, AListChangeDuringTheDecodePublishesNothing) {
  SwappingPool pool(engine);
  EngineTestAccess::UseArchivePool(engine, &pool);
  LogCapture log;
  engine.RequestRightPage(3, false);
  // No event will come for this page, so the test polls until the request is no longer pending,
  // 5000 rounds of at least 1 ms at most.
  for (int n = 0; n < 5000 && EngineTestAccess::RightPending(engine, nullptr, nullptr); ++n)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_FALSE(EngineTestAccess::RightPending(engine, nullptr, nullptr));
  // The next request shows the thread went on; the swapped one never announced itself.
  engine.RequestRightPage(1, false);
  ASSERT_TRUE(probe.WaitFor(engine, [](const auto& ev) { return RightReadyFor(ev, 1) == 1; }));
  EXPECT_EQ(RightReadyFor(probe.events, 3), 0);
  // The pool returned nothing, yet no failure is logged: a result for a list that has changed is
  // dropped, not reported as a bad page.
  EXPECT_FALSE(log.Has("right decode fail idx=3"));
  // Emptying the slot forgets its page and generation.
  engine.ClearRightPage(true);
  // Both start at 0, so the values checked below must have been written by ReadRightPage.
  std::int32_t index = 0;
  std::uint32_t gen = 0;
  ImageData p;
  engine.ReadRightPage(p, &index, &gen);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(gen, 0xFFFFFFFFu);
}
