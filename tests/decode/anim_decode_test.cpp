/*
 * Checks how leading bytes select an animation container, how the memory budget is worked out, and
 * how DecodeAnimation calls a container's route and cleans up after it. The decode tests put route
 * functions of their own in place of the formats' routes; these write what they were given into
 * g_route and read from it what to hand back. The fixture resets that shared record and fixes the
 * budget at 16 MB before a test, then gives the routes back, so its tests depend neither on the
 * machine's memory nor on each other.
 */
#include "core/decode/anim_decode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/log_capture.h"

using namespace vrellcore;

namespace {

constexpr uint64_t kMiB = 1048576ull;

AnimBytes Share(const std::vector<uint8_t>& b) {
  std::shared_ptr<uint8_t[]> p(new uint8_t[b.size()]);
  std::memcpy(p.get(), b.data(), b.size());
  return p;
}

// `size` bytes that begin with the head (which may hold zero bytes).
std::vector<uint8_t> Bytes(const std::string& head, size_t size) {
  // The rest stays zero, and a size below the head's length cuts the head instead of writing past
  // the end.
  std::vector<uint8_t> b(size, 0);
  std::memcpy(b.data(), head.data(), std::min(size, head.size()));
  return b;
}

// The explicit length 12 keeps the zero bytes of the size field; built from the literal alone, the
// string would end after \x10.
const std::string kWebpHead("RIFF\x10\0\0\0WEBP", 12);
const std::string kWaveHead("RIFF\x10\0\0\0WAVE", 12);
const std::string kPngHead("\x89PNG\r\n\x1a\n", 8);
// The literal is split before "ftyp" because the f would otherwise be read as a further hex digit
// of \x18. Length 8 keeps the leading zeros, and a four-letter brand brings the head to 12 bytes.
std::string FtypHead(const char* brand) { return std::string("\0\0\0\x18" "ftyp", 8) + brand; }

// Has a size and a frame count but never a frame; its use is to record whether Stop was called.
class TestStream : public AnimStream {
 public:
  explicit TestStream(size_t n) : n_(n) {}
  uint32_t Width() const override { return 4; }
  uint32_t Height() const override { return 3; }
  size_t FrameCount() const override { return n_; }
  int FrameDelayMs(size_t) const override { return 50; }
  void SetPlayhead(size_t) override {}
  bool TryGetFrame(size_t, ImageData&) override { return false; }
  bool Failed() const override { return false; }
  void Stop() override { stopped = true; }
  bool stopped = false;

 private:
  size_t n_;
};

// What the routes of one test saw and hand back.
struct RouteLog {
  int calls = 0;
  uint64_t budget = 0;
  uint64_t size = 0;
  size_t frames = 3;
  // Held here as well as in the set, so a test can still look at the stream after the set has
  // dropped it.
  std::shared_ptr<TestStream> stream;
};
// Global because a route is a plain function and cannot carry state of its own.
RouteLog g_route;

ImageData Canvas(uint32_t w, uint32_t h) {
  ImageData d;
  d.width = w;
  d.height = h;
  d.stride = w * 4;
  // The trailing parentheses zero the pixels.
  d.pixels = std::shared_ptr<uint8_t[]>(new uint8_t[static_cast<size_t>(w) * h * 4]());
  return d;
}

bool ResidentRoute(const AnimBytes&, uint64_t size, uint64_t budget, AnimSet& out, const CancelToken* cancel,
                   const char** mode) {
  ++g_route.calls;
  g_route.budget = budget;
  g_route.size = size;
  *mode = "resident";
  out.canvasWidth = 4;
  out.canvasHeight = 3;
  for (size_t i = 0; i < g_route.frames; ++i) {
    AnimFrame f;
    f.image = Canvas(4, 3);
    f.delayMs = 40;
    out.frames.push_back(std::move(f));
  }
  // The token is looked at only after the frames are in place, so a cancelled call returns false
  // with a filled set that the caller has to empty.
  return out.frames.size() >= 2 && !IsCancelled(cancel);
}

// Reports failure with a stream and a 2 x 2 canvas already in the set, which DecodeAnimation must
// then stop and clear.
bool StreamThenFailRoute(const AnimBytes&, uint64_t, uint64_t, AnimSet& out, const CancelToken*, const char** mode) {
  ++g_route.calls;
  *mode = "stream";
  out.stream = g_route.stream;
  out.canvasWidth = out.canvasHeight = 2;
  return false;
}

bool StreamThenThrowRoute(const AnimBytes&, uint64_t, uint64_t, AnimSet& out, const CancelToken*, const char** mode) {
  ++g_route.calls;
  *mode = "stream";
  // Attached before the throw, so the exception leaves a live stream behind in the set.
  out.stream = g_route.stream;
  throw std::runtime_error("route failed");
}

class AnimDecodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_route = RouteLog();
    // With the budget taken from the environment, the expected log text budgetMB=16 holds on any
    // machine.
    setenv("PELLAVO_ANIM_BUDGET_MB", "16", 1);
  }
  void TearDown() override {
    // A null route gives a container its own route back. Replacements outlive the test that made
    // them, so they are undone here even when a test fails halfway.
    for (AnimContainer c : {AnimContainer::Gif, AnimContainer::Png, AnimContainer::Webp, AnimContainer::Avif,
                            AnimContainer::Zip})
      ReplaceAnimRoute(c, nullptr);
    unsetenv("PELLAVO_ANIM_BUDGET_MB");
  }
};

}  // namespace

TEST(AnimContainerTest, LeadingBytesNameTheContainer) {
  const uint8_t png[12] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13};
  const uint8_t zip[12] = {0x50, 0x4B, 0x03, 0x04};
  const std::vector<uint8_t> pngBytes(png, png + 12), zipBytes(zip, zip + 12);
  struct Case {
    std::vector<uint8_t> bytes;
    AnimContainer want;
  };
  // Twelve bytes are the least that can be recognised: GIF89a passes at 12 and not at 11. RIFF and
  // ftyp heads are decided by the four letters at offset 8, so WAVE and heic give None.
  const std::vector<Case> cases = {
      {Bytes("GIF89a", 12), AnimContainer::Gif},
      {Bytes("GIF87a", 400), AnimContainer::Gif},
      {Bytes("GIF89a", 11), AnimContainer::None},  // too short for any container
      {pngBytes, AnimContainer::Png},
      {Bytes(kWebpHead, 12), AnimContainer::Webp},
      {Bytes(kWaveHead, 12), AnimContainer::None},
      {Bytes(FtypHead("avif"), 12), AnimContainer::Avif},
      {Bytes(FtypHead("avis"), 12), AnimContainer::Avif},
      {Bytes(FtypHead("heic"), 12), AnimContainer::None},
      {zipBytes, AnimContainer::Zip},
      {Bytes("BM", 64), AnimContainer::None},
  };
  for (const Case& c : cases) EXPECT_EQ(RecognizeAnimContainer(c.bytes.data(), c.bytes.size()), c.want);
  EXPECT_EQ(RecognizeAnimContainer(nullptr, 100), AnimContainer::None);
}

TEST(AnimBudgetTest, EnvironmentTextAndAvailableMemory) {
  struct Case {
    const char* text;
    uint64_t want;
  };
  // Zero stands for no usable setting. A sign or a trailing letter spoils the whole text, and a
  // number above 16384 is lowered to 16384, so 99999 still gives a budget.
  const Case env[] = {
      {nullptr, 0}, {"", 0}, {"0", 0}, {"abc", 0}, {"16x", 0}, {"-5", 0}, {"1", 1 * kMiB}, {"16", 16 * kMiB},
      {"16384", 16384 * kMiB}, {"99999", 16384 * kMiB}, {"123456789012345", 16384 * kMiB},
      {"1234567890123456", 0},  // 16 characters are ignored
  };
  for (const Case& c : env) EXPECT_EQ(AnimBudgetFromEnvText(c.text), c.want) << (c.text ? c.text : "(null)");
  // Memory that cannot be read gives a fixed 512 MiB. The other values fit an eighth of what is
  // available, held between 256 and 2048 MiB: 1024 / 8 = 128 is raised to 256, 8192 / 8 = 1024
  // stays, and 65536 / 8 = 8192 is lowered to 2048.
  EXPECT_EQ(AnimBudgetFromAvailable(false, 0), 512 * kMiB);
  EXPECT_EQ(AnimBudgetFromAvailable(true, 1024 * kMiB), 256 * kMiB);
  EXPECT_EQ(AnimBudgetFromAvailable(true, 8192 * kMiB), 1024 * kMiB);
  EXPECT_EQ(AnimBudgetFromAvailable(true, 16384 * kMiB), 2048 * kMiB);
  EXPECT_EQ(AnimBudgetFromAvailable(true, 65536 * kMiB), 2048 * kMiB);
  // A setting of 0 falls through to the memory of the machine, so only the range can be checked.
  setenv("PELLAVO_ANIM_BUDGET_MB", "0", 1);
  EXPECT_GE(AnimationBudgetBytes(), 256 * kMiB);
  EXPECT_LE(AnimationBudgetBytes(), 2048 * kMiB);
  setenv("PELLAVO_ANIM_BUDGET_MB", "99999", 1);
  EXPECT_EQ(AnimationBudgetBytes(), 16384 * kMiB);
  // There is no fixture here to remove the variable, and a later test would inherit it.
  unsetenv("PELLAVO_ANIM_BUDGET_MB");
}

TEST_F(AnimDecodeTest, NoBytesFailAtOnceWithoutALogLine) {
  LogCapture log;
  AnimSet out;
  // Two stale frames show that the set is emptied even when the input is refused at once.
  out.frames.resize(2);
  EXPECT_FALSE(DecodeAnimation(nullptr, 100, out, nullptr));
  EXPECT_TRUE(out.Empty());
  EXPECT_FALSE(DecodeAnimation(Share(Bytes("GIF89a", 64)), 0, out, nullptr));
  EXPECT_FALSE(log.Has("anim frames="));
}

TEST_F(AnimDecodeTest, AContainerWithoutAWorkingRouteFailsCleanly) {
  // The formats' own routes read nothing here, and an unknown container has no route.
  struct Case {
    std::vector<uint8_t> bytes;
    const char* line;
  };
  // The number in the log is the container: 5 for None and 2 for Webp. The space after budgetMB=16
  // keeps a longer number such as 160 from matching.
  const std::vector<Case> cases = {
      {Bytes("GIF89a", 64), "anim frames=0 mode=none budgetMB=16 "},
      {Bytes("GIF89a", 11), "ok=0 (container=5)"},
      {Bytes(kWebpHead, 40), "ok=0 (container=2)"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    AnimSet out;
    EXPECT_FALSE(DecodeAnimation(Share(c.bytes), c.bytes.size(), out, nullptr));
    EXPECT_TRUE(out.Empty());
    EXPECT_TRUE(log.Has(c.line)) << log.Text();
  }
}

TEST_F(AnimDecodeTest, TheReplacedRouteOfTheContainerFillsTheSet) {
  // The return value is the route that was in place, here the format's own.
  EXPECT_NE(ReplaceAnimRoute(AnimContainer::Gif, &ResidentRoute), nullptr);
  LogCapture log;
  const auto bytes = Bytes("GIF89a", 300);
  AnimSet out;
  ASSERT_TRUE(DecodeAnimation(Share(bytes), bytes.size(), out, nullptr));
  EXPECT_EQ(g_route.calls, 1);
  EXPECT_EQ(g_route.size, 300u);
  EXPECT_EQ(g_route.budget, 16 * kMiB);
  EXPECT_EQ(out.frames.size(), 3u);
  EXPECT_EQ(out.canvasWidth, 4u);
  EXPECT_TRUE(log.Has("anim frames=3 mode=resident budgetMB=16 ")) << log.Text();
  EXPECT_TRUE(log.Has("ok=1 (container=0)"));
  // Another container keeps its own route; giving the route back restores the format's.
  const auto png = Bytes(kPngHead, 64);
  // The set still holds three frames from the GIF, and the unchanged call count shows that the PNG
  // did not reach the GIF's replacement.
  EXPECT_FALSE(DecodeAnimation(Share(png), png.size(), out, nullptr));
  EXPECT_EQ(g_route.calls, 1);
  EXPECT_EQ(ReplaceAnimRoute(AnimContainer::Gif, nullptr), &ResidentRoute);
  EXPECT_FALSE(DecodeAnimation(Share(bytes), bytes.size(), out, nullptr));
  EXPECT_EQ(g_route.calls, 1);
}

TEST_F(AnimDecodeTest, ACancelledDecodeLeavesNothingBehind) {
  ReplaceAnimRoute(AnimContainer::Png, &ResidentRoute);
  const auto png = Bytes(kPngHead, 64);
  std::atomic<uint64_t> counter{5};
  CancelToken token;
  // The counter stands at 5 while the token started at 4, which makes the token a cancelled one.
  token.supersedeCounter = &counter;
  token.supersedeStart = 4;
  AnimSet out;
  EXPECT_FALSE(DecodeAnimation(Share(png), png.size(), out, &token));
  EXPECT_TRUE(out.Empty());
  EXPECT_EQ(out.canvasWidth, 0u);
}

TEST_F(AnimDecodeTest, AFailingOrThrowingRouteHasItsStreamStoppedAndTheSetEmptied) {
  for (AnimRoute route : {&StreamThenFailRoute, &StreamThenThrowRoute}) {
    // A new stream for each route, so that neither the stopped flag nor the share count carries
    // over from the round before.
    g_route.stream = std::make_shared<TestStream>(5);
    ReplaceAnimRoute(AnimContainer::Webp, route);
    LogCapture log;
    const auto webp = Bytes(kWebpHead, 40);
    AnimSet out;
    EXPECT_FALSE(DecodeAnimation(Share(webp), webp.size(), out, nullptr));
    EXPECT_TRUE(g_route.stream->stopped);
    EXPECT_TRUE(out.Empty());
    EXPECT_EQ(out.canvasWidth, 0u);
    // The set let go of its share of the stream.
    EXPECT_EQ(g_route.stream.use_count(), 1);
    EXPECT_TRUE(log.Has("anim frames=0 mode=stream budgetMB=16 ")) << log.Text();
    EXPECT_TRUE(log.Has("ok=0 (container=2)"));
  }
}
