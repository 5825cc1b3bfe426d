/*
 * Runs the engine on generated JPEGs to check that a gain-map picture can be published in two
 * steps, first the SDR picture and then the same picture with its HDR plane. Tests that need real
 * decoding start the engine, request a picture, block on the probe until the wanted event arrives
 * and then inspect the ready image, the cache and the log. The two adoption tests leave the engine
 * unstarted and call TryAdoptNewerRequest on a hand-made stage job. HdrReady ends the second step
 * whether or not a plane was attached; its argument tells the two outcomes apart.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/decode/decode_context.h"
#include "core/decode/gainmap_jpeg.h"
#include "tests/engine/engine_fixtures.h"
#include "tests/support/test_env.h"

using enginetest::CountKind;
using enginetest::LogCapture;
using enginetest::UiProbe;
using engine::Engine;
using engine::EngineEvent;
using engine::EngineEventKind;

namespace {

bool Has(const std::vector<EngineEvent>& events, EngineEventKind kind) {
  return CountKind(events, kind) > 0;
}

// Ties HDR decoding to a scope, so a test that leaves early through a failed ASSERT does not leave
// the setting on for the next one.
struct HdrDecodeOn {
  HdrDecodeOn() { vrellcore::SetHdrDecode(true, 4.0f); }
  ~HdrDecodeOn() { vrellcore::SetHdrDecode(false, 4.0f); }
};

// Members are built in declaration order and destroyed in reverse. hdrOn comes first, so HDR
// decoding is on before the engine exists and until after it is gone. The probe and the list stand
// before the engine, so both outlive the object that is given pointers to them.
class EngineHdrSplit : public ::testing::Test {
 protected:
  EngineHdrSplit() : engine(&UiProbe::Wake, &probe) {
    dir = testenv::MakeTempDir("hdrsplit");
    engine.clientWidth = 1000;
    engine.clientHeight = 700;
    engine.UpdateTargetSize(true, "size");
    uhdr = dir + "/gain.jpg";
    // googletest's ASSERT macros cannot be used in a constructor, so a failed write is recorded
    // here and the setup carries on.
    EXPECT_TRUE(vrellcore::WriteUltraHdrTestImage(enginetest::Wide(uhdr)));
    plain = enginetest::WriteFile(dir, "plain.jpg", enginetest::MakeJpeg(640, 480));
    enginetest::FillList(list, {uhdr, plain});
  }
  ~EngineHdrSplit() override { engine.Shutdown(); }

  HdrDecodeOn hdrOn;
  std::string dir, uhdr, plain;
  filelist::FileList list;
  UiProbe probe;
  Engine engine;
};

// The buffer alone is not enough: a zero width or height also counts as having no plane.
bool HasPlane(const vrellcore::ImageData& p) { return p.hdr && p.hdrWidth && p.hdrHeight; }

}  // namespace

TEST_F(EngineHdrSplit, KindsDecideWhetherTheSdrPictureComesFirstAndItsPlaneFollows) {
  struct Case {
    std::uint8_t kinds;
    bool byPath;
    bool split;
  };
  // Kinds 0 publishes the indexed request once, plane included. Kinds 1 splits an indexed request
  // but not a path request; kinds 5 splits the path request too.
  const Case cases[] = {{0, false, false}, {1, false, true}, {1, true, false}, {5, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kinds=" << int(c.kinds) << " byPath=" << c.byPath);
    // A new engine numbers its requests from 1, which is why the log checks can name seq=1 in each
    // case.
    Engine e(&UiProbe::Wake, &probe);
    e.clientWidth = 1000;
    e.clientHeight = 700;
    e.UpdateTargetSize(true, "size");
    e.hdrSplitKinds = c.kinds;
    // The probe is shared by the cases, so an HdrReady left over from the previous one would end
    // the wait below at once.
    probe.events.clear();
    LogCapture log;
    e.Start(&list);
    if (c.byPath)
      e.NavigatePath(enginetest::Wide(uhdr));
    else
      e.Navigate(0, 1);
    // Waits for the last event of the case. With a split, stopping at ImageReady could pick up the
    // SDR picture while its plane is still outstanding.
    ASSERT_TRUE(probe.WaitFor(e, [&](const auto& ev) {
      return c.split ? Has(ev, EngineEventKind::HdrReady) : Has(ev, EngineEventKind::ImageReady);
    }));
    engine::ReadyImage ready;
    ASSERT_TRUE(e.TakeReadyImage(ready));
    EXPECT_TRUE(HasPlane(ready.image));
    EXPECT_FALSE(ready.hdrPending);
    e.Shutdown();
    EXPECT_EQ(log.Has("sdr-publish seq=1 "), c.split) << log.Text();
    EXPECT_EQ(log.Has("attached=1 hdr=512x512"), c.split);
    EXPECT_EQ(Has(probe.events, EngineEventKind::HdrReady), c.split);
    if (c.split && !c.byPath) {
      EXPECT_TRUE(log.Has("publish seq=1 idx=0 attached=1"));
      EXPECT_TRUE(log.Has("lane=hdr seq=1 idx=0 "));
      for (const EngineEvent& ev : probe.events)
        if (ev.kind == static_cast<std::uint8_t>(EngineEventKind::HdrReady)) {
          EXPECT_EQ(ev.argument, 1u);
        }
    }
  }
}

TEST_F(EngineHdrSplit, TheStageCachesThePlaneAndAPlainPictureHasNoSecondStage) {
  engine.hdrSplitKinds = 1;
  LogCapture log;
  engine.Start(&list);
  engine.Navigate(0, 1);
  ASSERT_TRUE(probe.WaitFor(engine, [&](const auto& ev) { return Has(ev, EngineEventKind::HdrReady); }));
  // The second stage put the picture with its plane into the cache.
  vrellcore::ImageData cached;
  ASSERT_TRUE(engine.cache.Peek(0, cached));
  ASSERT_TRUE(HasPlane(cached));
  engine.Navigate(1, 1);
  // The count is cumulative: the first picture contributed one ImageReady, so the second one
  // belongs to the plain JPEG.
  ASSERT_TRUE(probe.WaitFor(engine, [&](const auto& ev) { return CountKind(ev, EngineEventKind::ImageReady) >= 2; }));
  engine.Shutdown();
  // The plain JPEG has no rendition to defer: published once, no second stage.
  EXPECT_FALSE(log.Has("sdr-publish seq=2"));
  EXPECT_EQ(CountKind(probe.events, EngineEventKind::HdrReady), 1);
}

// The stage job of a first request for index 0, with the engine's decode thread not running
// (the mailbox keeps what is posted) and the list wired in.
engine::HdrStageJob FirstStage(Engine& e, filelist::FileList& list, const std::string& path) {
  e.list = &list;
  e.Navigate(0, 1);
  engine::HdrStageJob job;
  // Emptying the mailbox here means that a later Navigate leaves just the newer request for the
  // adoption to find.
  EXPECT_TRUE(e.TakePendingRequest(job.request));
  job.engine = &e;
  job.index = 0;
  job.path = enginetest::Wide(path);
  job.sdr = enginetest::Picture(512, 512, 512, 512);
  return job;
}

// Request 2 asks for index 0 again while the job of request 1 is still open. Adoption moves the
// job from sequence 1 to 2, takes the request out of the mailbox and publishes the SDR picture the
// job already holds, still marked pending because its plane is to follow.
TEST_F(EngineHdrSplit, ANewerRequestForTheSamePictureIsAdoptedWithoutADecode) {
  engine::HdrStageJob job = FirstStage(engine, list, uhdr);
  engine.Navigate(0, 1);
  LogCapture log;
  EXPECT_TRUE(engine.TryAdoptNewerRequest(job, "in-stage"));
  EXPECT_TRUE(log.Has("adopt seq=2 from=1 why=same-image idx=0 (in-stage) sdr=512x512")) << log.Text();
  EXPECT_EQ(job.request.sequence, 2u);
  EXPECT_EQ(job.adoptions, 1u);
  engine::NavRequest left;
  EXPECT_FALSE(engine.PeekPendingRequest(left));
  engine::ReadyImage ready;
  ASSERT_TRUE(engine.TakeReadyImage(ready));
  EXPECT_EQ(ready.epoch, engine.epoch.load());
  EXPECT_TRUE(ready.hdrPending);
  EXPECT_EQ(ready.image.pixels, job.sdr.pixels);
  // A request for another index is not adopted, and this epoch is not looked at again.
  engine.Navigate(1, 1);
  EXPECT_FALSE(engine.TryAdoptNewerRequest(job, "newer-request"));
  // A refused request has to stay in the mailbox, or the move to index 1 would be lost.
  EXPECT_TRUE(engine.PeekPendingRequest(left));
  EXPECT_FALSE(engine.TryAdoptNewerRequest(job, "newer-request"));
}

TEST_F(EngineHdrSplit, AdoptionComparesTheListPathExactly) {
  // A listed name that differs from the stage's only by case is another file.
  struct Case {
    std::string listed;
    bool adopted;
  };
  const Case cases[] = {{dir + "/GAIN.jpg", false}, {uhdr, true}};
  for (const Case& c : cases) {
    enginetest::FillList(list, {c.listed, plain});
    Engine e(&UiProbe::Wake, &probe);
    e.clientWidth = 1000;
    e.clientHeight = 700;
    e.UpdateTargetSize(true, "size");
    // Both requests name index 0 and the job's path is the same in both cases, so the listed name
    // alone decides.
    engine::HdrStageJob job = FirstStage(e, list, uhdr);
    e.Navigate(0, 1);
    EXPECT_EQ(e.TryAdoptNewerRequest(job, "newer-request"), c.adopted) << c.listed;
  }
}

TEST_F(EngineHdrSplit, AnUnattachableRenditionStillEndsThePendingMark) {
  // The gain-map image behind the primary picture is damaged: the SDR picture decodes, the
  // second stage attaches nothing and says so.
  std::ifstream in(uhdr, std::ios::binary);
  enginetest::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t second = 0;
  // An end marker (FF D9) directly followed by a start marker (FF D8) is the seam between two
  // JPEGs. With the seam at 5000, second becomes 5002, the start of the later image; the last seam
  // found wins.
  for (std::size_t i = 2; i + 3 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xD9 && bytes[i + 2] == 0xFF && bytes[i + 3] == 0xD8) second = i + 2;
  ASSERT_GT(second, 0u);
  // Its frame header claims a size its data cannot fill.
  std::size_t sof = 0;
  for (std::size_t i = second; i + 9 < bytes.size() && sof == 0; ++i)
    if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC1 || bytes[i + 1] == 0xC2)) sof = i;
  ASSERT_GT(sof, 0u);
  // Counted from its marker, a frame header has two marker bytes, two length bytes and one
  // precision byte, then the height at 5 and 6 and the width at 7 and 8. All FF claims 65535 x
  // 65535. The search bound of i + 9 keeps these writes inside the buffer.
  bytes[sof + 5] = bytes[sof + 6] = bytes[sof + 7] = bytes[sof + 8] = 0xFF;
  const std::string broken = enginetest::WriteFile(dir, "broken-gain.jpg", bytes);
  enginetest::FillList(list, {broken});
  engine.hdrSplitKinds = 1;
  LogCapture log;
  engine.Start(&list);
  engine.Navigate(0, 1);
  // Reaching this event is a check in itself: a failed attachment that stayed silent would leave
  // the picture pending for good.
  ASSERT_TRUE(probe.WaitFor(engine, [&](const auto& ev) { return Has(ev, EngineEventKind::HdrReady); }))
      << log.Text();
  engine::ReadyImage ready;
  ASSERT_TRUE(engine.TakeReadyImage(ready));
  EXPECT_FALSE(ready.hdrPending);
  EXPECT_FALSE(HasPlane(ready.image));
  EXPECT_TRUE(ready.image.IsValid());
  engine.Shutdown();
  for (const EngineEvent& ev : probe.events)
    if (ev.kind == static_cast<std::uint8_t>(EngineEventKind::HdrReady)) {
      EXPECT_EQ(ev.argument, 0u);
    }
  EXPECT_TRUE(log.Has("publish seq=1 idx=0 attached=0")) << log.Text();
}

TEST_F(EngineHdrSplit, APathRequestsStageIsCachedOnlyUnderTheEntryOfThatVeryFile) {
  struct Case {
    std::string listed;
    const char* line;
    bool cached;
  };
  // Slot 0 is the anchor in both cases, but the request is for gain.jpg. Storing it under a slot
  // that lists GAIN.jpg would later show the wrong file there, so that case skips the cache.
  const Case cases[] = {{dir + "/GAIN.jpg", "cache-skip seq=1 idx=-1 why=anchor-slot-other-file", false},
                        {uhdr, "lane=hdr seq=1 idx=0 ", true}};
  for (const Case& c : cases) {
    enginetest::FillList(list, {c.listed, plain});
    {
      std::lock_guard<std::mutex> lock(list.Mutex());
      list.anchorIndex = 0;
      list.anchorFound = true;
    }
    Engine e(&UiProbe::Wake, &probe);
    e.clientWidth = 1000;
    e.clientHeight = 700;
    e.UpdateTargetSize(true, "size");
    e.hdrSplitKinds = 5;
    probe.events.clear();
    LogCapture log;
    e.Start(&list);
    e.NavigatePath(enginetest::Wide(uhdr));
    ASSERT_TRUE(probe.WaitFor(e, [&](const auto& ev) { return Has(ev, EngineEventKind::HdrReady); }));
    vrellcore::ImageData cached;
    // An entry without a plane counts as not cached. The peek directly follows the event, so the
    // stage has to store the picture before announcing it.
    EXPECT_EQ(e.cache.Peek(0, cached) && HasPlane(cached), c.cached) << c.listed;
    e.Shutdown();
    EXPECT_TRUE(log.Has(c.line)) << log.Text();
  }
}
