#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/decode/fixtures.h"
#include "tests/engine/engine_fixtures.h"
#include "tests/support/engine_test_access.h"
#include "tests/support/test_env.h"
#include "viewer/engine/stage_readers.h"

using enginetest::LogCapture;
using enginetest::UiProbe;
using engine::Engine;
using engine::EngineTestAccess;
using engine::EngineEventKind;
using vrellcore::ImageData;

namespace {

bool HasEvent(const std::vector<engine::EngineEvent>& events, std::uint64_t epoch, std::uint32_t argument) {
  for (const auto& e : events)
    if (e.kind == static_cast<std::uint8_t>(EngineEventKind::ImageReady) && e.eventEpoch == epoch &&
        e.argument == argument)
      return true;
  return false;
}

// A 24-megapixel JPEG carrying an EXIF thumbnail of tw x th (none when tw is 0).
enginetest::Bytes PhotoWithThumb(int tw, int th) {
  static const enginetest::Bytes photo = fixtures::MakeJpeg(6000, 4000, 60);
  if (tw == 0) return photo;
  return fixtures::InsertSegment(photo, 0xE1, fixtures::ExifPayload(false, 1, fixtures::MakeJpeg(tw, th)));
}

}  // namespace

TEST(StageReaders, HalvingFollowsTheBoxRuleAndKeepsTheSourceFacts) {
  struct Case {
    std::uint32_t w, h, ew, eh;
  };
  const Case cases[] = {{750, 500, 375, 250}, {3, 3, 1, 1}, {5, 2, 2, 1}, {4, 4, 2, 2}};
  for (const Case& c : cases) {
    ImageData p = enginetest::Picture(c.w, c.h, 6000, 4000);
    p.orientation = 6;
    engine::HalveImage(p);
    EXPECT_EQ(p.width, c.ew);
    EXPECT_EQ(p.height, c.eh);
    EXPECT_EQ(p.stride, c.ew * 4);
    EXPECT_EQ(p.srcWidth, 6000u);
    EXPECT_EQ(p.orientation, 6u);
  }
  // Channel sums of the 2 x 2 box, shifted right by two; the odd column is clamped.
  ImageData p = enginetest::Picture(5, 1, 0, 0);
  const std::uint8_t row[20] = {0, 4, 8, 255, 4, 8, 12, 255, 100, 100, 100, 255, 0, 0, 0, 0, 8, 8, 8, 8};
  std::copy(row, row + 20, p.pixels.get());
  p.stride = 20;
  engine::HalveImage(p);
  ASSERT_EQ(p.width, 2u);
  EXPECT_EQ(p.pixels[0], 2);  // (0 + 4 + 0 + 4) >> 2
  EXPECT_EQ(p.pixels[4], 50);  // (100 + 0 + 100 + 0) >> 2
}

TEST(StageReaders, JpegHeadFactsAndFrameSizeStayInsideTheHead) {
  const enginetest::Bytes jpeg = fixtures::InsertSegment(fixtures::MakeJpeg(300, 200), 0xE1,
                                                         fixtures::ExifPayload(true, 6, fixtures::MakeJpeg(90, 60)));
  vrellcore::JpegExifHead head;
  std::uint32_t w = 0, h = 0;
  ASSERT_TRUE(engine::ParseJpegHead(jpeg.data(), jpeg.size(), head, &w, &h));
  EXPECT_EQ(head.orientation, 6u);
  EXPECT_GT(head.thumbSize, 0u);
  EXPECT_EQ(w, 300u);
  EXPECT_EQ(h, 200u);
  // Cut before the frame marker: no frame size, still a JPEG head.
  w = h = 0;
  ASSERT_TRUE(engine::ParseJpegHead(jpeg.data(), head.thumbOffset + 4, head, &w, &h));
  EXPECT_EQ(w, 0u);
  const std::uint8_t notJpeg[] = {0xFF, 0xD8, 0x00};
  EXPECT_FALSE(engine::ParseJpegHead(notJpeg, 3, head, &w, &h));
  EXPECT_FALSE(engine::ParseJpegHead(jpeg.data(), 2, head, &w, &h));
}

TEST(StageReaders, PngSizeNeedsSignatureHeaderAndBothSides) {
  enginetest::Bytes png = enginetest::MakePng(7, 5);
  std::uint32_t w = 0, h = 0;
  ASSERT_TRUE(engine::ReadPngSize(png.data(), png.size(), &w, &h));
  EXPECT_EQ(w, 7u);
  EXPECT_EQ(h, 5u);
  EXPECT_FALSE(engine::ReadPngSize(png.data(), 32, &w, &h));
  enginetest::Bytes zero = png;
  zero[19] = 0;
  zero[18] = 0;
  EXPECT_FALSE(engine::ReadPngSize(zero.data(), zero.size(), &w, &h));
  enginetest::Bytes noHeader = png;
  noHeader[12] = 'X';
  EXPECT_FALSE(engine::ReadPngSize(noHeader.data(), noHeader.size(), &w, &h));
}

TEST(StageReaders, TheFileHeadIsAtMost96KiBAndNeverAFifo) {
  const std::string dir = testenv::MakeTempDir("head");
  const std::string big = enginetest::WriteFile(dir, "big.bin", enginetest::Bytes(200000, 7));
  std::vector<std::uint8_t> head;
  ASSERT_TRUE(engine::ReadFileHead(enginetest::Wide(big), head));
  EXPECT_EQ(head.size(), engine::kFileHeadBytes);
  const std::string fifo = dir + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(engine::ReadFileHead(enginetest::Wide(fifo), head));
  EXPECT_FALSE(engine::ReadFileHead(enginetest::Wide(dir + "/missing"), head));
}

class FirstStage : public ::testing::Test {
 protected:
  FirstStage() : engine(&UiProbe::Wake, &probe) {
    dir = testenv::MakeTempDir("stage1");
    engine.clientWidth = 1000;
    engine.clientHeight = 700;
    engine.UpdateTargetSize(true, "size");
    // Only the decode thread decodes here: the strip flag keeps the pool idle.
    engine.stripActive.store(true);
  }
  ~FirstStage() override { engine.Shutdown(); }
  void Use(const std::vector<std::pair<std::string, enginetest::Bytes>>& named) {
    for (const auto& [name, bytes] : named) files.push_back(enginetest::WriteFile(dir, name, bytes));
    enginetest::FillListSized(list, files);
  }
  bool WaitFull(std::uint64_t epoch) {
    return probe.WaitFor(engine, [&](const auto& ev) { return HasEvent(ev, epoch, 0); });
  }
  // The request for index 0 while a worker (played by the test, which claims the index) has
  // just begun decoding it.
  void NavigateWhileAWorkerBegins() {
    ASSERT_TRUE(engine.ClaimInflight(0));
    engine.Start(&list);
    EngineTestAccess::MarkWorkerDecoding(engine, 0, 0);
    engine.Navigate(0, +1);
  }
  // Waits up to 20 s for the log to hold `text`.
  static bool LogSees(const LogCapture& log, const std::string& text) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!log.Sees(text) && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return log.Sees(text);
  }

  std::string dir;
  std::vector<std::string> files;
  filelist::FileList list;
  UiProbe probe;
  Engine engine;
};

TEST_F(FirstStage, ASlowJpegShowsItsExifThumbnailFirstThenTheFullUpgrade) {
  LogCapture log;
  Use({{"a.jpg", PhotoWithThumb(240, 160)}, {"b.jpg", PhotoWithThumb(240, 160)}});
  engine.Start(&list);
  engine.Navigate(1, +1);
  ASSERT_TRUE(WaitFull(1));
  engine.Shutdown();
  EXPECT_TRUE(HasEvent(probe.events, 1, 1)) << "first stage announced";
  EXPECT_TRUE(log.Has("publish thumb seq=1 idx=1 240x160 ")) << log.Text();
  EXPECT_TRUE(log.Has("publish full seq=1 idx=1 ")) << log.Text();
  EXPECT_TRUE(log.Has(" upgrade)")) << log.Text();
}

// A request for a picture another decode has (a preload worker's, played by the test) waits for
// it a moment, then makes its first stage meanwhile; the stage, held here as a slow one takes
// its time, gives way as soon as the other decode ends, and shows nothing of its own.
TEST_F(FirstStage, AStageMadeWhileAWorkerDecodesTheIndexGivesWayWhenTheWorkerEnds) {
  LogCapture log;
  Use({{"a.jpg", PhotoWithThumb(0, 0)}, {"b.jpg", PhotoWithThumb(0, 0)}});
  engine.firstStageHoldMsForTesting.store(60000);
  ASSERT_TRUE(engine.ClaimInflight(1));
  engine.Start(&list);
  engine.Navigate(1, +1);
  ASSERT_TRUE(LogSees(log, "head-parse ")) << log.Text();  // the stage has begun, past the wait
  engine.ReleaseInflight(1);
  ASSERT_TRUE(WaitFull(1));
  engine.Shutdown();
  EXPECT_TRUE(log.Has("stage-1 gave way seq=1 idx=1 ")) << log.Text();
  EXPECT_FALSE(log.Has("publish thumb seq=1")) << log.Text();
  EXPECT_TRUE(log.Has("publish full seq=1 idx=1 ")) << log.Text();
  // No worker was seen to begin the index: the request waited for it first.
  EXPECT_FALSE(log.Has("inflight stage at once")) << log.Text();
}

// A worker that began the index a moment ago has most of a long decode to go: the request's
// stage starts without waiting for it, and is shown.
TEST_F(FirstStage, AWorkerThatJustBeganALongDecodeIsNotWaitedForBeforeTheStage) {
  LogCapture log;
  Use({{"a.jpg", PhotoWithThumb(0, 0)}});
  EngineTestAccess::SetDecodeSpeed(engine, 0.01);  // 24 MP: 2.4 s to go
  ASSERT_NO_FATAL_FAILURE(NavigateWhileAWorkerBegins());
  ASSERT_TRUE(probe.WaitFor(engine, [&](const auto& ev) { return HasEvent(ev, 1, 1); })) << log.Text();
  engine.ReleaseInflight(0);
  ASSERT_TRUE(WaitFull(1));
  engine.Shutdown();
  EXPECT_TRUE(log.Has("inflight stage at once seq=1 idx=0 left=")) << log.Text();
  EXPECT_TRUE(log.Has("publish thumb seq=1 idx=0 375x250 ")) << log.Text();
}

// A worker nearer its end than a reduced decode of the whole file would be: the request makes
// no reduced decode beside it and takes the worker's picture.
TEST_F(FirstStage, NoReducedDecodeRacesAWorkerThatWouldFinishFirst) {
  LogCapture log;
  Use({{"a.jpg", PhotoWithThumb(0, 0)}});
  EngineTestAccess::SetDecodeSpeed(engine, 0.01);    // 24 MP: 2.4 s to go
  EngineTestAccess::SetStageDcCost(engine, 1.0e9);  // a stage far slower than that
  ASSERT_NO_FATAL_FAILURE(NavigateWhileAWorkerBegins());
  LogSees(log, "stage-1 reduced decode skipped ");
  engine.ReleaseInflight(0);
  ASSERT_TRUE(WaitFull(1));
  engine.Shutdown();
  EXPECT_TRUE(log.Has("inflight stage at once seq=1 idx=0 left=")) << log.Text();
  EXPECT_TRUE(log.Has("stage-1 reduced decode skipped seq=1 idx=0 ")) << log.Text();
  EXPECT_FALSE(log.Has("jpeg dc-eighth")) << log.Text();
  EXPECT_FALSE(log.Has("publish thumb seq=1")) << log.Text();
  EXPECT_TRUE(log.Has("publish full seq=1 idx=0 ")) << log.Text();
}

TEST_F(FirstStage, ThumbnailChoiceTable) {
  struct Case {
    int tw, th;
    const char* line;    // expected
    const char* absent;  // must not appear
    const char* also;    // expected too, when given
  };
  const Case cases[] = {
      // 16:9 thumbnail in a 3:2 photo: rejected, and no reduced decode after it.
      {160, 90, "thumb aspect reject seq=", "publish thumb", nullptr},
      // No thumbnail: the 320-box decode comes out 750 x 500, from the DC terms on the band
      // pool, and is halved once.
      {0, 0, "publish thumb seq=1 idx=0 375x250 ", "aspect reject", "jpeg dc-eighth 6000x4000 -> 750x500 ok "},
  };
  for (const Case& c : cases) {
    Engine e(&UiProbe::Wake, &probe);
    e.clientWidth = 1000;
    e.clientHeight = 700;
    e.UpdateTargetSize(true, "size");
    e.stripActive.store(true);
    filelist::FileList l;
    const std::string path = enginetest::WriteFile(dir, "t" + std::to_string(c.tw) + ".jpg", PhotoWithThumb(c.tw, c.th));
    enginetest::FillListSized(l, {path});
    LogCapture log;
    e.Start(&l);
    e.Navigate(0, +1);
    ASSERT_TRUE(probe.WaitFor(e, [&](const auto& ev) { return HasEvent(ev, 1, 0); }));
    e.Shutdown();
    EXPECT_TRUE(log.Has(c.line)) << c.tw << "\n" << log.Text();
    EXPECT_FALSE(log.Has(c.absent)) << c.tw;
    if (c.also) {
      EXPECT_TRUE(log.Has(c.also)) << c.tw << "\n" << log.Text();
    }
    probe.events.clear();
  }
}

TEST_F(FirstStage, OpeningByPathWithOpenDirectFullShowsOnlyTheFinishedPicture) {
  LogCapture log;
  Use({{"a.jpg", PhotoWithThumb(240, 160)}});
  engine.Start(&list);
  engine.NavigatePath(enginetest::Wide(files[0]));
  ASSERT_TRUE(probe.WaitFor(engine, [&](const auto& ev) { return enginetest::CountKind(ev, EngineEventKind::ImageReady) >= 1; }));
  engine.Shutdown();
  EXPECT_FALSE(log.Has("publish thumb")) << log.Text();
  EXPECT_TRUE(log.Has("publish full seq=1 idx=-1 ")) << log.Text();
}

TEST_F(FirstStage, TheSamePictureIsRepublishedUntilTakenThenSkipped) {
  Use({{"a.jpg", PhotoWithThumb(240, 160)}});
  engine.Start(&list);
  engine.Navigate(0, +1);
  ASSERT_TRUE(WaitFull(1));
  {
    // Not taken yet: the picture on screen is the first stage of the new request.
    LogCapture log;
    engine.cache.InvalidateAll();
    engine.Navigate(0, +1);
    ASSERT_TRUE(WaitFull(2));
    EXPECT_TRUE(HasEvent(probe.events, 2, 1));
    EXPECT_TRUE(log.Has("stage-1 republish seq=2 idx=0 ")) << log.Text();
  }
  engine::ReadyImage ready;
  ASSERT_TRUE(engine.TakeReadyImage(ready));
  LogCapture log;
  engine.cache.InvalidateAll();
  engine.Navigate(0, +1);
  ASSERT_TRUE(WaitFull(3));
  EXPECT_EQ(engine.exemptEpoch.load(), 3u);
  engine.Shutdown();
  EXPECT_TRUE(log.Has("stage-1 skip seq=3 idx=0 (same image published ")) << log.Text();
  EXPECT_TRUE(log.Has(" taken)")) << log.Text();
  EXPECT_FALSE(log.Has("publish thumb seq=3"));
}

TEST_F(FirstStage, APathPictureIsTheSameItemOnlyUnderExactlyTheSamePath) {
  // Two files whose names differ only in case are two items.
  Use({{"same.jpg", PhotoWithThumb(240, 160)}, {"Same.jpg", PhotoWithThumb(240, 160)}});
  engine.Start(&list);
  engine.NavigatePath(enginetest::Wide(files[1]));
  ASSERT_TRUE(probe.WaitFor(engine, [&](const auto& ev) { return enginetest::CountKind(ev, EngineEventKind::ImageReady) >= 1; }));
  LogCapture log;
  engine.Navigate(0, +1);
  ASSERT_TRUE(WaitFull(engine.epoch.load()));
  engine.Shutdown();
  EXPECT_FALSE(log.Has("stage-1 ")) << log.Text();
  EXPECT_TRUE(log.Has("publish thumb seq=2 idx=0 ")) << log.Text();
}
