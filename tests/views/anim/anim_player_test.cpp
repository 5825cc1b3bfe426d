#include <gtest/gtest.h>

#include "tests/views/anim/anim_fixtures.h"
#include "tests/support/engine_test_access.h"

using animtest::FakeStream;
using animtest::Frame;
using animtest::FullSet;
using animtest::kBlue;
using animtest::kClear;
using animtest::kGreen;
using animtest::kRed;
using animtest::PixelAt;
using animtest::PlayerTest;
using animtest::Solid;
using enginetest::LogCapture;

namespace {

// A 4x4 canvas: frame 0 red everywhere; frame 1 a green 2x2 at (1,1), cleared afterwards;
// frame 2 a blue pixel at (3,0) blended over; frame 3 a green 1x4 column at (0,0) whose
// rows are padded to 64 bytes.
vrellcore::AnimSet DiffSet() {
  vrellcore::AnimSet s;
  s.canvasWidth = 4;
  s.canvasHeight = 4;
  s.frames.push_back(Frame(Solid(4, 4, kRed), 50));
  s.frames.push_back(Frame(Solid(2, 2, kGreen), 50, 1, 1, 0, 2));
  s.frames.push_back(Frame(Solid(1, 1, kBlue), 50, 3, 0, 1, 0));
  s.frames.push_back(Frame(Solid(1, 4, kGreen, 64), 50, 0, 0, 0, 0));
  return s;
}

}  // namespace

TEST_F(PlayerTest, EngineSlotHandsTheSetOverOnceAndAnotherEpochEmptiesIt) {
  auto stream = std::make_shared<FakeStream>(5, 4, 4, 40);
  std::weak_ptr<FakeStream> watch = stream;
  vrellcore::AnimSet s;
  s.canvasWidth = s.canvasHeight = 4;
  s.stream = stream;
  stream.reset();
  Offer(std::move(s), 3);
  engine::EngineEvent ev;
  ASSERT_TRUE(engine.PopEvent(ev));
  EXPECT_EQ(ev.kind, static_cast<uint8_t>(engine::EngineEventKind::AnimationReady));
  EXPECT_EQ(ev.index, 3);
  EXPECT_EQ(ev.argument, 5u);

  // A picture of another request is published: the waiting animation is not for it.
  foundation::TraceRecord trace;
  engine::NavRequest other;
  other.epoch = 8;
  engine.epoch = 8;
  ASSERT_TRUE(engine.Publish(enginetest::Picture(8, 8, 8, 8), other, 4, L"/x/b.png", trace, nullptr));
  vrellcore::AnimSet out;
  std::uint32_t index = 0;
  EXPECT_FALSE(engine.TakeAnimation(out, &index));
  ASSERT_FALSE(watch.expired());
  EXPECT_TRUE(watch.lock()->stopped);  // retired, not yet released
  engine.ReleaseRetiredStreams();
  EXPECT_TRUE(watch.expired());

  // A set of the current epoch moves out with its index, once; a superseded one is refused.
  Offer(FullSet({10, 10}), 6);
  ASSERT_TRUE(engine.TakeAnimation(out, &index));
  EXPECT_EQ(index, 6u);
  EXPECT_EQ(out.frames.size(), 2u);
  EXPECT_FALSE(engine.TakeAnimation(out, &index));
  engine::NavRequest stale;
  stale.epoch = 3;
  auto late = std::make_shared<FakeStream>(3, 4, 4, 40);
  vrellcore::AnimSet lateSet;
  lateSet.canvasWidth = lateSet.canvasHeight = 4;
  lateSet.stream = late;
  EXPECT_FALSE(engine.PublishAnimation(std::move(lateSet), stale, 1.0));
  EXPECT_TRUE(late->stopped);
}

TEST_F(PlayerTest, SetsThatCannotPlayAreHandedBack) {
  struct Case {
    const char* name;
    size_t frames;
    uint32_t w, h;
    int setIndex, uiIndex;
    bool acceptAny, plays;
    const char* log;
  } cases[] = {
      {"other index", 3, 4, 4, 5, 2, false, false, "anim-drop idx=5 (ui=2)"},
      {"other index, any accepted", 3, 4, 4, 5, 2, true, true, "anim-start idx=5 frames=3 mode=stream"},
      {"one frame", 1, 4, 4, 2, 2, false, false, nullptr},
      {"zero width", 3, 0, 4, 2, 2, false, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    auto stream = std::make_shared<FakeStream>(c.frames, c.w, c.h, 40);
    vrellcore::AnimSet s;
    s.canvasWidth = c.w;
    s.canvasHeight = c.h;
    s.stream = stream;
    // The engine itself refuses sets of one frame; put such a set in its slot directly.
    engine::EngineTestAccess::PlaceAnimation(engine, std::move(s), c.setIndex);
    EXPECT_EQ(player.Start(nullptr, &engine, c.uiIndex, c.acceptAny), c.plays);
    EXPECT_EQ(player.frameCount, c.plays ? c.frames : 0u);
    EXPECT_EQ(stream->stopped, !c.plays);
    if (c.log) {
      EXPECT_TRUE(log.Has(c.log)) << log.Text();
    }
    player.Stop(nullptr, &engine);
    EXPECT_TRUE(stream->stopped);
    engine.ReleaseRetiredStreams();
    EXPECT_EQ(stream.use_count(), 1);
  }
}

TEST_F(PlayerTest, TicksFollowTheFrameDelaysAndTheSpeed) {
  // Delays of 10 ms or less play as 100 ms.
  ASSERT_TRUE(StartWith(FullSet({0, 11, 10, 5, 40})));
  EXPECT_TRUE(player.fullFrames);
  struct Step {
    size_t frame;
    double wait;
  } expected[] = {{1, 11}, {2, 100}, {3, 100}, {4, 40}, {0, 100}, {1, 11}};
  double t = now;
  for (const Step& e : expected) {
    ASSERT_NE(TickAt(t), nullptr);
    EXPECT_EQ(player.currentFrame, e.frame);
    EXPECT_DOUBLE_EQ(player.dueMs - t, e.wait);
    t = player.dueMs;
  }
  LogCapture log;
  EXPECT_TRUE(player.SetSpeed(nullptr, 2.0f));
  EXPECT_TRUE(log.Has("anim-speed 2.00x frame=1 playing=1"));
  EXPECT_DOUBLE_EQ(player.dueMs - now, 5.5);
  t = player.dueMs;
  ASSERT_NE(TickAt(t), nullptr);
  EXPECT_DOUBLE_EQ(player.dueMs - t, 50);
}

TEST_F(PlayerTest, SpeedChangesOnlyALoadedAnimationAndOnlyWhenDifferent) {
  LogCapture log;
  EXPECT_FALSE(player.SetSpeed(nullptr, 2.0f));  // nothing loaded
  EXPECT_EQ(player.speed, 1.0f);
  ASSERT_TRUE(StartWith(FullSet({40, 40})));
  EXPECT_FALSE(player.SetSpeed(nullptr, 1.0f));
  EXPECT_TRUE(player.SetSpeed(nullptr, 9.0f));
  EXPECT_EQ(player.speed, 4.0f);
  EXPECT_TRUE(player.SetSpeed(nullptr, 0.1f));
  EXPECT_EQ(player.speed, 0.25f);
  EXPECT_EQ(log.Count("anim-speed"), 2u);
  player.Stop(nullptr, &engine);
  EXPECT_EQ(player.speed, 0.25f);  // survives the stop
}

TEST_F(PlayerTest, LateTicksCatchUpUpTo250msOfDebtAndResyncBeyond) {
  ASSERT_TRUE(StartWith(FullSet({100, 100, 100, 100})));
  ASSERT_NE(TickAt(1000), nullptr);  // due times count from here: frame 1 until 1100
  LogCapture log;
  // 300 ms late: the next due time (1200) lies 200 ms in the past and is kept, so the
  // following ticks come after the 1 ms floor until the animation has caught up.
  ASSERT_NE(TickAt(1400), nullptr);
  EXPECT_DOUBLE_EQ(player.dueMs, 1200);
  for (double t : {1401.0, 1402.0, 1403.0}) ASSERT_NE(TickAt(t), nullptr);
  EXPECT_DOUBLE_EQ(player.dueMs, 1500);
  EXPECT_EQ(player.currentFrame, 1u);
  EXPECT_TRUE(player.lapValid);
  // 400 ms late: the next due time lies 300 ms in the past; the debt is given up.
  ASSERT_NE(TickAt(1900), nullptr);
  EXPECT_DOUBLE_EQ(player.dueMs, 2000);
  EXPECT_FALSE(player.lapValid);
  EXPECT_EQ(log.Count("anim-resync"), 1u);
  EXPECT_TRUE(log.Has("anim-resync debt=300ms frame=2/4")) << log.Text();
}

TEST_F(PlayerTest, ALapEndsWithOneLoopLine) {
  ASSERT_TRUE(StartWith(FullSet({100, 100, 100})));
  LogCapture log;
  const double start = now;
  ASSERT_NE(TickAt(start + 100), nullptr);
  ASSERT_NE(TickAt(start + 203), nullptr);
  ASSERT_NE(TickAt(start + 300), nullptr);
  EXPECT_EQ(player.currentFrame, 0u);
  // A pause spoils the next lap.
  player.TogglePause(nullptr);
  player.TogglePause(nullptr);
  for (double t : {400.0, 500.0, 600.0}) ASSERT_NE(TickAt(start + t), nullptr);
  EXPECT_EQ(log.Count("anim-loop"), 2u);  // one per lap
  EXPECT_TRUE(log.Has("anim-loop frames=3 mode=resident lap=300.0ms target=300ms err=+0.00% jit=3.0ms")) << log.Text();
  EXPECT_TRUE(log.Has("anim-loop frames=3 mode=resident lap=resync"));
}

TEST_F(PlayerTest, ResidentDiffComposesOffsetsDisposalAndBlendAndCopiesOnlyTheDirtyRectangle) {
  LogCapture log;
  ASSERT_TRUE(StartWith(DiffSet()));
  EXPECT_FALSE(player.fullFrames);
  auto b1 = TickAt(now);
  ASSERT_NE(b1, nullptr);
  EXPECT_EQ(PixelAt(b1, 0, 0), kRed);
  EXPECT_EQ(PixelAt(b1, 1, 1), kGreen);
  EXPECT_EQ(PixelAt(b1, 2, 2), kGreen);
  EXPECT_EQ(PixelAt(b1, 3, 3), kRed);
  auto b2 = TickAt(player.dueMs);
  ASSERT_EQ(b2, b1);  // the same bitmap, updated in place
  EXPECT_EQ(PixelAt(b2, 1, 1), kClear);  // frame 1 disposed
  EXPECT_EQ(PixelAt(b2, 3, 0), kBlue);
  EXPECT_EQ(PixelAt(b2, 0, 0), kRed);
  EXPECT_EQ(player.dirtyRect.left, 1);
  EXPECT_EQ(player.dirtyRect.right, 4);
  EXPECT_EQ(player.dirtyRect.bottom, 3);
  auto b3 = TickAt(player.dueMs);
  for (uint32_t y = 0; y < 4; ++y) EXPECT_EQ(PixelAt(b3, 0, y), kGreen);  // padded rows land right
  EXPECT_EQ(PixelAt(b3, 1, 0), kRed);
  EXPECT_EQ(log.Count("anim-bmp create"), 1u);
  // Back to frame 0 and a jump forwards rebuild the canvas from the start.
  auto b0 = TickAt(player.dueMs);
  EXPECT_EQ(PixelAt(b0, 1, 1), kRed);
  EXPECT_EQ(PixelAt(b0, 0, 1), kRed);
  auto j = player.Seek(dc.get(), nullptr, 1, 2);
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(PixelAt(j, 1, 1), kClear);
  EXPECT_EQ(PixelAt(j, 3, 0), kBlue);
}

TEST_F(PlayerTest, AFrameThatRestoresThePreviousPictureLeavesNoTrail) {
  // Red canvas; a green 2x2 at (1,1) with disposal 3; a blue pixel at (0,0): the green
  // area is red again for the blue frame, stepping and after a jump alike.
  vrellcore::AnimSet s;
  s.canvasWidth = 4;
  s.canvasHeight = 4;
  s.frames.push_back(Frame(Solid(4, 4, kRed), 50));
  s.frames.push_back(Frame(Solid(2, 2, kGreen), 50, 1, 1, 2, 3));
  s.frames.push_back(Frame(Solid(1, 1, kBlue), 50, 0, 0, 2, 0));
  vrellcore::AnimKeyframe k;  // a snapshot of the restoring frame cannot restore: unused
  k.frameIndex = 1;
  k.canvas = Solid(4, 4, kGreen);
  s.keyframes.push_back(k);
  ASSERT_TRUE(StartWith(std::move(s)));
  auto b1 = TickAt(now);
  ASSERT_NE(b1, nullptr);
  EXPECT_EQ(PixelAt(b1, 1, 1), kGreen);
  EXPECT_EQ(PixelAt(b1, 0, 0), kRed);
  auto b2 = TickAt(player.dueMs);
  ASSERT_NE(b2, nullptr);
  EXPECT_EQ(PixelAt(b2, 1, 1), kRed);
  EXPECT_EQ(PixelAt(b2, 2, 2), kRed);
  EXPECT_EQ(PixelAt(b2, 0, 0), kBlue);
  EXPECT_EQ(player.dirtyRect.left, 0);
  EXPECT_EQ(player.dirtyRect.right, 3);
  ASSERT_NE(player.Seek(dc.get(), nullptr, 1, 0), nullptr);
  auto j = player.Seek(dc.get(), nullptr, 1, 2);
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(PixelAt(j, 1, 1), kRed);
  EXPECT_EQ(PixelAt(j, 0, 0), kBlue);
  EXPECT_EQ(PixelAt(j, 3, 3), kRed);
}

TEST_F(PlayerTest, BackwardSeekRestartsFromTheNearestKeyframe) {
  vrellcore::AnimSet s = DiffSet();
  vrellcore::AnimKeyframe k;
  k.frameIndex = 2;
  k.canvas = Solid(4, 4, kBlue);  // deliberately unlike the composed frame: shows it was used
  s.keyframes.push_back(k);
  ASSERT_TRUE(StartWith(std::move(s)));
  ASSERT_NE(player.Seek(dc.get(), nullptr, 1, 3), nullptr);
  auto b = player.Seek(dc.get(), nullptr, 1, 2);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(PixelAt(b, 0, 0), kBlue);
  EXPECT_EQ(PixelAt(b, 1, 1), kBlue);
}

TEST_F(PlayerTest, StepsAndSeeksPauseAndWrapOrClamp) {
  ASSERT_TRUE(StartWith(FullSet({40, 40, 40})));
  LogCapture log;
  auto last = player.Step(dc.get(), nullptr, 1, -1);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(player.currentFrame, 2u);
  EXPECT_EQ(PixelAt(last, 0, 0), kBlue);
  EXPECT_FALSE(player.playing);
  EXPECT_EQ(TickAt(now + 1000), nullptr);  // paused: no frame
  ASSERT_NE(player.Step(dc.get(), nullptr, 1, +1), nullptr);
  EXPECT_EQ(player.currentFrame, 0u);
  ASSERT_NE(player.Seek(dc.get(), nullptr, 1, 99), nullptr);
  EXPECT_EQ(player.currentFrame, 2u);
  EXPECT_EQ(player.Seek(dc.get(), nullptr, 1, 2), nullptr);  // already shown
  EXPECT_TRUE(player.TogglePause(nullptr));
  ASSERT_NE(player.Seek(dc.get(), nullptr, 1, 0), nullptr);
  EXPECT_EQ(player.Step(nullptr, nullptr, 1, 1), nullptr);  // no device context
  EXPECT_TRUE(log.Has("anim-step dir=-1 frame=2/3"));
  EXPECT_TRUE(log.Has("anim-seek frame=2/3"));
  EXPECT_TRUE(log.Has("anim-seek autopause frame=2/3"));
  EXPECT_EQ(log.Count("anim-seek frame="), 2u);  // the seek to the shown frame logs nothing
}

TEST_F(PlayerTest, ANewDeviceGenerationGetsANewBitmap) {
  ASSERT_TRUE(StartWith(FullSet({40, 40, 40})));
  LogCapture log;
  auto a = TickAt(now, 1);
  auto b = TickAt(player.dueMs, 1);
  EXPECT_EQ(a, b);
  auto c = TickAt(player.dueMs, 2);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c, a);
  EXPECT_EQ(player.bitmapGeneration, 2u);
  EXPECT_EQ(PixelAt(c, 0, 0), kRed);
  EXPECT_EQ(log.Count("anim-bmp create 4x3 gen=1"), 1u);
  EXPECT_EQ(log.Count("anim-bmp create 4x3 gen=2"), 1u);
  // Seek to the shown frame of an older bitmap's generation is not "nothing to change".
  EXPECT_NE(player.Seek(dc.get(), nullptr, 3, player.currentFrame), nullptr);
}

TEST_F(PlayerTest, AFailedBitmapTriesTheSameFrameAgain) {
  ASSERT_TRUE(StartWith(FullSet({40, 70, 40})));
  device->MarkRemoved(static_cast<HRESULT>(0x887A0005u));
  EXPECT_EQ(TickAt(now), nullptr);
  EXPECT_EQ(player.currentFrame, 0u);
  ASSERT_EQ(plat::gfx::Device::Create(plat::gfx::DriverType::Hardware, device), S_OK);
  dc = std::make_unique<plat::gfx::DeviceContext>(device);
  ASSERT_NE(TickAt(now + 70, 2), nullptr);
  EXPECT_EQ(player.currentFrame, 1u);
}

TEST_F(PlayerTest, PaddedFramesUploadTheirOwnRows) {
  // Whole-canvas frames whose rows are padded to 40 bytes (width x 4 = 12).
  vrellcore::AnimSet s;
  s.canvasWidth = 3;
  s.canvasHeight = 3;
  vrellcore::ImageData f0 = Solid(3, 3, kRed, 40), f1 = Solid(3, 3, kGreen, 40);
  std::memcpy(f1.pixels.get() + 2 * 40 + 2 * 4, &kBlue, 4);  // one distinct pixel in the last row
  s.frames.push_back(Frame(f0, 40));
  s.frames.push_back(Frame(f1, 40));
  ASSERT_TRUE(StartWith(std::move(s)));
  auto b = TickAt(now);
  ASSERT_NE(b, nullptr);
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 3; ++x) EXPECT_EQ(PixelAt(b, x, y), x == 2 && y == 2 ? kBlue : kGreen) << x << "," << y;
  auto c = TickAt(player.dueMs);  // in place over the same bitmap
  ASSERT_EQ(c, b);
  EXPECT_EQ(PixelAt(c, 2, 2), kRed);
  EXPECT_EQ(PixelAt(c, 0, 1), kRed);
}

TEST_F(PlayerTest, StreamMissesWaitForTheRingAndAFailedStreamPauses) {
  auto stream = std::make_shared<FakeStream>(3, 2, 2, 40);
  vrellcore::AnimSet s;
  s.canvasWidth = s.canvasHeight = 2;
  s.stream = stream;
  ASSERT_TRUE(StartWith(std::move(s)));
  EXPECT_EQ(stream->playheads.back(), 1u);
  LogCapture log;
  EXPECT_EQ(TickAt(now), nullptr);
  EXPECT_TRUE(player.pending);
  EXPECT_EQ(player.pendingFrame, 1u);
  EXPECT_EQ(TickAt(now + 15), nullptr);
  stream->Ready(1, kGreen, 16);
  auto b = TickAt(now + 30);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(PixelAt(b, 1, 1), kGreen);
  EXPECT_FALSE(player.pending);
  EXPECT_EQ(stream->playheads.back(), 2u);  // decoding ahead
  stream->failed = true;
  EXPECT_EQ(TickAt(player.dueMs), nullptr);
  EXPECT_EQ(TickAt(now + 15), nullptr);
  EXPECT_FALSE(player.playing);
  EXPECT_FALSE(player.pending);
  player.Stop(nullptr, &engine);
  EXPECT_TRUE(stream->stopped);
  // The next animation, within the same second, waits without a second line.
  auto next = std::make_shared<FakeStream>(3, 2, 2, 40);
  vrellcore::AnimSet n;
  n.canvasWidth = n.canvasHeight = 2;
  n.stream = next;
  ASSERT_TRUE(StartWith(std::move(n)));
  EXPECT_EQ(TickAt(now), nullptr);
  EXPECT_TRUE(player.pending);
  EXPECT_EQ(log.Count("anim-wait frame=1/3 (stream ring miss)"), 1u);
  EXPECT_EQ(log.Count("anim-wait"), 1u);  // at most once a second
  EXPECT_TRUE(log.Has("anim-stream failed — 일시정지 (frame=2)"));
}
