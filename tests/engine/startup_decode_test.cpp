/*
 * Runs the start-up read of a JPEG ahead of the engine's first path request and checks how much of
 * that early work the engine reuses. The fixture tests call BeginStartupRead, then
 * AimStartupDecode with a window size, and then open a path through OpenAndTake. The returned
 * picture shows which file was decoded and how large, while the captured log shows whether the
 * finished decode, just the bytes, or nothing was taken over. The read belongs to the process and
 * not to an engine, so it has to be ended before another can begin.
 */
#include "viewer/engine/startup_decode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/engine/engine_fixtures.h"
#include "tests/support/test_env.h"
#include "viewer/engine/image_target.h"

using enginetest::CountKind;
using enginetest::LogCapture;
using enginetest::UiProbe;
using engine::EngineEventKind;

namespace {

// The engine's first path request against what the start-up read and decoded of the file
// named on the command line.
class StartupDecode : public ::testing::Test {
 protected:
  // The target size is set before a test opens a path, so the first request already has a bucket
  // to decode for.
  StartupDecode() : engine(&UiProbe::Wake, &probe) {
    dir = testenv::MakeTempDir("startup-decode");
    engine.clientWidth = 1000;
    engine.clientHeight = 700;
    engine.UpdateTargetSize(true, "size");
  }
  // A test may leave its read untaken; without the End call the next BeginStartupRead would return
  // false. Shutdown runs a second time here after OpenAndTake.
  ~StartupDecode() override {
    engine.Shutdown();
    engine::EndStartupDecode();
  }

  // Opens the path and returns its one published picture.
  engine::ReadyImage OpenAndTake(const std::string& path) {
    engine.Start(&list);
    engine.NavigatePath(enginetest::Wide(path));
    // Loaded after NavigatePath, so the wait accepts just the picture of this request and passes
    // over events of another epoch.
    const std::uint64_t e = engine.epoch.load();
    EXPECT_TRUE(probe.WaitFor(engine, [&](const auto& ev) {
      for (const auto& x : ev)
        if (x.kind == static_cast<std::uint8_t>(EngineEventKind::ImageReady) && x.eventEpoch == e) return true;
      return false;
    }));
    engine::ReadyImage ready;
    EXPECT_TRUE(engine.TakeReadyImage(ready));
    // Stopping the engine before the last drain brings in events posted late, so a second
    // ImageReady would show up in the tests' counts.
    engine.Shutdown();
    probe.Drain(engine);
    return ready;
  }
  bool MeetsBucket(const vrellcore::ImageData& p) {
    // One load yields width, height and fit together, so the three parts belong to the same
    // target.
    const std::uint64_t b = engine.targetBucket.load();
    return engine::MeetsTarget(p, false, engine::BucketWidth(b), engine::BucketHeight(b),
                                  engine::BucketFit(b));
  }

  std::string dir;
  filelist::FileList list;
  UiProbe probe;
  // Declared after probe, whose address it holds, so it is destroyed first.
  engine::Engine engine;
};

TEST_F(StartupDecode, TheDecodeAimedAtTheWindowIsPublishedOnceAndNotDecodedAgain) {
  LogCapture log;
  const std::string path = enginetest::WriteFile(dir, "big.jpg", enginetest::MakeJpeg(2400, 1600));
  ASSERT_TRUE(engine::BeginStartupRead(enginetest::Wide(path)));
  engine::AimStartupDecode(1000, 700, false);
  const engine::ReadyImage ready = OpenAndTake(path);
  EXPECT_EQ(ready.image.srcWidth, 2400u);
  EXPECT_TRUE(MeetsBucket(ready.image)) << ready.image.width << "x" << ready.image.height;
  EXPECT_FALSE(ready.firstStage);
  EXPECT_EQ(CountKind(probe.events, EngineEventKind::ImageReady), 1);
  EXPECT_TRUE(log.Has("start-up decode taken seq=1")) << log.Text();
  // A single decode line for the whole run shows that the engine did not decode the picture a
  // second time after taking it.
  EXPECT_EQ(log.Count("[decode] turbojpeg mem"), 1u) << log.Text();
  EXPECT_TRUE(log.Has("publish full seq=1"));
}

TEST_F(StartupDecode, ADecodeAimedAtAnotherSizeGivesOnlyItsBytes) {
  LogCapture log;
  const std::string path = enginetest::WriteFile(dir, "big.jpg", enginetest::MakeJpeg(2400, 1600));
  ASSERT_TRUE(engine::BeginStartupRead(enginetest::Wide(path)));
  // A decode for 300x200 is too small for the 1000x700 target. The engine takes over the file's
  // bytes and decodes them itself, hence "read taken" without "decode taken".
  engine::AimStartupDecode(300, 200, false);
  const engine::ReadyImage ready = OpenAndTake(path);
  EXPECT_TRUE(MeetsBucket(ready.image)) << ready.image.width << "x" << ready.image.height;
  EXPECT_GT(ready.image.width, 1000u);  // not the 256-bucket decode
  EXPECT_EQ(CountKind(probe.events, EngineEventKind::ImageReady), 1);
  EXPECT_TRUE(log.Has("start-up read taken seq=1")) << log.Text();
  EXPECT_FALSE(log.Has("start-up decode taken"));
}

TEST_F(StartupDecode, AimedAgainAtTheRequestsTargetItDecodesForThatOne) {
  LogCapture log;
  const std::string path = enginetest::WriteFile(dir, "big.jpg", enginetest::MakeJpeg(2400, 1600));
  ASSERT_TRUE(engine::BeginStartupRead(enginetest::Wide(path)));
  engine::AimStartupDecode(300, 200, false);
  // The later aim replaces the earlier one; a picture still sized for 300x200 would fail the width
  // check below.
  engine::AimStartupDecode(1000, 700, false);
  const engine::ReadyImage ready = OpenAndTake(path);
  EXPECT_TRUE(MeetsBucket(ready.image)) << ready.image.width << "x" << ready.image.height;
  EXPECT_GT(ready.image.width, 1000u);
  EXPECT_TRUE(log.Has("start-up decode taken seq=1")) << log.Text();
}

TEST_F(StartupDecode, AFileReplacedAfterTheStartIsReadAgain) {
  LogCapture log;
  const std::string path = enginetest::WriteFile(dir, "big.jpg", enginetest::MakeJpeg(2400, 1600));
  ASSERT_TRUE(engine::BeginStartupRead(enginetest::Wide(path)));
  engine::AimStartupDecode(1000, 700, false);
  const std::string fresh = enginetest::WriteFile(dir, "fresh.jpg", enginetest::MakeJpeg(1600, 1200));
  // The rename puts another file under the same path. A source width of 1600 instead of 2400
  // proves that neither the old bytes nor the old decode were used.
  ASSERT_EQ(std::rename(fresh.c_str(), path.c_str()), 0);
  const engine::ReadyImage ready = OpenAndTake(path);
  EXPECT_EQ(ready.image.srcWidth, 1600u);
  EXPECT_FALSE(log.Has("start-up decode taken"));
  EXPECT_FALSE(log.Has("start-up read taken"));
}

TEST_F(StartupDecode, AnotherPathThanTheStartupOneIsDecodedItself) {
  LogCapture log;
  const std::string named = enginetest::WriteFile(dir, "named.jpg", enginetest::MakeJpeg(2400, 1600));
  const std::string other = enginetest::WriteFile(dir, "other.jpg", enginetest::MakeJpeg(1600, 1200));
  ASSERT_TRUE(engine::BeginStartupRead(enginetest::Wide(named)));
  engine::AimStartupDecode(1000, 700, false);
  const engine::ReadyImage ready = OpenAndTake(other);
  EXPECT_EQ(ready.image.srcWidth, 1600u);
  EXPECT_FALSE(log.Has("start-up decode taken"));
  EXPECT_FALSE(log.Has("start-up read taken"));
}

TEST(StartupRead, StartsOnlyForAPlainJpegFile) {
  const std::string dir = testenv::MakeTempDir("startup-read");
  const std::string png = enginetest::WriteFile(dir, "a.png", enginetest::MakePng(16, 16));
  const std::string jpeg = enginetest::WriteFile(dir, "a.jpg", enginetest::MakeJpeg(16, 16));
  EXPECT_FALSE(engine::BeginStartupRead(enginetest::Wide(png)));
  EXPECT_FALSE(engine::BeginStartupRead(enginetest::Wide(dir + "/missing.jpg")));
  EXPECT_FALSE(engine::BeginStartupRead(enginetest::Wide(dir + "/a.zip::a.jpg")));
  EXPECT_FALSE(engine::BeginStartupRead(enginetest::Wide(dir)));
  EXPECT_TRUE(engine::BeginStartupRead(enginetest::Wide(jpeg)));
  EXPECT_FALSE(engine::BeginStartupRead(enginetest::Wide(jpeg)));  // one at a time
  // Ending frees the single place even though nobody took the read, so the same file can be
  // started again.
  engine::EndStartupDecode();
  EXPECT_TRUE(engine::BeginStartupRead(enginetest::Wide(jpeg)));
  engine::EndStartupDecode();
}

}  // namespace
