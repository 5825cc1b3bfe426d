// The GIF route: the indexed reader, keyframe planning, resident-diff composition with
// disposal, the streaming producer, and the refusals of hostile files.
#include <gtest/gtest.h>

#include <cstdlib>

#include <cstring>
#include <string>
#include <vector>

#include "core/base/image_budget.h"
#include "core/decode/anim_decode.h"
#include "core/decode/anim_wic.h"
#include "core/decode/wic_anim_reader.h"
#include "platform/imaging/gif_anim.h"
#include "tests/decode/anim_files.h"
#include "tests/support/log_capture.h"

using namespace vrellcore;
using animfiles::GifFrame;

namespace {

constexpr uint64_t kMiB = 1048576ull;

// Opens a reader over a shared copy of the bytes. The result is null when the file is refused,
// which the refusal tests check.
std::unique_ptr<WicAnimReader> Reader(const std::vector<uint8_t>& gif) {
  return OpenWicAnimReader(animfiles::Share(gif), gif.size(), true, nullptr);
}

// The composed picture of every frame from a producer that runs from frame 0.
std::vector<std::vector<uint32_t>> Produce(const std::vector<uint8_t>& gif) {
  // The producer takes over the reader, and its canvas has to be allocated before the first
  // NextFrame. A failed check here does not leave the function, which returns a value, so the null
  // test further down is still needed.
  auto p = MakeWicAnimProducer(Reader(gif));
  EXPECT_TRUE(p && p->AllocateCanvas());
  std::vector<std::vector<uint32_t>> out;
  if (!p) return out;
  for (size_t i = 0; i < p->delays.size(); ++i) {
    std::vector<uint32_t> canvas(static_cast<size_t>(p->canvasWidth) * p->canvasHeight);
    EXPECT_TRUE(p->NextFrame(reinterpret_cast<uint8_t*>(canvas.data())));
    out.push_back(canvas);
  }
  return out;
}

// A 4 x 1 screen: frame 0 paints it red; frame 1 (disposal as given) puts green on the
// left two pixels; frame 2 puts blue on the rightmost pixel only.
std::vector<uint8_t> DisposalGif(int disposal) {
  GifFrame f0{0, 0, 4, 1, 1};
  GifFrame f1{0, 0, 2, 1, 2};
  f1.disposal = disposal;
  // Touches only x 3, so pixels 0 and 1 of this frame still show what frame 1's disposal left
  // behind.
  GifFrame f2{3, 0, 1, 1, 3};
  return animfiles::MakeGif(4, 1, {f0, f1, f2});
}

}  // namespace

TEST(GifAnimReader, IndexesFramesOnceAndReadsTheirControls) {
  // Four frames cover the control rules. Delays of 0 and 1 hundredths both read as 100 ms while 2
  // hundredths stay 20 ms, an undefined disposal reads as 0, and a frame without a control
  // extension gets a delay of 100 ms and disposal 0.
  GifFrame a{1, 2, 3, 2, 1};
  a.delayCs = 0;
  GifFrame b{0, 0, 2, 2, 2};
  b.delayCs = 1;
  b.disposal = 5;
  GifFrame c{0, 0, 2, 2, 3};
  c.delayCs = 2;
  c.disposal = 2;
  GifFrame d{0, 0, 1, 1, 1};
  d.control = false;
  auto r = Reader(animfiles::MakeGif(8, 6, {a, b, c, d}));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->CanvasWidth(), 8u);
  EXPECT_EQ(r->CanvasHeight(), 6u);
  ASSERT_EQ(r->FrameCount(), 4u);
  const WicAnimFrameInfo& f0 = r->Frame(0);
  EXPECT_EQ(f0.x, 1u);
  EXPECT_EQ(f0.y, 2u);
  EXPECT_EQ(f0.width, 3u);
  EXPECT_EQ(f0.height, 2u);
  EXPECT_EQ(f0.delayMs, 100u);       // 0 hundredths
  EXPECT_EQ(r->Frame(1).delayMs, 100u);  // 1 hundredth
  EXPECT_EQ(r->Frame(1).disposal, 0u);   // 5 is no disposal
  EXPECT_EQ(r->Frame(2).delayMs, 20u);
  EXPECT_EQ(r->Frame(2).disposal, 2u);
  EXPECT_EQ(r->Frame(3).delayMs, 100u);  // no control extension
  EXPECT_EQ(r->Frame(3).disposal, 0u);
  // DecodeFrame writes the frame's own rectangle and not the canvas: 3 x 2 is 6 words, though the
  // screen is 8 x 6.
  std::vector<uint32_t> px(6);
  ASSERT_TRUE(r->DecodeFrame(0, reinterpret_cast<uint8_t*>(px.data())));
  for (uint32_t v : px) EXPECT_EQ(v, animfiles::kRed);
}

TEST(GifAnimReader, AScreenOfZeroTakesFrameZerosSize) {
  // The second frame is smaller than the first, and the canvas stays at 5 x 3.
  auto r = Reader(animfiles::MakeGif(0, 0, {GifFrame{0, 0, 5, 3, 1}, GifFrame{0, 0, 2, 2, 2}}));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->CanvasWidth(), 5u);
  EXPECT_EQ(r->CanvasHeight(), 3u);
}

TEST(GifAnimReader, RefusesOneFrameMoreThan4096FramesAndVastScreens) {
  EXPECT_FALSE(Reader(animfiles::MakeGif(2, 2, {GifFrame{}})));
  // The limit is inclusive: 4096 frames open, and one more is refused.
  std::vector<GifFrame> many(4096);
  EXPECT_TRUE(Reader(animfiles::MakeGif(2, 2, many)));
  many.push_back(GifFrame{});
  EXPECT_FALSE(Reader(animfiles::MakeGif(2, 2, many)));
  // A few bytes declaring a 65535 x 65535 screen.
  const std::vector<uint8_t> vast = animfiles::MakeGif(65535, 65535, {GifFrame{}, GifFrame{}});
  // With so little data, the refusal must rest on the declared size, whose canvas would take 65535
  // x 65535 x 4 bytes, about 17 GB.
  EXPECT_LT(vast.size(), 100u);
  EXPECT_FALSE(Reader(vast));
  AnimSet out;
  EXPECT_FALSE(DecodeAnimation(animfiles::Share(vast), vast.size(), out, nullptr));
  EXPECT_TRUE(out.Empty());
}

TEST(GifAnimReader, ATruncatedFileKeepsTheFramesSoFar) {
  std::vector<GifFrame> frames(5, GifFrame{0, 0, 16, 16, 2});
  std::vector<uint8_t> gif = animfiles::MakeGif(16, 16, frames);
  const std::vector<uint8_t> whole = gif;
  // Equal frames take about equal space, so a cut at three fifths falls among the middle frames:
  // at least two are whole and the last cannot be.
  gif.resize(gif.size() * 3 / 5);
  auto r = Reader(gif);
  ASSERT_TRUE(r);
  EXPECT_GE(r->FrameCount(), 2u);
  EXPECT_LT(r->FrameCount(), 5u);
  AnimSet out;
  ASSERT_TRUE(DecodeAnimation(animfiles::Share(gif), gif.size(), out, nullptr));
  // The entry keeps just as many frames as the reader found.
  EXPECT_EQ(out.frames.size(), r->FrameCount());
}

TEST(GifAnimKeyframes, FullFramesAreMarkedEveryEighthAndTinyOnesEvery64th) {
  auto full = Reader(animfiles::MakeGif(4, 4, std::vector<GifFrame>(100, GifFrame{0, 0, 4, 4, 1})));
  ASSERT_TRUE(full);
  std::vector<uint8_t> marks;
  // 4 x 4 pixels of 4 bytes.
  const uint64_t canvas = 64;
  // The projection is 100 full frames, 12 snapshots and one canvas more, 113 canvases of 64 bytes.
  EXPECT_EQ(PlanWicKeyframes(*full, canvas, marks), 113 * canvas);
  std::vector<size_t> at;
  for (size_t i = 0; i < marks.size(); ++i)
    if (marks[i]) at.push_back(i);
  ASSERT_EQ(at.size(), 12u);
  // Marks stand at the end of each group of eight: 7, 15 and so on to 95. The next would be 103,
  // past the last frame.
  for (size_t k = 0; k < at.size(); ++k) EXPECT_EQ(at[k], 7 + 8 * k);

  // One-pixel frames on a 64 x 64 screen are cheap to replay next to a 16384-byte snapshot, so the
  // marks lie 64 frames apart.
  auto tiny = Reader(animfiles::MakeGif(64, 64, std::vector<GifFrame>(200, GifFrame{})));
  ASSERT_TRUE(tiny);
  PlanWicKeyframes(*tiny, 64 * 64 * 4, marks);
  at.clear();
  for (size_t i = 0; i < marks.size(); ++i)
    if (marks[i]) at.push_back(i);
  EXPECT_EQ(at, (std::vector<size_t>{63, 127, 191}));
}

TEST(GifAnimRoute, ABudgetEqualToTheProjectionStaysResidentOneByteLessStreams) {
  const std::vector<uint8_t> gif = animfiles::MakeGif(4, 4, std::vector<GifFrame>(10, GifFrame{0, 0, 4, 4, 1}));
  auto r = Reader(gif);
  std::vector<uint8_t> marks;
  // The route is given this same figure as its budget below, which tests both sides of the limit
  // without a fixed number.
  const uint64_t projected = PlanWicKeyframes(*r, 64, marks);
  const char* mode = nullptr;
  AnimSet resident;
  ASSERT_TRUE(LoadWicAnimation(animfiles::Share(gif), gif.size(), true, projected, resident, nullptr, &mode));
  EXPECT_STREQ(mode, "resident");
  EXPECT_EQ(resident.frames.size(), 10u);
  EXPECT_FALSE(resident.stream);
  EXPECT_EQ(resident.keyframes.size(), 1u);  // frame 7
  AnimSet streamed;
  // One byte under the projection is enough to change from resident frames to a stream.
  ASSERT_TRUE(LoadWicAnimation(animfiles::Share(gif), gif.size(), true, projected - 1, streamed, nullptr, &mode));
  EXPECT_STREQ(mode, "stream");
  ASSERT_TRUE(streamed.stream);
  EXPECT_EQ(streamed.stream->FrameCount(), 10u);
  EXPECT_EQ(streamed.stream->Width(), 4u);
  EXPECT_EQ(streamed.canvasWidth, 4u);
  streamed.stream->Stop();
}

TEST(GifAnimRoute, DisposalTwoClearsAndDisposalThreeRestoresInTheProducer) {
  // Disposal 1 leaves the green; 2 clears it to transparent; 3 gives the red back.
  const struct {
    int disposal;
    // What pixels 0 and 1 must show in frame 2.
    uint32_t left;
  } cases[] = {{1, animfiles::kGreen}, {2, animfiles::kClear}, {3, animfiles::kRed}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.disposal);
    const auto frames = Produce(DisposalGif(c.disposal));
    ASSERT_EQ(frames.size(), 3u);
    // Disposal acts between frames, so frame 1 itself shows green in all three cases.
    EXPECT_EQ(frames[1][0], animfiles::kGreen);
    EXPECT_EQ(frames[2][0], c.left);
    EXPECT_EQ(frames[2][1], c.left);
    // Frame 1 did not cover this pixel, so no disposal may change it.
    EXPECT_EQ(frames[2][2], animfiles::kRed);
    EXPECT_EQ(frames[2][3], animfiles::kBlue);
  }
}

TEST(GifAnimRoute, ResidentDiffKeepsRectanglesAndSnapshotsAfterRestoringDisposal) {
  // Ten full red frames, then green rectangles that restore: the snapshot after frame
  // 7 (red) and the one after frame 15 show the restored canvas, never a green trail.
  std::vector<GifFrame> frames(8, GifFrame{0, 0, 4, 2, 1});
  // Frames 8 to 15 are green columns one pixel wide at x 0, 1, 2, 3 and again 0 to 3, so frame 15
  // lies at x 3. With the 8 red frames before and the blue one after, there are 17.
  for (int i = 0; i < 8; ++i) {
    GifFrame g{i % 4, 0, 1, 2, 2};
    g.disposal = 3;
    frames.push_back(g);
  }
  frames.push_back(GifFrame{0, 0, 1, 1, 3});
  const std::vector<uint8_t> gif = animfiles::MakeGif(4, 2, frames);
  AnimSet out;
  const char* mode = nullptr;
  ASSERT_TRUE(LoadWicAnimation(animfiles::Share(gif), gif.size(), true, 64 * kMiB, out, nullptr, &mode));
  ASSERT_EQ(out.frames.size(), 17u);
  EXPECT_EQ(out.frames[8].blend, 2u);
  // The frame is kept as its own one-pixel column and not widened to the canvas of 4.
  EXPECT_EQ(out.frames[8].image.width, 1u);
  EXPECT_EQ(out.frames[8].disposal, 3u);
  ASSERT_EQ(out.keyframes.size(), 2u);
  EXPECT_EQ(out.keyframes[1].frameIndex, 15u);
  const ImageData& k = out.keyframes[1].canvas;
  // Frame 15 (green at x 3) as shown; the green of frames 8..14 was restored away.
  EXPECT_EQ(animfiles::PixelAt(k.pixels.get(), k.stride, 3, 0), animfiles::kGreen);
  for (uint32_t x = 0; x < 3; ++x) EXPECT_EQ(animfiles::PixelAt(k.pixels.get(), k.stride, x, 1), animfiles::kRed);
}

TEST(GifAnimRoute, AProducerRestoredFromASavedCanvasContinuesLikeOneFromTheStart) {
  std::vector<GifFrame> frames;
  // Position, colour and disposal change from frame to frame. Disposals 0 to 3 all occur before
  // the save, and 1 to 3 occur after it, so a restored canvas that lost any disposal state would
  // give a different picture.
  for (int i = 0; i < 8; ++i) {
    GifFrame f{i % 3, i % 2, 2, 1, static_cast<uint8_t>(1 + i % 3)};
    f.disposal = i % 4;
    frames.push_back(f);
  }
  const std::vector<uint8_t> gif = animfiles::MakeGif(4, 2, frames);
  const auto straight = Produce(gif);
  auto p = MakeWicAnimProducer(Reader(gif));
  ASSERT_TRUE(p && p->AllocateCanvas());
  std::vector<uint32_t> canvas(8), saved(8);
  // Makes frames 0 to 4, so the saved canvas belongs to position 5.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(p->NextFrame(reinterpret_cast<uint8_t*>(canvas.data())));
  ASSERT_TRUE(p->SaveCanvas(reinterpret_cast<uint8_t*>(saved.data())));
  auto q = MakeWicAnimProducer(Reader(gif));
  ASSERT_TRUE(q && q->AllocateCanvas());
  // A position alone is not enough, because a frame is drawn over the ones before it.
  // RestoreCanvas brings the canvas and the position together.
  EXPECT_FALSE(q->Seek(5));
  ASSERT_TRUE(q->RestoreCanvas(5, reinterpret_cast<const uint8_t*>(saved.data())));
  for (size_t i = 5; i < 8; ++i) {
    ASSERT_TRUE(q->NextFrame(reinterpret_cast<uint8_t*>(canvas.data())));
    EXPECT_EQ(canvas, straight[i]) << i;
  }
  // All eight frames are used up, and a further call fails instead of starting over.
  EXPECT_FALSE(q->NextFrame(reinterpret_cast<uint8_t*>(canvas.data())));
}

TEST(GifAnimRoute, TheEntryLogsItsLineAndShortInputIsNoContainer) {
  LogCapture log;
  const std::vector<uint8_t> gif = animfiles::MakeGif(3, 3, {GifFrame{0, 0, 3, 3, 1}, GifFrame{0, 0, 3, 3, 2}});
  AnimSet out;
  ASSERT_TRUE(DecodeAnimation(animfiles::Share(gif), gif.size(), out, nullptr));
  // Eleven bytes are one short of the least that is recognised, although the GIF signature is
  // whole.
  const std::vector<uint8_t> shortGif(gif.begin(), gif.begin() + 11);
  AnimSet none;
  EXPECT_FALSE(DecodeAnimation(animfiles::Share(shortGif), shortGif.size(), none, nullptr));
  // Two 3 x 3 frames take 72 bytes, which print as 0.0 MB, and two frames are too few for a
  // keyframe.
  EXPECT_TRUE(log.Has("anim resident-diff frames=2 diffMB=0.0 kf=0 canvas=3x3")) << log.Text();
  EXPECT_TRUE(log.Has("anim frames=2 mode=resident budgetMB=")) << log.Text();
  EXPECT_TRUE(log.Has("ok=1 (container=0)"));
  EXPECT_TRUE(log.Has("anim frames=0 mode=none budgetMB="));
  EXPECT_TRUE(log.Has("ok=0 (container=5)"));
}

namespace {

// The query is a plain function, so its answer is passed through this variable.
uint64_t g_available = 0;
bool SmallMachine(uint64_t& bytes) {
  bytes = g_available;
  return true;
}

// Restores the platform's memory query when the test ends.
struct MemoryAnswer {
  explicit MemoryAnswer(uint64_t bytes) {
    // Set before the query is installed, so the first question already gets the new value.
    g_available = bytes;
    SetAvailableMemoryQuery(&SmallMachine);
  }
  ~MemoryAnswer() { SetAvailableMemoryQuery(nullptr); }
};

}  // namespace

TEST(GifAnimRoute, CanvasesBeyondTheImageBudgetAreRefusedBeforeTheyAreAllocated) {
  // This caps the canvases of the stream; the animation budget is a separate argument to the route
  // below.
  setenv("PELLAVO_IMAGE_BUDGET_MB", "64", 1);
  // A 3000 x 3000 screen (36 MB a canvas) with two tiny frames streams at a 1 MiB
  // budget; its ring, work and producer canvases would need five of them.
  const std::vector<uint8_t> gif = animfiles::MakeGif(3000, 3000, {GifFrame{}, GifFrame{}});
  LogCapture log;
  AnimSet out;
  const char* mode = nullptr;
  // 1 MiB is less than one canvas, which rules out resident frames. Five canvases of 36,000,000
  // bytes then exceed the image budget of 64 MiB, so no stream is made either.
  EXPECT_FALSE(LoadWicAnimation(animfiles::Share(gif), gif.size(), true, kMiB, out, nullptr, &mode));
  EXPECT_TRUE(out.Empty());
  EXPECT_TRUE(log.Has("anim stream refused canvas=3000x3000 ring=2 budgetMB=64")) << log.Text();
  // The start line is absent, so the refusal came before the stream began.
  EXPECT_FALSE(log.Has("anim stream start"));
  unsetenv("PELLAVO_IMAGE_BUDGET_MB");
}

TEST(GifAnimReader, AFrameRectangleBeyondTheImageBudgetHasNoPixelsAndKeepsItsDelay) {
  // One frame would need 9000 x 9000 x 4 = 324,000,000 bytes, more than the 268,435,456 allowed.
  // The 1 x 1 canvas fits easily, so the file itself is still accepted.
  MemoryAnswer small(512 * kMiB);  // an image budget of 256 MiB
  // A 1 x 1 screen whose two frames declare 9000 x 9000 over a few bytes of data.
  const uint8_t head[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
  const uint8_t frame[] = {0x21, 0xF9, 4,    0, 5, 0, 0, 0, 0x2C, 0, 0, 0,    0,
                           0x28, 0x23, 0x28, 0x23, 0, 2, 2, 0x4C, 0x01, 0};
  std::vector<uint8_t> gif(head, head + sizeof head);
  for (int i = 0; i < 2; ++i) gif.insert(gif.end(), frame, frame + sizeof frame);
  gif.push_back(0x3B);
  auto r = Reader(gif);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->FrameCount(), 2u);
  // A width of 0 marks a frame without pixels. It stays in the list with its delay, so the count
  // and the timing of the animation do not change.
  EXPECT_EQ(r->Frame(0).width, 0u);
  EXPECT_EQ(r->Frame(0).delayMs, 50u);
  AnimSet out;
  // The mode pointer may be null when the caller does not want the answer.
  ASSERT_TRUE(LoadWicAnimation(animfiles::Share(gif), gif.size(), true, 64 * kMiB, out, nullptr, nullptr));
  ASSERT_EQ(out.frames.size(), 2u);
  EXPECT_FALSE(out.frames[1].image.pixels);
  EXPECT_EQ(out.frames[1].delayMs, 50u);
}

TEST(GifAnimReader, DisposalValuesReadInGifAndApngTerms) {
  // GIF: 2 clears, 3 restores, 4 and above mean nothing. APNG: 1 clears, 2 restores.
  const struct {
    const WicAnimQueryProfile* profile;
    uint32_t stored;
    uint8_t disposal;
  } cases[] = {{&kWicAnimGifProfile, 2, 2}, {&kWicAnimGifProfile, 3, 3}, {&kWicAnimGifProfile, 5, 0},
               {&kWicAnimApngProfile, 0, 0}, {&kWicAnimApngProfile, 1, 2}, {&kWicAnimApngProfile, 2, 3}};
  for (const auto& c : cases) EXPECT_EQ(WicAnimDisposal(*c.profile, c.stored), c.disposal) << c.stored;
  // GIF counts hundredths of a second, so a stored 5 becomes 50 ms; a multiplier of 1 leaves the
  // APNG value as it is.
  EXPECT_EQ(kWicAnimGifProfile.delayMultiplier, 10u);
  EXPECT_EQ(kWicAnimApngProfile.delayMultiplier, 1u);
  EXPECT_EQ(kWicAnimApngProfile.canvasWidth, nullptr);
}
