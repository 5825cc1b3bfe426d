// The ugoira entries: the still first frame, the resident and streamed animation with
// frames placed on a canvas the size of frame 0, the producer, the installed routes and
// the decode tool's --anim report.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "core/decode/anim_decode.h"
#include "core/decode/anim_set.h"
#include "core/decode/dispatch.h"
#include "core/ugoira/ugoira.h"
#include "core/ugoira/ugoira_archive.h"
#include "core/ugoira/ugoira_producer.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"
#include "tests/ugoira/ugoira_fixtures.h"

using namespace vrellcore;
using ugoirafix::Entry;
using ugoirafix::PixelNear;
using ugoirafix::SolidJpeg;
using ugoirafix::Text;

namespace {

// Red 8x6, green 4x4 (padded), blue 16x10 (cut), with delays 40, 100 (none), 60.
ugoirafix::Bytes ThreeFrames() {
  // The second JSON entry leaves out its delay on purpose: the tests expect 100 ms for it.
  return ugoirafix::Zip({{"000.jpg", SolidJpeg(8, 6, 255, 0, 0)},
                         {"001.jpg", SolidJpeg(4, 4, 0, 255, 0)},
                         {"002.jpg", SolidJpeg(16, 10, 0, 0, 255)},
                         {"animation.json", Text(R"({"frames":[{"file":"000.jpg","delay":40},
                           {"file":"001.jpg"},{"file":"002.jpg","delay":60}]})")}});
}

// True when all four bytes of the pixel are zero. With stride 32, pixel (7, 5) starts at 5 * 32 +
// 7 * 4 = 188, the last four bytes of a 192-byte canvas.
bool Transparent(const uint8_t* px, uint32_t stride, uint32_t x, uint32_t y) {
  const uint8_t* p = px + size_t(y) * stride + size_t(x) * 4;
  return p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0;
}

// Red, green padded, blue cut, on an 8x6 canvas.
void ExpectThreeCanvases(const std::vector<const uint8_t*>& canvases) {
  // A failed ASSERT leaves only this helper, not the test that called it, but it keeps the
  // indexing below in range. The stride of 32 (8 pixels of 4 bytes) is fixed here, so callers
  // whose frames carry their own stride check it first.
  ASSERT_EQ(canvases.size(), 3u);
  EXPECT_TRUE(PixelNear(canvases[0], 32, 7, 5, 255, 0, 0));
  EXPECT_TRUE(PixelNear(canvases[1], 32, 3, 3, 0, 255, 0));
  // The 4x4 frame covers columns and rows 0 to 3, so these are the first column to its right, the
  // first row below it and the far corner.
  EXPECT_TRUE(Transparent(canvases[1], 32, 4, 0));
  EXPECT_TRUE(Transparent(canvases[1], 32, 0, 4));
  EXPECT_TRUE(Transparent(canvases[1], 32, 7, 5));
  EXPECT_TRUE(PixelNear(canvases[2], 32, 0, 0, 0, 0, 255));
  EXPECT_TRUE(PixelNear(canvases[2], 32, 7, 5, 0, 0, 255));
}

std::string ToolPath() { return testtool::Program("pellavo-decode"); }

}  // namespace

TEST(UgoiraStill, TheFirstFrameIsDecodedAndMarkedAnimatedWithTwoFramesOrMore) {
  // The capture has to exist before the decode, or the line checked below would be missed.
  LogCapture log;
  const ugoirafix::Bytes three = ThreeFrames();
  ImageData out;
  ASSERT_TRUE(DecodeUgoiraFirstFrame(three.data(), three.size(), 0, 0, ScaleMode::Cover, out, nullptr));
  EXPECT_EQ(out.width, 8u);
  EXPECT_EQ(out.height, 6u);
  EXPECT_TRUE(out.animated);
  EXPECT_TRUE(PixelNear(out.pixels.get(), out.stride, 0, 0, 255, 0, 0));
  EXPECT_TRUE(log.Has("ugoira first-frame 8x6 frames=3"));

  // Two entries but one picture: the text file does not count as a frame, so the result is not
  // marked animated.
  const ugoirafix::Bytes one = ugoirafix::Zip({{"only.jpg", SolidJpeg(5, 3, 0, 255, 0)}, {"notes.txt", Text("x")}});
  ImageData single;
  ASSERT_TRUE(DecodeUgoiraFirstFrame(one.data(), one.size(), 0, 0, ScaleMode::Cover, single, nullptr));
  EXPECT_EQ(single.width, 5u);
  EXPECT_FALSE(single.animated);
}

TEST(UgoiraStill, TheFirstFrameIsDecodedForTheBox) {
  // A 2400 x 1800 first frame for an 800 x 600 box, directly and through the dispatcher:
  // the picture is the box's size (or the decoder's nearest reduction), never the frame's.
  const ugoirafix::Bytes two =
      ugoirafix::Zip({{"000.jpg", SolidJpeg(2400, 1800, 255, 0, 0)}, {"001.jpg", SolidJpeg(8, 6, 0, 0, 255)}});
  ImageData direct;
  ASSERT_TRUE(DecodeUgoiraFirstFrame(two.data(), two.size(), 800, 600, ScaleMode::Within, direct, nullptr));
  // Registered before the dispatcher is asked for "ugoira"; the direct call above does not go
  // through the dispatcher.
  RegisterUgoiraReader();
  ImageData dispatched;
  ASSERT_TRUE(LoadImageFromMemory(two.data(), two.size(), 800, 600, ScaleMode::Within, dispatched, nullptr, nullptr,
                                  L"ugoira"));
  for (const ImageData* out : {&direct, &dispatched}) {
    // 1200 x 900 is half the frame, so a decoder that can only halve still passes while a
    // full-size decode fails. The source size must stay that of the whole frame.
    EXPECT_LE(out->width, 1200u);
    EXPECT_LE(out->height, 900u);
    EXPECT_EQ(out->srcWidth, 2400u);
    EXPECT_EQ(out->srcHeight, 1800u);
    EXPECT_TRUE(out->animated);
    EXPECT_TRUE(PixelNear(out->pixels.get(), out->stride, 10, 10, 255, 0, 0));
  }
}

TEST(UgoiraStill, NoFramesOrAnUndecodableFirstFrameFail) {
  // In order: no picture at all, a broken first picture followed by a good one (the second must
  // not stand in for the first), entries made with the fixture's extra flag set, and bytes that
  // are no zip.
  const ugoirafix::Bytes cases[] = {
      ugoirafix::Zip({{"a.txt", Text("x")}}),
      ugoirafix::Zip({{"a.jpg", Text("not a jpeg")}, {"b.jpg", SolidJpeg(2, 2, 1, 2, 3)}}),
      ugoirafix::Zip({{"a.jpg", SolidJpeg(2, 2, 1, 2, 3), 0, true}, {"b.jpg", SolidJpeg(2, 2, 1, 2, 3), 0, true}}),
      Text("GIF89a......")};
  for (const auto& c : cases) {
    ImageData out;
    EXPECT_FALSE(DecodeUgoiraFirstFrame(c.data(), c.size(), 0, 0, ScaleMode::Cover, out, nullptr));
    AnimSet set;
    EXPECT_FALSE(LoadUgoiraAnimation(ugoirafix::Share(c), c.size(), 1ull << 30, set, nullptr, nullptr));
  }
}

TEST(UgoiraAnim, ResidentFramesAreWholeCanvasesWithTheJsonDelays) {
  const ugoirafix::Bytes zip = ThreeFrames();
  AnimSet set;
  const char* mode = nullptr;
  // Three canvases take 3 * 8 * 6 * 4 = 576 bytes, far under this budget of 1 GiB, so the frames
  // are kept resident.
  ASSERT_TRUE(LoadUgoiraAnimation(ugoirafix::Share(zip), zip.size(), 1ull << 30, set, nullptr, &mode));
  EXPECT_STREQ(mode, "resident");
  EXPECT_FALSE(set.stream);
  EXPECT_EQ(set.canvasWidth, 8u);
  EXPECT_EQ(set.canvasHeight, 6u);
  ASSERT_EQ(set.frames.size(), 3u);
  std::vector<const uint8_t*> canvases;
  const uint32_t delays[] = {40, 100, 60};
  for (size_t i = 0; i < 3; ++i) {
    const AnimFrame& f = set.frames[i];
    EXPECT_EQ(f.delayMs, delays[i]);
    EXPECT_EQ(f.image.width, 8u);
    EXPECT_EQ(f.image.height, 6u);
    // ExpectThreeCanvases reads the pixels with this stride.
    EXPECT_EQ(f.image.stride, 32u);
    EXPECT_EQ(f.image.srcWidth, 8u);
    EXPECT_EQ(f.image.srcHeight, 6u);
    EXPECT_TRUE(f.image.animated);
    EXPECT_EQ(f.x, 0u);
    EXPECT_EQ(f.blend, 0);
    EXPECT_EQ(f.disposal, 0);
    // Only the pointer is stored; the pixels still belong to set, which must stay alive and
    // unchanged until the check after the loop.
    canvases.push_back(f.image.pixels.get());
  }
  ExpectThreeCanvases(canvases);
}

TEST(UgoiraAnim, AFrameThatFailsEndsTheResidentLoop) {
  const ugoirafix::Bytes zip = ugoirafix::Zip({{"0.jpg", SolidJpeg(4, 4, 255, 0, 0)},
                                               {"1.jpg", SolidJpeg(4, 4, 0, 255, 0)},
                                               {"2.jpg", Text("broken")},
                                               {"3.jpg", SolidJpeg(4, 4, 0, 0, 255)}});
  AnimSet set;
  ASSERT_TRUE(LoadUgoiraAnimation(ugoirafix::Share(zip), zip.size(), 1ull << 30, set, nullptr, nullptr));
  // Frame 2 is broken, so frames 0 and 1 remain and the good frame 3 after it is not picked up.
  EXPECT_EQ(set.frames.size(), 2u);

  // Here the broken frame leaves a single picture, which is too few for an animation, so the load
  // fails instead of giving a set of one.
  const ugoirafix::Bytes short1 = ugoirafix::Zip({{"0.jpg", SolidJpeg(4, 4, 255, 0, 0)}, {"1.jpg", Text("broken")}});
  AnimSet none;
  EXPECT_FALSE(LoadUgoiraAnimation(ugoirafix::Share(short1), short1.size(), 1ull << 30, none, nullptr, nullptr));
}

TEST(UgoiraAnim, OverTheBudgetTheFramesStream) {
  const ugoirafix::Bytes zip = ThreeFrames();
  AnimSet set;
  const char* mode = nullptr;
  // A canvas is 8 * 6 * 4 = 192 bytes, so the budget is 575 where 576 are needed: one byte short
  // is enough to switch to streaming.
  ASSERT_TRUE(LoadUgoiraAnimation(ugoirafix::Share(zip), zip.size(), 3 * 192 - 1, set, nullptr, &mode));
  EXPECT_STREQ(mode, "stream");
  ASSERT_TRUE(set.stream);
  EXPECT_EQ(set.stream->FrameCount(), 3u);
  EXPECT_EQ(set.stream->Width(), 8u);
  EXPECT_EQ(set.stream->FrameDelayMs(0), 40);
  EXPECT_EQ(set.stream->FrameDelayMs(1), 100);
  EXPECT_EQ(set.stream->FrameDelayMs(2), 60);
  // Holds every fetched frame until the final check, since canvases keeps bare pointers into them.
  std::vector<ImageData> frames(3);
  std::vector<const uint8_t*> canvases;
  for (size_t i = 0; i < 3; ++i) {
    set.stream->SetPlayhead(i);
    // A frame may not be ready at the first request, so this polls with 1 ms sleeps for up to
    // 10000 tries, about ten seconds or more, and the assertion below then reports the frame that
    // never came.
    for (int spin = 0; spin < 10000 && !set.stream->TryGetFrame(i, frames[i]); ++spin)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(frames[i].pixels) << i;
    ASSERT_EQ(frames[i].stride, 32u);
    canvases.push_back(frames[i].pixels.get());
  }
  ExpectThreeCanvases(canvases);
  set.stream->Stop();
}

TEST(UgoiraAnim, TheProducerSeeksRewindsAndStopsAtTheEnd) {
  const ugoirafix::Bytes zip = ThreeFrames();
  auto archive = std::make_unique<UgoiraArchive>();
  ASSERT_TRUE(archive->Open(zip.data(), zip.size(), nullptr));
  // The producer takes ownership of the open archive. The zip bytes are declared earlier and so
  // outlive both.
  UgoiraProducer p(std::move(archive));
  // The producer is given its canvas size from outside; it must match the buffer below, 8 * 6 * 4
  // = 192 bytes.
  p.canvasWidth = 8;
  p.canvasHeight = 6;
  std::vector<uint8_t> canvas(8 * 6 * 4, 0xAB);
  EXPECT_FALSE(p.CanSnapshot());
  // Without a destination buffer no frame is delivered.
  EXPECT_FALSE(p.NextFrame(nullptr));
  ASSERT_TRUE(p.Seek(2));
  ASSERT_TRUE(p.NextFrame(canvas.data()));
  EXPECT_TRUE(PixelNear(canvas.data(), 32, 0, 0, 0, 0, 255));
  // Reading frame 2 moves the position to 3, the frame count, so the next read has nothing left
  // and returns false.
  EXPECT_EQ(p.Position(), 3u);
  EXPECT_FALSE(p.NextFrame(canvas.data()));
  // The position just past the last frame is a valid target, one further is not.
  EXPECT_TRUE(p.Seek(3));
  EXPECT_FALSE(p.Seek(4));
  // Rewinding has to work even after the end was reached and a seek was refused.
  ASSERT_TRUE(p.Rewind());
  EXPECT_EQ(p.Position(), 0u);
  ASSERT_TRUE(p.Seek(1));
  ASSERT_TRUE(p.NextFrame(canvas.data()));
  EXPECT_TRUE(PixelNear(canvas.data(), 32, 0, 0, 0, 255, 0));
  // The buffer still held the blue frame, which filled it, so this corner is clear only if the
  // padding is written for each frame and not left over.
  EXPECT_TRUE(Transparent(canvas.data(), 32, 7, 5));
}

TEST(UgoiraRoutes, TheInstalledReaderServesTheDispatcherAndTheAnimationEntry) {
  // Registered in this test too, so that it does not depend on another test having run first.
  RegisterUgoiraReader();
  const ugoirafix::Bytes zip = ThreeFrames();
  ImageData still;
  DecodeStats stats;
  ASSERT_TRUE(LoadImageFromMemory(zip.data(), zip.size(), 0, 0, ScaleMode::Cover, still, &stats, nullptr, L"ugoira"));
  EXPECT_STREQ(stats.decoder, "ugoira");
  EXPECT_TRUE(still.animated);
  AnimSet set;
  // Unlike the dispatcher call above, this one is not passed the name "ugoira".
  ASSERT_TRUE(DecodeAnimation(ugoirafix::Share(zip), zip.size(), set, nullptr));
  EXPECT_EQ(set.frames.size(), 3u);
}

TEST(UgoiraRoutes, TheDecodeToolPrintsTheFramesAndDelays) {
  const std::string path = testenv::MakeTempDir("ugoira-tool") + "/x.ugoira";
  {
    const ugoirafix::Bytes zip = ThreeFrames();
    // The stream is a temporary, closed and flushed at the end of this statement, so the file is
    // complete before the tool opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(zip.data()), std::streamsize(zip.size()));
  }
  // Run collects standard output only, so 2>&1 brings in the error stream as well. The quotes keep
  // each path one word for the shell.
  const std::string out = testtool::Run("'" + ToolPath() + "' '" + path + "' --anim 2>&1");
  EXPECT_NE(out.find("anim frames=3 mode=resident canvas=8x6"), std::string::npos) << out;
  EXPECT_NE(out.find("delays=40,100,60"), std::string::npos) << out;
  // Without --anim the same file goes through the still route, and its report must give the first
  // frame's size.
  const std::string still = testtool::Run("'" + ToolPath() + "' '" + path + "' 2>&1");
  EXPECT_NE(still.find("8x6"), std::string::npos) << still;
}
