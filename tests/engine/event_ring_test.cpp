/*
 * Checks how an Engine hands results over: the event queue that PushEvent fills and PopEvent
 * drains, and the ready picture that Publish stores and TakeReadyImage returns. The queue holds 32
 * events, so the first two tests push past that and compare the surviving indices and the logged
 * reason for the loss. The PublishTest cases call Publish and ReportDecodeFailed directly, without
 * Start, and set the engine's epoch and list generation by hand to make a request current,
 * superseded or out of date.
 */
#include <gtest/gtest.h>

#include "tests/engine/engine_fixtures.h"

using enginetest::LogCapture;
using enginetest::Picture;
using engine::Engine;
using engine::EngineEvent;
using engine::EngineEventKind;
using engine::MakeEvent;

namespace {

// Pops until nothing is left, so the result is in drain order, side slots included, and a second
// call sees just what was pushed in between.
std::vector<EngineEvent> DrainAll(Engine& e) {
  std::vector<EngineEvent> out;
  EngineEvent ev;
  while (e.PopEvent(ev)) out.push_back(ev);
  return out;
}

}  // namespace

// Plain events lose their oldest: pushes 33 to 40 drop indices 0 to 7, so got[0] is 8 and got[31]
// is 39.
TEST(EventRing, FortyPlainEventsKeepTheNewest32) {
  LogCapture log;
  Engine e(nullptr, nullptr);
  for (int i = 0; i < 40; ++i) e.PushEvent(MakeEvent(EngineEventKind::FolderEnumDone, i, 1, 0));
  const auto got = DrainAll(e);
  ASSERT_EQ(got.size(), 32u);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(got[i].index, i + 8);
  EXPECT_EQ(log.Count("overflow drop=FolderEnumDone why=oldest"), 8u);
  EXPECT_TRUE(log.Has("n=8"));
}

TEST(EventRing, OverflowChoosesTheVictimByStickyClass) {
  struct Case {
    const char* name;
    std::vector<EngineEvent> queued;  // 32 events
    EngineEvent incoming;
    std::vector<std::int32_t> expectedIndices;  // drain order
    const char* expectedLog;
  };
  auto fill = [](EngineEventKind kind, int n, int base) {
    std::vector<EngineEvent> v;
    for (int i = 0; i < n; ++i) v.push_back(MakeEvent(kind, base + i, 0, 0));
    return v;
  };
  std::vector<Case> cases;
  {
    auto q = fill(EngineEventKind::ExifDone, 31, 100);
    // Index 7 lies outside 100 to 130, so the loop below can leave it out by index. The newer
    // ImageReady joins at the end, not in the freed place.
    q.insert(q.begin() + 5, MakeEvent(EngineEventKind::ImageReady, 7, 1, 0));
    std::vector<std::int32_t> order;
    for (auto& ev : q)
      if (ev.index != 7) order.push_back(ev.index);
    order.push_back(8);
    cases.push_back({"image-ready superseded", q, MakeEvent(EngineEventKind::ImageReady, 8, 2, 0), order,
                     "overflow drop=ImageReady why=superseded"});
  }
  {
    // The thumbnails belong to different items, yet the 33rd still replaces the oldest, leaving 1
    // to 32.
    auto q = fill(EngineEventKind::ThumbReady, 32, 0);
    std::vector<std::int32_t> order;
    for (int i = 1; i < 32; ++i) order.push_back(i);
    order.push_back(32);
    cases.push_back({"thumbs of 33 items", q, MakeEvent(EngineEventKind::ThumbReady, 32, 0, 32), order,
                     "overflow drop=ThumbReady why=superseded"});
  }
  {
    auto q = fill(EngineEventKind::ExifDone, 32, 0);
    std::vector<std::int32_t> order;
    for (int i = 0; i < 32; ++i) order.push_back(i);
    order.push_back(77);  // the side slot comes after every queued event
    cases.push_back({"image-ready to its side slot", q, MakeEvent(EngineEventKind::ImageReady, 77, 3, 0), order,
                     "overflow drop=ImageReady why=sticky"});
  }
  {
    auto q = fill(EngineEventKind::ExifDone, 31, 0);
    // The sticky event is already queued at position 10 when a plain one arrives. It gives up its
    // place but is not lost: it drains last, after 99.
    q.insert(q.begin() + 10, MakeEvent(EngineEventKind::ZoomUpgraded, 55, 0, 0));
    std::vector<std::int32_t> order;
    for (int i = 0; i < 31; ++i) order.push_back(i);
    order.push_back(99);
    order.push_back(55);
    cases.push_back({"zoom upgrade moves aside", q, MakeEvent(EngineEventKind::ExifDone, 99, 0, 0), order,
                     "overflow drop=ZoomUpgraded why=sticky"});
  }
  for (const Case& c : cases) {
    // A fresh capture and engine for each row keep one row's log lines and events from satisfying
    // the next.
    LogCapture log;
    Engine e(nullptr, nullptr);
    ASSERT_EQ(c.queued.size(), 32u) << c.name;
    for (const auto& ev : c.queued) e.PushEvent(ev);
    e.PushEvent(c.incoming);
    const auto got = DrainAll(e);
    std::vector<std::int32_t> indices;
    for (const auto& ev : got) indices.push_back(ev.index);
    EXPECT_EQ(indices, c.expectedIndices) << c.name;
    EXPECT_TRUE(log.Has(c.expectedLog)) << c.name << "\n" << log.Text();
  }
}

class PublishTest : public ::testing::Test {
 protected:
  PublishTest() : engine(&enginetest::UiProbe::Wake, &probe) {}
  engine::NavRequest Request(std::uint64_t epoch, std::int32_t index) {
    engine::NavRequest r;
    r.epoch = epoch;
    r.index = index;
    r.listGeneration = engine.listGeneration.load();
    r.openGeneration = engine.openGeneration.load();
    return r;
  }
  // Publishes as a decode of requestEpoch would. The token compares two live engine counters with
  // their start values: a moved epoch means superseded, which a finishing pin may survive, while a
  // moved list generation is final.
  bool PublishWithPin(std::uint64_t requestEpoch, bool finishing, std::uint64_t hardStart) {
    vrellcore::DisplayPin pin;
    pin.finishing = finishing;
    vrellcore::CancelToken token;
    token.supersedeCounter = &engine.epoch;
    token.supersedeStart = requestEpoch;
    token.hardCounter = &engine.listGeneration;
    token.hardStart = hardStart;
    token.pin = &pin;
    foundation::TraceRecord trace;
    return engine.Publish(Picture(64, 48, 64, 48), Request(requestEpoch, 3), 3, L"/x/a.jpg", trace, &token);
  }
  // Declared before the engine, which holds its address, so it is built first and destroyed last.
  enginetest::UiProbe probe;
  Engine engine;
};

TEST_F(PublishTest, SupersededPictureNeedsAFinishingPinAndTheSameList) {
  engine.epoch = 8;
  EXPECT_FALSE(PublishWithPin(7, false, 0));
  EXPECT_TRUE(PublishWithPin(7, true, 0));
  engine::ReadyImage ready;
  ASSERT_TRUE(engine.TakeReadyImage(ready));
  EXPECT_TRUE(ready.pinned);
  EXPECT_EQ(ready.epoch, 7u);
  EXPECT_EQ(ready.trace.pinned, 1);
  EXPECT_EQ(engine.handledEpoch.load(), 7u);
  EXPECT_GE(probe.wakes.load(), 1);
  engine.listGeneration = 1;
  EXPECT_FALSE(PublishWithPin(7, true, 0));  // the hard counter moved
  EXPECT_FALSE(engine.TakeReadyImage(ready));  // a pinned picture of the old list is not wanted
  // The hard counter matches again here, so epoch 6 being behind the published 7 is what refuses
  // it.
  EXPECT_FALSE(PublishWithPin(6, true, 1));  // older than the picture already published
}

TEST_F(PublishTest, TakeReturnsTheSamePictureUntilANewEpoch) {
  engine.epoch = 1;
  foundation::TraceRecord trace;
  ASSERT_TRUE(engine.Publish(Picture(64, 48, 64, 48), Request(1, 2), 2, L"/x/b.jpg", trace, nullptr));
  engine::ReadyImage a, b;
  ASSERT_TRUE(engine.TakeReadyImage(a));
  ASSERT_TRUE(engine.TakeReadyImage(b));
  // Compares pointers: both takes share one pixel buffer.
  EXPECT_EQ(a.image.pixels, b.image.pixels);
  EXPECT_EQ(a.index, 2);
  EXPECT_EQ(a.path, L"/x/b.jpg");
  EXPECT_EQ(a.trace.index, 2);
  engine.Navigate(5, +1);  // no list: the request waits in the slot
  EXPECT_FALSE(engine.TakeReadyImage(b));
  const auto events = DrainAll(engine);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, static_cast<std::uint8_t>(EngineEventKind::ImageReady));
  EXPECT_EQ(events[0].eventEpoch, 1u);
}

// A failure of the older epoch 3 must not move handledEpoch back from 5, but it is still reported
// by an event and can be queried with its own path.
TEST_F(PublishTest, LateFailureKeepsTheHandledEpoch) {
  LogCapture log;
  engine.epoch = 5;
  foundation::TraceRecord trace;
  ASSERT_TRUE(engine.Publish(Picture(8, 8, 8, 8), Request(5, 0), 0, L"/x/c.jpg", trace, nullptr));
  engine.ReportDecodeFailed(Request(3, 1), L"/x/d.jpg");
  EXPECT_EQ(engine.handledEpoch.load(), 5u);
  EXPECT_TRUE(log.Has("handled-epoch keep=5 late=3"));
  engine::EpochInfo info;
  EXPECT_TRUE(engine.QueryHandledEpoch(3, info));
  EXPECT_EQ(info.path, L"/x/d.jpg");
  EXPECT_FALSE(engine.QueryHandledEpoch(5, info));
  const auto events = DrainAll(engine);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].kind, static_cast<std::uint8_t>(EngineEventKind::DecodeFailed));
  EXPECT_EQ(events[1].argument, 0u);
}
