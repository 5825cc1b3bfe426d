#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/decode/wic_decoder.h"
#include "tests/engine/engine_fixtures.h"
#include "tests/support/engine_test_access.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"
#include "viewer/engine/image_target.h"

using enginetest::CountKind;
using enginetest::LogCapture;
using enginetest::UiProbe;
using engine::Engine;
using engine::EngineEvent;
using engine::EngineEventKind;

namespace {

// The watchdog's threshold is read once per process; every engine of this suite runs
// with a short one so a blocked read is reported quickly.
constexpr int kWatchdogMs = 800;
const bool kShortWatchdog = [] {
  setenv("PELLAVO_WATCHDOG_MS", "800", 1);
  return true;
}();

bool HasEvent(const std::vector<EngineEvent>& events, EngineEventKind kind, std::uint64_t epoch) {
  for (const auto& e : events)
    if (e.kind == static_cast<std::uint8_t>(kind) && e.eventEpoch == epoch) return true;
  return false;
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

// An archive pool whose opening never returns until the test lets it go: a read that
// hangs the way a stalled disk or network share does. Released, the archive is missing.
class StalledPool : public vrellcore::ArchivePoolAccess {
 public:
  std::shared_ptr<vrellcore::ArchiveLeaseAccess> Acquire(const std::wstring&, CancelFn, const void*) override {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [&] { return released_; });
    return nullptr;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool released_ = false;
};

class EngineRoad : public ::testing::Test {
 protected:
  EngineRoad() : engine(&UiProbe::Wake, &probe) {
    dir = testenv::MakeTempDir("engine");
    engine.clientWidth = 1000;
    engine.clientHeight = 700;
    engine.UpdateTargetSize(true, "size");
  }
  ~EngineRoad() override {
    stalled.Release();
    engine.Shutdown();
  }

  // Appends an archive entry whose read stalls until stalled.Release().
  void AppendStalledEntry() {
    engine::EngineTestAccess::UseArchivePool(engine, &stalled);
    files.push_back(dir + "/stalled.zip::a.jpg");
    enginetest::FillList(list, files);
  }

  void MakeJpegList(int n) {
    const auto jpeg = enginetest::MakeJpeg(1200, 900);
    std::vector<std::string> paths;
    for (int i = 0; i < n; ++i) paths.push_back(enginetest::WriteFile(dir, "p" + std::to_string(10 + i) + ".jpg", jpeg));
    files = paths;
    enginetest::FillList(list, paths);
  }
  bool WaitEvent(EngineEventKind kind, std::uint64_t epoch) {
    return probe.WaitFor(engine, [&](const auto& ev) { return HasEvent(ev, kind, epoch); });
  }
  bool MeetsBucket(const vrellcore::ImageData& p) {
    const std::uint64_t b = engine.targetBucket.load();
    return engine::MeetsTarget(p, false, engine::BucketWidth(b), engine::BucketHeight(b),
                                  engine::BucketFit(b));
  }

  std::string dir;
  std::vector<std::string> files;
  filelist::FileList list;
  UiProbe probe;
  StalledPool stalled;
  Engine engine;
};

TEST_F(EngineRoad, NavigatingToTheNextEntryPublishesOnePictureMeetingTheTarget) {
  LogCapture log;
  MakeJpegList(3);
  engine.Start(&list);
  engine.Navigate(0, +1);
  ASSERT_TRUE(WaitEvent(EngineEventKind::ImageReady, 1));
  engine.Navigate(1, +1);
  ASSERT_TRUE(WaitEvent(EngineEventKind::ImageReady, 2));
  engine::ReadyImage ready;
  ASSERT_TRUE(engine.TakeReadyImage(ready));
  EXPECT_EQ(ready.index, 1);
  EXPECT_EQ(ready.epoch, 2u);
  EXPECT_EQ(ready.path, enginetest::Wide(files[1]));
  EXPECT_FALSE(ready.firstStage);
  EXPECT_FALSE(ready.pinned);
  EXPECT_EQ(ready.image.srcWidth, 1200u);
  EXPECT_TRUE(MeetsBucket(ready.image)) << ready.image.width << "x" << ready.image.height;
  EXPECT_EQ(ready.trace.navSeq, 2u);
  EXPECT_EQ(CountKind(probe.events, EngineEventKind::ImageReady), 2);
  EXPECT_EQ(CountKind(probe.events, EngineEventKind::DecodeFailed), 0);
  EXPECT_GE(probe.wakes.load(), 1);
  EXPECT_EQ(engine.handledEpoch.load(), 2u);
  vrellcore::ImageData cached;
  EXPECT_TRUE(engine.cache.Peek(1, cached));
  // The decode thread logs its publish after the event is out: it has ended once the
  // engine is shut down. Nothing of these items was on screen before their full pictures.
  engine.Shutdown();
  EXPECT_TRUE(log.Has("publish full seq=2 idx=1 ")) << log.Text();
  // Only a full picture that replaces a first stage is an upgrade: under load a preload may
  // have left a smaller picture that the navigation showed first.
  EXPECT_EQ(log.Has(" upgrade"), log.Has("demote seq=2")) << log.Text();
}

// A JPEG many times the window's size is decoded at 1/8 from its DC terms, read over the band
// pool, and published as the picture it asks for.
TEST_F(EngineRoad, APictureDecodedAtAnEighthIsReadFromItsDcTerms) {
  LogCapture log;
  engine.clientWidth = 100;
  engine.clientHeight = 100;
  engine.UpdateTargetSize(true, "size");  // the smallest cover bucket, 256 x 256
  files = {enginetest::WriteFile(dir, "big.jpg", enginetest::MakeJpeg(2400, 2100))};
  enginetest::FillList(list, files);
  engine.Start(&list);
  engine.Navigate(0, +1);
  ASSERT_TRUE(WaitEvent(EngineEventKind::ImageReady, 1));
  engine::ReadyImage ready;
  ASSERT_TRUE(engine.TakeReadyImage(ready));
  EXPECT_EQ(ready.image.width, 300u);
  EXPECT_EQ(ready.image.height, 263u);
  EXPECT_TRUE(MeetsBucket(ready.image)) << ready.image.width << "x" << ready.image.height;
  engine.Shutdown();
  EXPECT_TRUE(log.Has("jpeg dc-eighth 2400x2100 -> 300x263 ok ")) << log.Text();
}

// The window's navigation pacing reads the decode-time estimate on its own thread while the
// decode thread blends each full decode into it (a ThreadSanitizer build checks the pair).
TEST_F(EngineRoad, TheDecodeTimeEstimateMovesWithADecodeWhileAnotherThreadReadsIt) {
  MakeJpegList(2);
  const double before = engine.decodeMsEstimate.load();
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    while (!stop.load()) {
      if (engine.decodeMsEstimate.load() > 0) reads.fetch_add(1);
      std::this_thread::yield();
    }
  });
  engine.Start(&list);
  engine.Navigate(0, +1);
  const bool ready = WaitEvent(EngineEventKind::ImageReady, 1);
  stop = true;
  reader.join();
  ASSERT_TRUE(ready);
  EXPECT_GT(reads.load(), 0);
  EXPECT_NE(engine.decodeMsEstimate.load(), before);
}

TEST_F(EngineRoad, TheDecodeThreadMakesSureTheImagingFactoryExists) {
  vrellcore::WicFactoryHolder& holder = vrellcore::SharedWicFactory();
  {
    std::lock_guard<std::mutex> lock(holder.mutex);
    ASSERT_FALSE(holder.closed);
    if (holder.factory) holder.factory->Release();
    holder.factory = nullptr;
  }
  engine.Start(&list);
  EXPECT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> lock(holder.mutex);
    return holder.factory != nullptr;
  }));
}

TEST_F(EngineRoad, PngEntryIsDecodedAndPublished) {
  LogCapture log;
  MakeJpegList(1);
  files.push_back(enginetest::WriteFile(dir, "q.png", enginetest::MakePng(640, 480)));
  enginetest::FillList(list, files);
  engine.Start(&list);
  engine.Navigate(1, +1);
  ASSERT_TRUE(probe.WaitFor(engine, [](const auto& ev) { return !ev.empty(); }));
  ASSERT_EQ(probe.events[0].kind, static_cast<std::uint8_t>(EngineEventKind::ImageReady)) << log.Text();
  engine::ReadyImage ready;
  ASSERT_TRUE(engine.TakeReadyImage(ready));
  EXPECT_EQ(ready.index, 1);
  EXPECT_EQ(ready.image.width, 640u);
  EXPECT_EQ(ready.image.height, 480u);
  EXPECT_TRUE(MeetsBucket(ready.image));
}

TEST_F(EngineRoad, TenNavigationsBeforePickupDecodeOnlyTheNewest) {
  LogCapture log;
  MakeJpegList(10);
  for (int i = 0; i < 10; ++i) engine.Navigate(i, +1);
  EXPECT_EQ(engine.sequence.load(), 10u);
  EXPECT_EQ(engine.epoch.load(), 10u);
  engine.Start(&list);
  ASSERT_TRUE(WaitEvent(EngineEventKind::ImageReady, 10));
  engine.Shutdown();
  probe.Drain(engine);
  ASSERT_EQ(CountKind(probe.events, EngineEventKind::ImageReady), 1);
  EXPECT_EQ(probe.events[0].index, 9);
  EXPECT_EQ(log.Count("engine take seq="), 1u);
  EXPECT_TRUE(log.Has("engine take seq=10 idx=9"));
  EXPECT_TRUE(log.Has("publish full seq=10 idx=9"));
}

TEST_F(EngineRoad, CorruptFileIsTriedFromThePathThenReportedOnce) {
  LogCapture log;
  MakeJpegList(2);
  enginetest::Bytes bad = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10};
  for (int i = 0; i < 4000; ++i) bad.push_back(static_cast<std::uint8_t>(i * 37));
  files[1] = enginetest::WriteFile(dir, "broken.jpg", bad);
  enginetest::FillList(list, files);
  engine.Start(&list);
  engine.Navigate(1, +1);
  ASSERT_TRUE(WaitEvent(EngineEventKind::DecodeFailed, 1));
  engine.Shutdown();
  probe.Drain(engine);
  ASSERT_EQ(CountKind(probe.events, EngineEventKind::DecodeFailed), 1);
  EXPECT_EQ(probe.events[0].index, 1);
  EXPECT_EQ(probe.events[0].argument, 0u);  // the decoder's failure, not the watchdog's
  EXPECT_EQ(CountKind(probe.events, EngineEventKind::ImageReady), 0);
  EXPECT_EQ(engine.handledEpoch.load(), 1u);
  engine::EpochInfo info;
  EXPECT_TRUE(engine.QueryHandledEpoch(1, info));
  EXPECT_EQ(info.path, enginetest::Wide(files[1]));
  EXPECT_TRUE(engine.IsDecodeMarkedFailed(1));
  // The second try reads the file again by its path before the failure is reported.
  const std::string& text = log.Text();
  const size_t retry = text.find("[read] ");
  const size_t fail = text.find("decode-fail full seq=1 idx=1");
  ASSERT_NE(retry, std::string::npos) << text;
  ASSERT_NE(fail, std::string::npos) << text;
  EXPECT_LT(retry, fail);
  EXPECT_EQ(log.Count("decode-fail full"), 1u);
}

TEST_F(EngineRoad, BlockedReadIsReportedOnceAsStuck) {
  LogCapture log;
  MakeJpegList(1);
  AppendStalledEntry();
  engine.Start(&list);
  engine.Navigate(1, +1);
  ASSERT_TRUE(probe.WaitFor(engine, [](const auto& ev) { return CountKind(ev, EngineEventKind::DecodeFailed) >= 1; }));
  // Give a wrong second report ample time to appear.
  std::this_thread::sleep_for(std::chrono::milliseconds(kWatchdogMs * 5 / 2));
  probe.Drain(engine);
  ASSERT_EQ(CountKind(probe.events, EngineEventKind::DecodeFailed), 1);
  EXPECT_EQ(probe.events[0].argument, 1u);
  EXPECT_EQ(probe.events[0].index, 1);
  EXPECT_EQ(probe.events[0].eventEpoch, 1u);
  EXPECT_LT(engine.handledEpoch.load(), 1u);  // the read is still running

  // Released, the read fails as a read.
  stalled.Release();
  ASSERT_TRUE(probe.WaitFor(engine, [](const auto& ev) { return CountKind(ev, EngineEventKind::DecodeFailed) >= 2; }));
  engine.Shutdown();
  EXPECT_EQ(probe.events[1].argument, 0u);
  EXPECT_EQ(log.Count("watchdog stuck epoch=1 idx=1"), 1u);
  EXPECT_TRUE(log.Has("decode-fail read seq=1 idx=1"));
}

TEST_F(EngineRoad, FifoNamedLikeAPictureFailsAsARead) {
  // A FIFO, a socket or a device never blocks the decode thread: it is refused unread
  // and the next picture shows.
  LogCapture log;
  MakeJpegList(1);
  const std::string fifo = dir + "/pipe.jpg";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  files.push_back(fifo);
  enginetest::FillList(list, files);
  engine.Start(&list);
  engine.Navigate(1, +1);
  ASSERT_TRUE(probe.WaitFor(engine, [](const auto& ev) { return CountKind(ev, EngineEventKind::DecodeFailed) >= 1; }));
  EXPECT_EQ(probe.events[0].argument, 0u) << log.Text();  // a read failure, not the watchdog's report
  EXPECT_EQ(probe.events[0].index, 1);
  engine.Navigate(0, -1);
  const bool shown = WaitEvent(EngineEventKind::ImageReady, 2);
  if (!shown) {
    const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // frees a reader stuck in its open
    if (w >= 0) ::close(w);
  }
  ASSERT_TRUE(shown);
  engine.Shutdown();
  EXPECT_TRUE(log.Has("[read] not a regular file " + fifo)) << log.Text();
  EXPECT_TRUE(log.Has("decode-fail read seq=1 idx=1"));
  EXPECT_FALSE(log.Has("watchdog stuck epoch=1"));
}

TEST_F(EngineRoad, CachedNeighbourIsPublishedOnTheCallingThread) {
  LogCapture log;
  MakeJpegList(3);
  engine.Start(&list);
  engine.Navigate(0, +1);
  ASSERT_TRUE(WaitEvent(EngineEventKind::ImageReady, 1));
  engine.Navigate(1, +1);
  ASSERT_TRUE(WaitEvent(EngineEventKind::ImageReady, 2));
  engine.Navigate(0, -1);
  engine::ReadyImage ready;
  ASSERT_TRUE(engine.TakeReadyImage(ready));  // at once: no decode thread involved
  EXPECT_EQ(ready.index, 0);
  EXPECT_EQ(ready.epoch, 3u);
  EXPECT_EQ(ready.trace.cacheHit, 1);
  EXPECT_EQ(ready.path, enginetest::Wide(files[0]));
  probe.Drain(engine);
  EXPECT_TRUE(HasEvent(probe.events, EngineEventKind::ImageReady, 3));
  EXPECT_EQ(engine.handledEpoch.load(), 3u);
  engine.Shutdown();
  EXPECT_TRUE(log.Has("ui-publish seq=3 idx=0"));
  EXPECT_FALSE(log.Has("engine take seq=3"));
}

TEST_F(EngineRoad, PathRequestAdoptedByTheListingIsPublishedAndCachedUnderItsIndex) {
  MakeJpegList(4);
  engine.NavigatePath(enginetest::Wide(files[2]));
  EXPECT_TRUE(engine.AdoptAnchorRequest(2));
  engine.Start(&list);
  const std::uint64_t e = engine.epoch.load();
  ASSERT_TRUE(WaitEvent(EngineEventKind::ImageReady, e));
  engine::ReadyImage ready;
  ASSERT_TRUE(engine.TakeReadyImage(ready));
  EXPECT_EQ(ready.index, 2);
  vrellcore::ImageData cached;
  EXPECT_TRUE(engine.cache.Peek(2, cached));
  EXPECT_EQ(cached.pixels, ready.image.pixels);
  engine.Navigate(3, +1);
  EXPECT_FALSE(engine.AdoptAnchorRequest(3));  // something newer was requested
}

TEST_F(EngineRoad, RequestPastTheListIsSkippedAndCountsAsHandled) {
  LogCapture log;
  MakeJpegList(2);
  engine.Start(&list);
  engine.Navigate(7, +1);
  ASSERT_TRUE(WaitUntil([&] { return engine.handledEpoch.load() == 1; }));
  engine.Shutdown();
  probe.Drain(engine);
  EXPECT_TRUE(probe.events.empty());
  EXPECT_TRUE(log.Has("engine skip seq=1 idx=7"));
}

TEST_F(EngineRoad, ReducedCachedPictureIsShownAsAFirstStageAndDecodedAgain) {
  LogCapture log;
  MakeJpegList(2);
  // Half the source width and smaller than the bucket: not good enough for the target.
  ASSERT_TRUE(engine.cache.Put(1, enginetest::Picture(600, 450, 1200, 900), engine.cache.generation.load()));
  engine.Navigate(1, +1);
  engine::ReadyImage ready;
  ASSERT_TRUE(engine.TakeReadyImage(ready));
  EXPECT_TRUE(ready.firstStage);
  EXPECT_EQ(ready.image.width, 600u);
  {
    engine::NavRequest pending;
    ASSERT_TRUE(engine.PeekPendingRequest(pending));
    EXPECT_TRUE(pending.demoted);
    EXPECT_EQ(pending.index, 1);
  }
  engine.Start(&list);
  ASSERT_TRUE(probe.WaitFor(engine, [](const auto& ev) { return CountKind(ev, EngineEventKind::ImageReady) >= 2; }));
  ASSERT_TRUE(engine.TakeReadyImage(ready));
  EXPECT_FALSE(ready.firstStage);
  EXPECT_TRUE(MeetsBucket(ready.image));
  // The full picture replaces the first stage the navigation showed.
  engine.Shutdown();
  const std::string& text = log.Text();
  const size_t line = text.find("publish full seq=1 idx=1 ");
  ASSERT_NE(line, std::string::npos) << text;
  EXPECT_NE(text.substr(line, text.find('\n', line) - line).find(" upgrade)"), std::string::npos) << text;
}

TEST_F(EngineRoad, AFailedExtractionIsReportedAndMarksTheEntryFailedUnlikeAFailedRead) {
  MakeJpegList(1);
  const std::string cmd = "cd '" + dir + "' && zip -q -X book.zip p10.jpg";
  ASSERT_EQ(testtool::Shell(cmd.c_str()), 0);
  // Entry 1 is not in the archive; entry 2 names a file that is gone.
  files = {files[0], dir + "/book.zip::gone.jpg", dir + "/gone.jpg"};
  enginetest::FillList(list, files);
  // The preload pool would give the unreadable entries up too: while the continuous strip
  // bulk-loads its pages it preloads nothing, so only the decode thread marks here.
  engine.stripActive.store(true);
  engine.Start(&list);
  struct Case {
    int index;
    const char* line;
    bool marked;
  };
  const Case cases[] = {
      {1, "decode-fail extract seq=1 idx=1 ", true},
      {2, "decode-fail read seq=2 idx=2 ", false},
  };
  std::uint64_t epoch = 0;
  for (const Case& c : cases) {
    LogCapture log;
    engine.Navigate(c.index, +1);
    ++epoch;
    ASSERT_TRUE(WaitEvent(EngineEventKind::DecodeFailed, epoch));
    EXPECT_EQ(engine.handledEpoch.load(), epoch);
    EXPECT_EQ(engine.IsDecodeMarkedFailed(c.index), c.marked);
    EXPECT_TRUE(log.Has(c.line)) << log.Text();
    EXPECT_FALSE(log.Has("decode-fail full"));
  }
  EXPECT_EQ(CountKind(probe.events, EngineEventKind::ImageReady), 0);
}

TEST_F(EngineRoad, GrowingTheWindowRequestsTheShownPictureAgainOnlyWhenNeeded) {
  LogCapture log;
  // Large enough that the first target (1024 x 512) takes a half-size decode.
  const auto jpeg = enginetest::MakeJpeg(2400, 1800);
  files = {enginetest::WriteFile(dir, "p10.jpg", jpeg), enginetest::WriteFile(dir, "p11.jpg", jpeg)};
  enginetest::FillList(list, files);
  engine.Start(&list);
  engine.Navigate(0, +1);
  ASSERT_TRUE(WaitEvent(EngineEventKind::ImageReady, 1));
  engine.clientWidth = 900;  // 1024 x 512 still: nothing at all
  engine.UpdateTargetSize(true, "size");
  engine.clientWidth = 600;  // 512 x 512: the shown picture covers it
  engine.UpdateTargetSize(true, "size");
  EXPECT_EQ(engine.epoch.load(), 1u);
  engine.clientWidth = 3000;  // 2048 x 512: the shown picture is too small
  engine.clientHeight = 2000;
  engine.UpdateTargetSize(true, "size");
  EXPECT_EQ(engine.epoch.load(), 2u);
  // The reduced cached picture first (as a first stage), then the new decode.
  ASSERT_TRUE(probe.WaitFor(engine, [](const auto& ev) {
    int n = 0;
    for (const auto& e : ev) n += e.kind == 0 && e.eventEpoch == 2;
    return n >= 2;
  }));
  engine::ReadyImage ready;
  ASSERT_TRUE(engine.TakeReadyImage(ready));
  EXPECT_EQ(ready.index, 0);
  EXPECT_FALSE(ready.firstStage);
  EXPECT_EQ(ready.image.width, 2400u);  // 2048 wide asks for the whole source
  engine.Shutdown();
  EXPECT_EQ(log.Count("target-size "), 2u);
  EXPECT_TRUE(log.Has("bucket=512x512 rule=cover renav=0 (size, covered)"));
  EXPECT_TRUE(log.Has("bucket=2048x2048 rule=cover renav=1 (size, grew)"));
}

TEST_F(EngineRoad, OnlyTheNewestUnexemptRequestBehindAStuckReadIsReported) {
  LogCapture log;
  MakeJpegList(1);
  AppendStalledEntry();
  engine.exemptEpoch = 1;  // declared satisfied: the same picture is already on screen
  engine.Start(&list);
  engine.Navigate(1, +1);
  std::this_thread::sleep_for(std::chrono::milliseconds(kWatchdogMs * 2));
  probe.Drain(engine);
  EXPECT_TRUE(probe.events.empty());
  engine.Navigate(0, -1);  // waits in the slot behind the stuck read
  ASSERT_TRUE(probe.WaitFor(engine, [](const auto& ev) { return CountKind(ev, EngineEventKind::DecodeFailed) >= 1; }));
  EXPECT_EQ(probe.events[0].eventEpoch, 2u);
  EXPECT_EQ(probe.events[0].index, 0);
  EXPECT_EQ(probe.events[0].argument, 1u);

  // Released, the newer request is shown; the watchdog never spoke for the exempt epoch.
  stalled.Release();
  ASSERT_TRUE(WaitEvent(EngineEventKind::ImageReady, 2));
  engine.Shutdown();
  probe.Drain(engine);
  int watchdogReports = 0;
  for (const auto& e : probe.events)
    if (e.kind == static_cast<std::uint8_t>(EngineEventKind::DecodeFailed) && e.argument == 1) ++watchdogReports;
  EXPECT_EQ(watchdogReports, 1);
  EXPECT_EQ(engine.handledEpoch.load(), 2u);
  EXPECT_FALSE(log.Has("watchdog stuck epoch=1"));
  EXPECT_TRUE(log.Has("watchdog stuck epoch=2 idx=0"));
}

}  // namespace
