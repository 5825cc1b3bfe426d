// The animation stream over a producer made in the test: sizing, the ring window ahead of
// the playhead, snapshots on a jump back, stopping, and the entry's clean-up of a stream
// whose route failed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/decode/anim_decode.h"
#include "core/decode/anim_stream.h"
#include "tests/support/log_capture.h"

using namespace vrellcore;

namespace {

constexpr uint64_t kMiB = 1048576ull;

// What a producer did, kept beyond its life.
struct Record {
  // Atomic because the stream's thread writes these while the test reads them. The record must
  // outlive the stream, since the producer's destructor still writes to it.
  std::atomic<int> nextCalls{0}, rewinds{0}, restores{0};
  std::atomic<uint64_t> lastRestored{0};
  std::atomic<bool> destroyed{false};
  // While closed, NextFrame waits for the gate to open.
  std::mutex mu;
  std::condition_variable cv;
  // Read and changed under mu, and cv is notified after it opens.
  bool gateOpen = true;
  std::atomic<bool> inFrame{false};
};

// Frame k fills the canvas with the word k + 1 (on top of nothing: no composition state
// beyond the position).
class CountingProducer : public IAnimProducer {
 public:
  CountingProducer(uint64_t n, uint32_t w, uint32_t h, bool snapshots, Record* rec) : snapshots_(snapshots), rec_(rec) {
    canvasWidth = w;
    canvasHeight = h;
    delays.assign(static_cast<size_t>(n), 40);
  }
  ~CountingProducer() override { rec_->destroyed = true; }
  bool NextFrame(uint8_t* dst) override {
    if (!dst || position_ >= delays.size()) return false;
    rec_->nextCalls++;
    {
      // Announces that a frame is in hand, then waits while the gate is closed. The wait tests the
      // flag under the lock, so an opening cannot be missed, and an open gate lets the frame
      // through at once.
      std::unique_lock<std::mutex> lock(rec_->mu);
      rec_->inFrame = true;
      rec_->cv.notify_all();
      rec_->cv.wait(lock, [&] { return rec_->gateOpen; });
      rec_->inFrame = false;
    }
    // Counting from 1 keeps frame 0 apart from a zeroed canvas.
    const uint32_t v = static_cast<uint32_t>(position_ + 1);
    for (size_t i = 0; i < static_cast<size_t>(canvasWidth) * canvasHeight; ++i) std::memcpy(dst + i * 4, &v, 4);
    ++position_;
    return true;
  }
  uint64_t Position() const override { return position_; }
  bool Rewind() override {
    rec_->rewinds++;
    position_ = 0;
    return true;
  }
  bool CanSnapshot() const override { return snapshots_; }
  // Writes nothing into dst: the picture depends on the position alone, which RestoreCanvas gets
  // as its index.
  bool SaveCanvas(uint8_t* dst) override { return snapshots_ && dst; }
  bool RestoreCanvas(uint64_t index, const uint8_t* src) override {
    if (!snapshots_ || !src) return false;
    rec_->restores++;
    rec_->lastRestored = index;
    // The index is the next frame to make, so after a restore to 20 NextFrame fills the canvas
    // with 21.
    position_ = index;
    return true;
  }

 private:
  uint64_t position_ = 0;
  bool snapshots_;
  Record* rec_;
};

template <typename F>
bool WaitFor(F done) {
  // The deadline turns a stream that never delivers into a failed test instead of a hanging one.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

uint32_t FirstWord(const ImageData& d) {
  uint32_t v = 0;
  std::memcpy(&v, d.pixels.get(), 4);
  return v;
}

// Brings the playhead to frame k the player's way and waits for it.
bool Reach(AnimStream& s, size_t k) {
  // The playhead moves first, because only frames in the window ahead of it are made. The word k +
  // 1 then proves that the picture is frame k and not another one left in the ring.
  s.SetPlayhead(k);
  ImageData d;
  return WaitFor([&] { return s.TryGetFrame(k, d); }) && FirstWord(d) == k + 1;
}

// Lets the route function reach the test's record; it is set before the decode starts.
Record* g_attachRecord = nullptr;
bool AttachThenFail(const AnimBytes&, uint64_t, uint64_t budget, AnimSet& out, const CancelToken* cancel,
                    const char** mode) {
  *mode = "stream";
  EXPECT_TRUE(out.AttachStream(std::make_unique<CountingProducer>(6, 2, 2, false, g_attachRecord), budget, 2, 2, cancel));
  return false;
}

}  // namespace

TEST(AnimStreamSizing, RingSnapshotsAndIntervalFollowTheBudget) {
  // The ring has at most 8 canvases, no more than there are frames, and keeps 2 even when the
  // budget holds barely one. The intervals fit the frames divided by the snapshots and rounded up,
  // with 8 as the least: 300 / 16 gives 19, 40 / 2 gives 20, and 3 / 16 gives 8.
  const struct {
    uint64_t frames, canvasBytes, budget;
    bool snap;
    uint64_t ring, kfMax, interval;
  } cases[] = {
      {300, 4000000, 512 * kMiB, true, 8, 16, 19},
      {300, 64000000, 64 * kMiB, true, 2, 0, 0},
      {3, 4000000, 512 * kMiB, true, 3, 16, 8},
      {300, 4000000, 512 * kMiB, false, 8, 0, 0},
      {40, 1000, 5 * 1000, true, 2, 2, 20},
  };
  for (const auto& c : cases) {
    const AnimStreamSizing s = SizeAnimStream(c.frames, c.canvasBytes, c.budget, c.snap);
    EXPECT_EQ(s.ring, c.ring) << c.frames << " " << c.canvasBytes;
    EXPECT_EQ(s.snapshotMax, c.kfMax) << c.frames << " " << c.canvasBytes;
    EXPECT_EQ(s.interval, c.interval) << c.frames << " " << c.canvasBytes;
  }
  // The ring, the work canvas and the producer's canvases must fit the image budget.
  EXPECT_FALSE(AnimStreamCanvasesFit(2, 2, 1ull << 30, 4ull << 30));
  EXPECT_TRUE(AnimStreamCanvasesFit(2, 2, 1ull << 30, 5ull << 30));
  EXPECT_TRUE(AnimStreamCanvasesFit(8, 0, 1000, 9000));
  EXPECT_FALSE(AnimStreamCanvasesFit(8, 1, 1000, 9999));
}

TEST(AnimStream, StartsWithItsLineAndServesTheWindowAheadOfThePlayhead) {
  LogCapture log;
  Record rec;
  {
    // A canvas of 4,000,000 bytes matches the first sizing case, which gives the ring of 8, the 16
    // snapshots and the interval of 19 in the log line.
    auto s = MakeAnimStream(std::make_unique<CountingProducer>(300, 1000, 1000, true, &rec), 512 * kMiB);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Width(), 1000u);
    EXPECT_EQ(s->Height(), 1000u);
    EXPECT_EQ(s->FrameCount(), 300u);
    EXPECT_EQ(s->FrameDelayMs(299), 40);
    // A frame number past the end gets a default of 100 ms.
    EXPECT_EQ(s->FrameDelayMs(300), 100);
    ImageData d;
    ASSERT_TRUE(WaitFor([&] { return s->TryGetFrame(7, d); }));
    EXPECT_EQ(d.width, 1000u);
    EXPECT_EQ(d.stride, 4000u);
    EXPECT_TRUE(d.animated);
    EXPECT_EQ(FirstWord(d), 8u);
    EXPECT_FALSE(s->TryGetFrame(8, d));  // beyond the ring of 8
    // The playhead wraps at the frame count, 302 - 300 = 2, and the window becomes frames 2 to 9.
    s->SetPlayhead(302);                 // frame 2
    ASSERT_TRUE(WaitFor([&] { return s->TryGetFrame(9, d); }));
    EXPECT_FALSE(s->TryGetFrame(0, d));  // left the window
    EXPECT_FALSE(s->Failed());
  }
  // Leaving the block dropped the stream, which must let go of its producer before the record
  // does.
  EXPECT_TRUE(rec.destroyed);
  EXPECT_TRUE(log.Has("anim stream start frames=300 canvas=1000x1000 ring=8 kfMax=16 interval=19")) << log.Text();
  EXPECT_TRUE(log.Has("anim stream end restarts=0 failed=0"));
}

TEST(AnimStream, AJumpBackRestoresTheNearestSnapshotAndWithoutOneRewinds) {
  LogCapture log;
  Record snap, plain;
  {
    // 40 frames of 1000 bytes in a budget of 5000: ring 2, two snapshots 20 frames apart.
    auto s = MakeAnimStream(std::make_unique<CountingProducer>(40, 25, 10, true, &snap), 5000);
    ASSERT_TRUE(s);
    // Plays forward frame by frame so that the snapshot at 20 exists before the jump.
    for (size_t k = 0; k <= 30; ++k) ASSERT_TRUE(Reach(*s, k)) << k;
    EXPECT_EQ(snap.restores.load(), 0);
    // Frame 25 has left the ring of 2. The stream goes back to the snapshot at 20 and makes the
    // frames from there up to 25, without a rewind.
    ASSERT_TRUE(Reach(*s, 25));
    EXPECT_EQ(snap.restores.load(), 1);
    EXPECT_EQ(snap.lastRestored.load(), 20u);
    EXPECT_EQ(snap.rewinds.load(), 0);

    auto w = MakeAnimStream(std::make_unique<CountingProducer>(60, 25, 10, false, &plain), 5000);
    ASSERT_TRUE(w);
    for (size_t k = 0; k <= 50; ++k) ASSERT_TRUE(Reach(*w, k)) << k;
    const int before = plain.nextCalls.load();
    // This producer cannot save its canvas, so the way back to frame 1 leads through frame 0.
    ASSERT_TRUE(Reach(*w, 1));
    EXPECT_EQ(plain.rewinds.load(), 1);
    // Frames 0 and 1 again, and at most the ring's next frame after them.
    EXPECT_GE(plain.nextCalls.load() - before, 2);
    EXPECT_LE(plain.nextCalls.load() - before, 3);
  }
  EXPECT_TRUE(log.Has("anim stream end restarts=1 failed=0")) << log.Text();
}

TEST(AnimStream, StopEndsTheThreadWithinTheFrameInHand) {
  Record rec;
  {
    std::lock_guard<std::mutex> lock(rec.mu);
    // Closed before the stream exists, so its very first frame is held.
    rec.gateOpen = false;
  }
  auto s = MakeAnimStream(std::make_unique<CountingProducer>(10, 2, 2, true, &rec), 64 * kMiB);
  ASSERT_TRUE(s);
  // Makes sure that Stop arrives in the middle of a frame and not before it.
  ASSERT_TRUE(WaitFor([&] { return rec.inFrame.load(); }));
  // The gate is still closed here and this same thread opens it below, so Stop has to return
  // without waiting for the frame to finish.
  s->Stop();
  {
    std::lock_guard<std::mutex> lock(rec.mu);
    rec.gateOpen = true;
  }
  rec.cv.notify_all();
  // The producer goes away while the test still holds the stream.
  ASSERT_TRUE(WaitFor([&] { return rec.destroyed.load(); }));
  EXPECT_EQ(rec.nextCalls.load(), 1);
  ImageData d;
  // The frame that was in hand is not served after the stop, and stopping does not count as a
  // failure.
  EXPECT_FALSE(s->TryGetFrame(0, d));
  EXPECT_FALSE(s->Failed());
}

TEST(AnimStream, NoProducerOrTooFewFramesMakeNoStream) {
  EXPECT_FALSE(MakeAnimStream(nullptr, 64 * kMiB));
  Record rec;
  EXPECT_FALSE(MakeAnimStream(std::make_unique<CountingProducer>(1, 2, 2, false, &rec), 64 * kMiB));
  // The producer was handed over with the call, so it is destroyed even though no stream was made.
  EXPECT_TRUE(rec.destroyed);
  AnimSet set;
  EXPECT_FALSE(set.AttachStream(nullptr, 64 * kMiB, 2, 2, nullptr));
  EXPECT_TRUE(set.Empty());
}

TEST(AnimStream, ARouteThatFailsAfterAttachingLeavesTheStreamStoppedAndOutEmpty) {
  Record rec;
  g_attachRecord = &rec;
  // The route attaches a running stream and then reports failure, so cleaning up falls to
  // DecodeAnimation.
  ReplaceAnimRoute(AnimContainer::Gif, &AttachThenFail);
  std::vector<uint8_t> bytes(32, 0);
  std::memcpy(bytes.data(), "GIF89a", 6);
  std::shared_ptr<uint8_t[]> p(new uint8_t[bytes.size()]());
  std::memcpy(p.get(), bytes.data(), bytes.size());
  AnimSet out;
  EXPECT_FALSE(DecodeAnimation(p, bytes.size(), out, nullptr));
  // Given back by hand, since this test has no fixture to do it.
  ReplaceAnimRoute(AnimContainer::Gif, nullptr);
  EXPECT_TRUE(out.Empty());
  EXPECT_FALSE(out.stream);
  // The last share went with out: the stream stopped and joined its thread.
  EXPECT_TRUE(rec.destroyed);
}
