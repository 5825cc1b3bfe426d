// The engine's animation road without the window: the request RequestAnimation posts,
// and the decode thread's animation branch from the read through the animation entry to
// the animation slot and AnimationReady, with every way it keeps the still picture.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/decode/anim_decode.h"
#include "tests/views/anim/anim_fixtures.h"
#include "tests/support/test_env.h"

using enginetest::CountKind;
using enginetest::LogCapture;
using enginetest::UiProbe;
using vrellcore::AnimContainer;
using engine::EngineEventKind;

namespace {

// What the test route hands back, and the engine it may move on meanwhile.
struct TestRoute {
  // Used only when no stream is set; the single-frame case lowers it to 1 to get a set that is
  // refused.
  size_t frames = 3;
  std::shared_ptr<animtest::FakeStream> stream;
  // When set, the route advances this engine's epoch in the middle of the decode, so the request
  // is already outdated when its result comes back.
  engine::Engine* bumpEpochOf = nullptr;
  int calls = 0;
};
// A route is a plain function pointer without a context argument, so its settings and call count
// live here. The fixture and each case of the still-picture test reset them.
TestRoute g_route;

// Answers for the PNG container without looking at the bytes: g_route decides between a stream and
// a set of complete frames. The mode text set here shows up in the engine's publish line.
bool Route(const vrellcore::AnimBytes&, std::uint64_t, std::uint64_t, vrellcore::AnimSet& out,
           const vrellcore::CancelToken*, const char** mode) {
  ++g_route.calls;
  if (g_route.bumpEpochOf) g_route.bumpEpochOf->epoch.fetch_add(1);
  if (g_route.stream) {
    *mode = "stream";
    // Ownership is shared, so the test's own pointer still reaches the stream after the request
    // has failed and can tell whether it was stopped.
    out.stream = g_route.stream;
    out.canvasWidth = out.canvasHeight = 2;
    return true;
  }
  *mode = "resident";
  std::vector<uint32_t> delays(g_route.frames, 30);
  out = animtest::FullSet(delays);
  return true;
}

// Each test gets a folder with one PNG, which is the only list entry, and an engine whose decode
// thread is not running. The tests call ProcessRequest themselves, so results are there when it
// returns; only the last test starts the thread.
class AnimRequest : public ::testing::Test {
 protected:
  AnimRequest() : engine(&UiProbe::Wake, &probe) {
    g_route = TestRoute();
    dir = testenv::MakeTempDir("animreq");
    file = enginetest::WriteFile(dir, "a.png", enginetest::MakePng(4, 3));
    enginetest::FillList(list, {file});
    engine.list = &list;
    vrellcore::ReplaceAnimRoute(AnimContainer::Png, &Route);
  }
  // The engine is shut down before the route is taken away: in the last test a decode thread calls
  // Route, and it must be done with it first.
  ~AnimRequest() override {
    engine.Shutdown();
    vrellcore::ReplaceAnimRoute(AnimContainer::Png, nullptr);
  }

  // The request RequestAnimation left in the slot, taken out as the decode thread does.
  engine::NavRequest Posted(std::int32_t index, const std::wstring& path) {
    engine.RequestAnimation(index, path);
    engine::NavRequest r;
    EXPECT_TRUE(engine.TakePendingRequest(r));
    return r;
  }

  // The engine holds pointers to the probe and the list. Members are destroyed in reverse order,
  // so it has to stay declared after both.
  std::string dir, file;
  filelist::FileList list;
  UiProbe probe;
  engine::Engine engine;
};

}  // namespace

// The animation is asked for at the window's decode target, so that a canvas larger than the
// window is composed at the size shown.
TEST_F(AnimRequest, TheRequestAsksForTheWholeItemAsAnAnimationAtTheWindowsTarget) {
  engine.clientWidth = 1000;
  engine.clientHeight = 700;
  engine.UpdateTargetSize(false, "size");
  // Both settings are the opposite of what the request must carry (fullJpeg false, twoStage true),
  // which shows that an animation request does not copy them.
  engine.jpegFullDecode = 1;
  engine.twoStageDisplay = false;
  engine.openGeneration = 4;
  struct Case {
    std::int32_t index;
    bool byPath;
  };
  // A real index leaves byPath false, while -1 makes the request go by its path. Both cases use
  // one engine, so epoch and sequence are read anew and each must rise by exactly one.
  for (const Case c : {Case{3, false}, Case{-1, true}}) {
    LogCapture log;
    const std::uint64_t e = engine.epoch.load();
    const std::uint32_t s = engine.sequence.load();
    const engine::NavRequest r = Posted(c.index, L"/x/a.gif");
    EXPECT_EQ(r.epoch, e + 1);
    EXPECT_EQ(r.sequence, s + 1);
    EXPECT_EQ(r.listGeneration, 0u);
    EXPECT_EQ(r.index, c.index);
    EXPECT_EQ(r.direction, 1);
    EXPECT_EQ(r.openGeneration, 4u);
    EXPECT_EQ(r.byPath, c.byPath);
    EXPECT_TRUE(r.animationRequest);
    EXPECT_TRUE(r.twoStage);
    EXPECT_TRUE(r.openDirectFull);
    EXPECT_FALSE(r.fullJpeg);
    // Fit, width and height are packed into one value, so a single load gives three parts that
    // belong together.
    const std::uint64_t bucket = engine.targetBucket.load();
    EXPECT_EQ(r.fit, engine::BucketFit(bucket));
    EXPECT_EQ(r.targetWidth, engine::BucketWidth(bucket));
    EXPECT_EQ(r.targetHeight, engine::BucketHeight(bucket));
    EXPECT_GE(r.targetWidth, 1000u);
    EXPECT_GE(r.targetHeight, 512u);
    EXPECT_EQ(r.path, L"/x/a.gif");
    EXPECT_GT(r.postQpc, 0);
    EXPECT_EQ(engine.latestRequestedEpoch.load(), r.epoch);
    char line[96];
    std::snprintf(line, sizeof line, "request-anim seq=%u idx=%d epoch=%llu", r.sequence, c.index,
                  static_cast<unsigned long long>(r.epoch));
    EXPECT_TRUE(log.Has(line)) << log.Text();
  }
}

TEST_F(AnimRequest, ADecodedSetLandsInTheSlotAndIsAnnounced) {
  LogCapture log;
  engine::NavRequest r = Posted(0, enginetest::Wide(file));
  engine.ProcessRequest(r);
  EXPECT_EQ(engine.handledEpoch.load(), r.epoch);
  probe.Drain(engine);
  ASSERT_EQ(CountKind(probe.events, EngineEventKind::AnimationReady), 1);
  EXPECT_EQ(probe.events.back().index, 0);
  EXPECT_EQ(probe.events.back().eventEpoch, r.epoch);
  // The event's argument carries the number of frames.
  EXPECT_EQ(probe.events.back().argument, 3u);
  vrellcore::AnimSet set;
  // Starts at a value no entry has, so that the 0 expected below must have been written by
  // TakeAnimation.
  std::uint32_t index = 99;
  ASSERT_TRUE(engine.TakeAnimation(set, &index));
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(set.frames.size(), 3u);
  EXPECT_EQ(g_route.calls, 1);
  EXPECT_TRUE(log.Has("ok=1 (container=1)")) << log.Text();
  EXPECT_TRUE(log.Has("publish anim seq=1 idx=0 frames=3 mode=resident ")) << log.Text();
}

TEST_F(AnimRequest, ThePathOfAPathRequestIsRead) {
  engine::NavRequest r = Posted(-1, enginetest::Wide(file));
  // With the list gone, the path inside the request is the only place the file can come from.
  engine.list = nullptr;
  engine.ProcessRequest(r);
  vrellcore::AnimSet set;
  std::uint32_t index = 0;
  ASSERT_TRUE(engine.TakeAnimation(set, &index));
  // The slot keeps the index unsigned, so -1 comes out as 4294967295 and has to be cast back.
  EXPECT_EQ(static_cast<std::int32_t>(index), -1);
}

TEST_F(AnimRequest, WithoutPathOrWhenSupersededAtPickupItIsSkippedAndHandled) {
  struct Case {
    std::int32_t index;
    bool superseded;
    const char* line;
  };
  // Index 5 lies past the single list entry, and since it is not negative the posted path is not
  // used instead. Index 0 would be readable, but its request is overtaken before pickup.
  for (const Case c : {Case{5, false, "idx=5 skip (no path) — 정지 유지"},
                       Case{0, true, "idx=0 skip (stale at pickup) — 정지 유지"}}) {
    LogCapture log;
    engine::NavRequest r = Posted(c.index, enginetest::Wide(file));
    // The request keeps the epoch it was posted with, so one step here is enough to make it stale.
    if (c.superseded) engine.epoch.fetch_add(1);
    engine.ProcessRequest(r);
    // A skipped request still counts as handled; otherwise whoever compares handledEpoch with the
    // latest requested epoch would go on waiting.
    EXPECT_GE(engine.handledEpoch.load(), r.epoch);
    EXPECT_EQ(g_route.calls, 0);
    EXPECT_TRUE(log.Has(c.line)) << log.Text();
    EXPECT_FALSE(log.Has("anim frames="));
  }
  // Drained once after the loop, so it covers both cases: a skip announces nothing.
  probe.Drain(engine);
  EXPECT_TRUE(probe.events.empty());
}

TEST_F(AnimRequest, NoAnimationMeansTheStillPictureStays) {
  // An unreadable file, a container without a route, a single frame, and a request that
  // was superseded while its stream was being set up.
  struct Case {
    const char* what;
    const char* line;
  };
  const Case cases[] = {
      {"unreadable", "anim seq=1 idx=0 실패/취소 (frames=0 "},
      {"no route", "anim seq=1 idx=0 실패/취소 (frames=0 "},
      {"one frame", "anim seq=1 idx=0 실패/취소 (frames=1 "},
      {"superseded", "anim seq=1 idx=0 실패/취소 (frames=4 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string what = c.what;
    g_route = TestRoute();
    // A new engine for each case starts its sequence again, which is why every expected line says
    // seq=1.
    engine::Engine e(&UiProbe::Wake, &probe);
    e.list = &list;
    std::wstring path = enginetest::Wide(file);
    // The request goes by index, so the missing file in the list is what gets read, although the
    // posted path names one that exists.
    if (what == "unreadable") enginetest::FillList(list, {dir + "/missing.png"});
    if (what == "no route") vrellcore::ReplaceAnimRoute(AnimContainer::Png, nullptr);
    if (what == "one frame") g_route.frames = 1;
    if (what == "superseded") {
      // The set itself is good, with four frames as the expected line reports; it is refused only
      // because Route moves the epoch on before returning.
      g_route.stream = std::make_shared<animtest::FakeStream>(4, 2, 2, 40);
      g_route.bumpEpochOf = &e;
    }
    LogCapture log;
    e.RequestAnimation(0, path);
    engine::NavRequest r;
    ASSERT_TRUE(e.TakePendingRequest(r));
    e.ProcessRequest(r);
    EXPECT_EQ(e.handledEpoch.load(), r.epoch);
    EXPECT_TRUE(log.Has(c.line)) << log.Text();
    EXPECT_FALSE(log.Has("publish anim"));
    vrellcore::AnimSet set;
    EXPECT_FALSE(e.TakeAnimation(set, nullptr));
    // A stream that is not published must be stopped by the engine, as nobody else will receive
    // it.
    if (g_route.stream) EXPECT_TRUE(g_route.stream->stopped);
    probe.Drain(e);
    EXPECT_EQ(CountKind(probe.events, EngineEventKind::AnimationReady), 0);
    // Probe, list and route outlive the case's engine, so they are put back for the next one.
    probe.events.clear();
    enginetest::FillList(list, {file});
    vrellcore::ReplaceAnimRoute(AnimContainer::Png, &Route);
  }
}

TEST_F(AnimRequest, TheDecodeThreadHandsAnimationRequestsToTheAnimationBranch) {
  LogCapture log;
  engine.Start(&list);
  engine.RequestAnimation(0, enginetest::Wide(file));
  ASSERT_TRUE(probe.WaitFor(
      engine, [](const auto& ev) { return CountKind(ev, EngineEventKind::AnimationReady) == 1; }));
  // Stopping the thread before the log is searched keeps a late line from slipping past the check
  // for an absent one. The destructor's second Shutdown must therefore be harmless.
  engine.Shutdown();
  // No still decode ran for it.
  EXPECT_FALSE(log.Has("engine take"));
  EXPECT_TRUE(log.Has("publish anim seq=1 idx=0 frames=3"));
}
