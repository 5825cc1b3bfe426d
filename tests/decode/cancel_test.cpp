/*
 * Checks when a cancel token reports that a decode should stop and when a display pin holds that
 * back. A token compares a live counter with the value stored in it, so these tests cancel by
 * changing the counter after the token is built. IsCancelled asks the pin and may set its
 * finishing flag, while TokenCancelled goes by the flag as it stands.
 */
#include "core/decode/cancel.h"

#include <gtest/gtest.h>

#include "core/base/perf_log.h"
#include "tests/support/log_capture.h"

using namespace vrellcore;

TEST(CancelToken, NullAndUnsetCountersNeverCancel) {
  EXPECT_FALSE(IsCancelled(nullptr));
  CancelToken t;
  EXPECT_FALSE(IsCancelled(&t));
  EXPECT_FALSE(TokenCancelled(&t));
}

TEST(CancelToken, HardGenerationCancelsEvenFinishingPins) {
  std::atomic<uint64_t> epoch{5}, list{9};
  DisplayPin pin;
  pin.finishing = true;
  // Both counters equal their stored values (5 and 9), so nothing is cancelled yet. The finishing
  // pin outweighs the change of epoch to 6, but not the change of list to 10.
  CancelToken t{&epoch, 5, &list, 9, &pin};
  EXPECT_FALSE(IsCancelled(&t));
  epoch = 6;
  EXPECT_FALSE(IsCancelled(&t));  // superseded but pinned
  list = 10;
  EXPECT_TRUE(IsCancelled(&t));
  EXPECT_TRUE(TokenCancelled(&t));
}

TEST(CancelToken, SupersededWithoutPinCancels) {
  std::atomic<uint64_t> epoch{1};
  CancelToken t{&epoch, 1, nullptr, 0, nullptr};
  epoch = 2;
  EXPECT_TRUE(IsCancelled(&t));
}

TEST(DisplayPin, FinishesAtTheMinimumTimeOnceAndThenHoldsWithoutTheClock) {
  LogCapture log;
  // 150 ms have passed, short of the 200 ms minimum, so the superseded decode is dropped. Moving
  // the start to 250 ms ago passes the minimum.
  std::atomic<double> start{perf::NowMs() - 150.0};
  std::atomic<uint64_t> epoch{1};
  DisplayPin pin;
  pin.startMs = &start;
  pin.minMs = 200.0;
  pin.seq = 77;
  pin.index = 3;
  CancelToken t{&epoch, 1, nullptr, 0, &pin};
  epoch = 2;
  EXPECT_TRUE(IsCancelled(&t));
  EXPECT_FALSE(pin.finishing);
  start = perf::NowMs() - 250.0;
  EXPECT_FALSE(IsCancelled(&t));
  EXPECT_TRUE(pin.finishing);
  start = perf::NowMs() + 1e9;  // a later publish moves the start: the pin still holds
  EXPECT_FALSE(IsCancelled(&t));
  EXPECT_EQ(log.Count("[nav] pinned idx=3 elapsed="), 1u);
  EXPECT_TRUE(log.Has("(seq=77) — 최소 표시 주기 보장: 완주"));
}

TEST(DisplayPin, CallbackHoldsWithoutSettingFinishing) {
  DisplayPin pin;
  pin.callback = [](void* u) { return *static_cast<bool*>(u); };
  bool hold = true;
  pin.user = &hold;
  EXPECT_TRUE(ShouldFinishPinned(&pin));
  EXPECT_FALSE(pin.finishing);
  hold = false;
  EXPECT_FALSE(ShouldFinishPinned(&pin));  // no start time: time never holds
}

TEST(DisplayPin, PoolCallbackReadsOnlyTheFinishingFlag) {
  std::atomic<double> start{0.0};  // long ago: asking the pin would let it finish
  std::atomic<uint64_t> epoch{1};
  DisplayPin pin;
  pin.startMs = &start;
  CancelToken t{&epoch, 1, nullptr, 0, &pin};
  epoch = 2;
  EXPECT_TRUE(TokenCancelled(&t));
  EXPECT_FALSE(pin.finishing);
  pin.finishing = true;
  EXPECT_FALSE(TokenCancelled(&t));
}
