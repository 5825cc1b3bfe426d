#pragma once
// Animation sets made in the test: solid-colour frames with optional row padding, a stream
// stand-in whose ring the test fills, a software device, and a clock the test moves.
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/decode/anim_decode.h"
#include "core/decode/anim_set.h"
#include "platform/gfx/device.h"
#include "platform/gfx/device_context.h"
#include "tests/engine/engine_fixtures.h"
#include "viewer/engine/engine.h"
#include "viewer/views/anim_player.h"

namespace animtest {

// Premultiplied BGRA pixel values as one word.
constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kClear = 0;

// w x h of one colour; rows `stride` bytes apart (0: packed), padding filled with 0xAB.
inline vrellcore::ImageData Solid(uint32_t w, uint32_t h, uint32_t color, uint32_t stride = 0) {
  vrellcore::ImageData d;
  d.width = w;
  d.height = h;
  d.stride = stride ? stride : w * 4;
  d.pixels = std::shared_ptr<uint8_t[]>(new uint8_t[static_cast<size_t>(d.stride) * h]);
  std::memset(d.pixels.get(), 0xAB, static_cast<size_t>(d.stride) * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) std::memcpy(d.pixels.get() + y * d.stride + x * 4, &color, 4);
  return d;
}

inline vrellcore::AnimFrame Frame(vrellcore::ImageData image, uint32_t delay, uint32_t x = 0, uint32_t y = 0,
                                  uint8_t blend = 0, uint8_t disposal = 0) {
  vrellcore::AnimFrame f;
  f.image = std::move(image);
  f.delayMs = delay;
  f.x = x;
  f.y = y;
  f.blend = blend;
  f.disposal = disposal;
  return f;
}

// Whole-canvas frames of the given delays, colours cycling red, green, blue.
inline vrellcore::AnimSet FullSet(const std::vector<uint32_t>& delays, uint32_t w = 4, uint32_t h = 3) {
  static const uint32_t colors[3] = {kRed, kGreen, kBlue};
  vrellcore::AnimSet s;
  s.canvasWidth = w;
  s.canvasHeight = h;
  for (size_t i = 0; i < delays.size(); ++i) s.frames.push_back(Frame(Solid(w, h, colors[i % 3]), delays[i]));
  return s;
}

class FakeStream : public vrellcore::AnimStream {
 public:
  FakeStream(size_t n, uint32_t w, uint32_t h, int delay) : n_(n), w_(w), h_(h), delay_(delay) {}
  uint32_t Width() const override { return w_; }
  uint32_t Height() const override { return h_; }
  size_t FrameCount() const override { return n_; }
  int FrameDelayMs(size_t f) const override { return f < n_ ? delay_ : 100; }
  void SetPlayhead(size_t f) override { playheads.push_back(n_ ? f % n_ : 0); }
  bool TryGetFrame(size_t f, vrellcore::ImageData& out) override {
    auto it = ring.find(f);
    if (it == ring.end()) return false;
    out = it->second;
    return true;
  }
  bool Failed() const override { return failed; }
  void Stop() override { stopped = true; }
  // Puts frame f into the ring (a colour per frame, rows padded to `stride`).
  void Ready(size_t f, uint32_t color, uint32_t stride = 0) { ring[f] = Solid(w_, h_, color, stride); }

  std::map<size_t, vrellcore::ImageData> ring;
  std::vector<size_t> playheads;
  bool failed = false;
  bool stopped = false;

 private:
  size_t n_;
  uint32_t w_, h_;
  int delay_;
};

// The pixel at (x, y) of a device bitmap.
inline uint32_t PixelAt(const plat::gfx::BitmapPtr& b, uint32_t x, uint32_t y) {
  const uint8_t* data = nullptr;
  uint32_t pitch = 0;
  if (!b || !b->Map(data, pitch)) return 0xDEADBEEF;
  uint32_t v;
  std::memcpy(&v, data + static_cast<size_t>(y) * pitch + x * 4, 4);
  return v;
}

// A player over an engine that is not started, a software device and a test clock.
class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(plat::gfx::Device::Create(plat::gfx::DriverType::Hardware, device), S_OK);
    dc = std::make_unique<plat::gfx::DeviceContext>(device);
    engine.epoch = 7;
    player.clock = [this] { return now; };
  }
  void TearDown() override { player.Stop(nullptr, &engine); }

  // Leaves the set in the engine's slot as the decode thread does, for list index `index`.
  void Offer(vrellcore::AnimSet set, int index = 2) {
    engine::NavRequest r;
    r.epoch = engine.epoch.load();
    r.index = index;
    ASSERT_TRUE(engine.PublishAnimation(std::move(set), r, 1.0));
  }
  bool StartWith(vrellcore::AnimSet set, int index = 2) {
    Offer(std::move(set), index);
    return player.Start(nullptr, &engine, index, false);
  }
  // One WM_TIMER 101 at the given time.
  plat::gfx::BitmapPtr TickAt(double t, unsigned generation = 1) {
    now = t;
    return player.OnTimer(dc.get(), nullptr, generation);
  }

  engine::Engine engine{nullptr, nullptr};
  std::shared_ptr<plat::gfx::Device> device;
  std::unique_ptr<plat::gfx::DeviceContext> dc;
  views::AnimPlayer player;
  double now = 1000;
};

inline std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// A PNG of w x h whose acTL chunk (after IHDR) announces three frames: decoded as a still,
// it is the first frame of an animated picture.
inline enginetest::Bytes MakeAnimatedPng(int w, int h) {
  enginetest::Bytes png = enginetest::MakePng(w, h);
  enginetest::Bytes chunk = {0, 0, 0, 8, 'a', 'c', 'T', 'L', 0, 0, 0, 3, 0, 0, 0, 0};
  const uLong crc = crc32(0, chunk.data() + 4, 12);
  for (int s = 24; s >= 0; s -= 8) chunk.push_back(static_cast<std::uint8_t>(crc >> s));
  png.insert(png.begin() + 33, chunk.begin(), chunk.end());  // signature 8 + IHDR 25
  return png;
}

// The animation decoder the tests put at the animation entry for PNG: three whole-canvas
// frames of the picture's size, red, green and blue.
inline std::atomic<int> g_pngRouteCalls{0};
inline bool ThreeFramePngRoute(const vrellcore::AnimBytes& bytes, std::uint64_t size, std::uint64_t,
                        vrellcore::AnimSet& out, const vrellcore::CancelToken* cancel, const char** mode) {
  g_pngRouteCalls.fetch_add(1);
  if (size < 24) return false;
  *mode = "resident";
  out = FullSet({20, 20, 20}, Be32(bytes.get() + 16), Be32(bytes.get() + 20));
  return !vrellcore::IsCancelled(cancel);
}

// The sequence number of the first "<prefix>seq=N<rest>" line, or 0.
inline unsigned SeqOf(const std::string& log, const std::string& prefix, const std::string& rest) {
  for (size_t p = log.find(prefix + "seq="); p != std::string::npos; p = log.find(prefix + "seq=", p + 1)) {
    unsigned seq = 0;
    int used = 0;
    if (std::sscanf(log.c_str() + p + prefix.size(), "seq=%u%n", &seq, &used) == 1 &&
        log.compare(p + prefix.size() + static_cast<size_t>(used), rest.size(), rest) == 0)
      return seq;
  }
  return 0;
}

// The lines of one animation played through the engine from its request: the request, the
// three-frame resident decode of the test route, its publish under the same sequence, the
// player's start, and only one request.
inline void ExpectPlayedThroughTheRequest(const std::string& text) {
  const unsigned seq = SeqOf(text, "request-anim ", " idx=0 epoch=");
  ASSERT_NE(seq, 0u) << text;
  EXPECT_EQ(SeqOf(text, "publish anim ", " idx=0 frames=3 mode=resident "), seq) << text;
  EXPECT_NE(text.find("anim frames=3 mode=resident budgetMB="), std::string::npos) << text;
  EXPECT_NE(text.find("ok=1 (container=1)"), std::string::npos);
  EXPECT_NE(text.find("anim-start idx=0 frames=3 mode=resident-full kf=0 delay0=20ms"), std::string::npos);
  EXPECT_EQ(text.find("request-anim "), text.rfind("request-anim "));
}

}  // namespace animtest
