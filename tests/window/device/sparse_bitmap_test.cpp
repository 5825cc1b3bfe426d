// A mostly transparent bitmap drawn through its rows' spans gives the bytes of the whole blit:
// one to one at whole-pixel places (also partly outside the target, under a clip, from a
// scrolled source), and through the whole blit at a partial offset, a scale, an opacity or
// inside a layer. On the one-to-one path only the spans are read. Held with the picture under
// it for an overlay, it gives those bytes too, laid row by row on the one-to-one path and
// through the painter where the rows cannot be laid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/span_blend.h"
#include "viewer/render/gfx_device.h"
#include "platform/text/text.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"
#include "tests/window/device/fake_window.h"
#include "tests/window/device/test_pictures.h"

using render::GfxDevice;

using namespace plat::gfx;

namespace {

constexpr uint32_t kW = 320, kH = 200;

std::wstring TempPng(const std::string& name) {
  static const std::string dir = testenv::MakeTempDir("sparse-bitmap");
  return plat::Utf8ToWide(dir + "/" + name);
}

// Premultiplied pixels, transparent but for blobs of every alpha along a few rows.
std::vector<uint32_t> Blobs(uint32_t w, uint32_t h) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h, 0);
  for (uint32_t y = 0; y < h; ++y) {
    if (y % 23 > 15) continue;
    const uint32_t left = (y * 37) % (w / 2), right = left + 20 + (y * 11) % (w / 2);
    for (uint32_t x = left; x < right && x < w; ++x) {
      const uint32_t a = (x * 29 + y * 7) % 256, c = a * ((x + y) % 200 + 55) / 255;
      if ((x + y) % 9 == 0) continue;  // transparent holes inside the span
      px[static_cast<size_t>(y) * w + x] = (a << 24) | (c << 16) | ((c * 3 / 4) << 8) | (c / 2);
    }
  }
  return px;
}

struct Draw {
  RectF dest, source;
  float opacity = 1;
  bool clip = false, layer = false;
};

struct Scene {
  BitmapPtr background, sprite;
  std::vector<RowSpan> spans;
  Draw draw;
  bool sparse = false;
  static void Paint(void* user, DeviceContext* dc) {
    auto* s = static_cast<Scene*>(user);
    dc->DrawBitmap(s->background, {0, 0, kW, kH}, 1, Interpolation::NearestNeighbor, nullptr);
    const Draw& d = s->draw;
    if (d.clip) dc->PushAxisAlignedClip({30, 20, 250, 170});
    if (d.layer) dc->PushLayer({0, 0, kW, kH}, 1);
    if (s->sparse)
      dc->DrawSparseBitmap(s->sprite, d.dest, d.opacity, Interpolation::Linear, &d.source, s->spans.data(),
                           s->spans.size());
    else
      dc->DrawBitmap(s->sprite, d.dest, d.opacity, Interpolation::Linear, &d.source);
    if (d.layer) dc->PopLayer();
    if (d.clip) dc->PopAxisAlignedClip();
  }
};

class SparseBitmapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    fakewin::S().width = kW;
    fakewin::S().height = kH;
  }
  fakewin::Scope fake;
};

TEST_F(SparseBitmapTest, TheSpansGiveTheBytesOfTheWholeBlit) {
  GfxDevice gfx;
  ASSERT_TRUE(gfx.Init(fakewin::Window()));
  Scene scene;
  const vrellcore::ImageData ramp = testpic::Ramp(kW, kH);
  ASSERT_TRUE(SUCCEEDED(gfx.context->CreateBitmap({kW, kH}, ramp.pixels.get(), kW * 4,
                                                  PixelFormat::Bgra8Premultiplied, {}, nullptr, scene.background)));
  constexpr uint32_t sw = 200, sh = 300;
  const std::vector<uint32_t> blobs = Blobs(sw, sh);
  ASSERT_TRUE(SUCCEEDED(gfx.context->CreateBitmap({sw, sh}, blobs.data(), sw * 4, PixelFormat::Bgra8Premultiplied,
                                                  {}, nullptr, scene.sprite)));
  scene.spans.resize(sh);
  FindRowSpans(reinterpret_cast<const uint8_t*>(blobs.data()), sw * 4, sw, sh, scene.spans.data());
  struct Case {
    const char* name;
    Draw draw;
    bool spansHonoured;  // the one-to-one path: pixels outside the spans stay undrawn
  };
  const Case cases[] = {
      {"at-origin", {{0, 0, sw, kH}, {0, 0, sw, kH}}, true},
      {"moved", {{37, -12, 37 + sw, kH}, {0, 12, sw, kH + 24}}, true},
      {"scrolled", {{0, 0, sw, kH}, {0, 57, sw, 57 + kH}}, true},
      {"half-off-left", {{-150, 0, 50, kH}, {0, 0, sw, kH}}, true},
      {"off-the-bottom", {{200, 150, 200 + sw, 150 + sh}, {0, 0, sw, sh}}, true},
      {"clipped", {{10, 0, 10 + sw, kH}, {0, 30, sw, 30 + kH}, 1, true}, true},
      {"partial-offset", {{-123.4f, 0, 76.6f, kH}, {0, 0, sw, kH}}, false},
      {"partial-scroll", {{0, 0, sw, kH}, {0, 20.5f, sw, 20.5f + kH}}, false},
      {"scaled", {{0, 0, sw * 1.5f, kH}, {0, 0, sw, kH / 1.5f}}, false},
      {"translucent", {{0, 0, sw, kH}, {0, 0, sw, kH}, 0.5f}, false},
      {"in-a-layer", {{0, 0, sw, kH}, {0, 0, sw, kH}, 1, false, true}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole blit; the spans'; the spans' with every span emptied (the one-to-one path then
    // draws nothing); held for an overlay and laid by rows; held and drawn by the painter.
    enum { kWhole, kSpans, kEmptied, kHeld, kHeldPainter, kFrames };
    testpic::Frame frames[kFrames];
    uint64_t rowDraws[kFrames] = {};
    for (int k = 0; k < kFrames; ++k) {
      scene.draw = c.draw;
      scene.sparse = k != kWhole;
      const std::vector<RowSpan> whole = scene.spans;
      if (k == kEmptied) std::fill(scene.spans.begin(), scene.spans.end(), RowSpan{});
      const std::wstring path = TempPng(std::string(c.name) + std::to_string(k) + ".png");
      gfx.capturePath = path;
      gfx.overlayExpected = k >= kHeld;
      Faults().noVeilRows = k == kHeldPainter;
      const uint64_t before = gfx.context->HeldRowDraws();
      gfx.RenderFrame(&Scene::Paint, &scene);
      rowDraws[k] = gfx.context->HeldRowDraws() - before;
      Faults().noVeilRows = false;
      scene.spans = whole;
      frames[k] = testpic::Read(path);
      ASSERT_TRUE(frames[k].ok);
    }
    EXPECT_TRUE(frames[kWhole].px == frames[kSpans].px) << "the spans' frame differs from the whole blit";
    EXPECT_EQ(frames[kWhole].px != frames[kEmptied].px, c.spansHonoured) << "rows left out of the spans";
    EXPECT_TRUE(frames[kWhole].px == frames[kHeld].px) << "the held frame differs from the whole blit";
    EXPECT_TRUE(frames[kWhole].px == frames[kHeldPainter].px) << "the painter's held frame differs";
    // The clear, the background and the sprite laid row by row where each is a row operation.
    if (c.spansHonoured) EXPECT_EQ(rowDraws[kHeld], 3u);
    EXPECT_EQ(rowDraws[kSpans] + rowDraws[kHeldPainter], 0u);
  }
}

// A row's span runs from its first to one past its last pixel that is not transparent, for
// rows of every width up to a few steps of four, with that pixel anywhere (or none), even
// where only its alpha or only one colour byte is set.
TEST(RowSpans, ARowsSpanRunsFromItsFirstToPastItsLastNonTransparentPixel) {
  for (uint32_t width = 0; width <= 13; ++width) {
    for (uint32_t first = 0; first <= width; ++first) {
      for (uint32_t last = first; last <= width; ++last) {
        SCOPED_TRACE(std::to_string(width) + " " + std::to_string(first) + " " + std::to_string(last));
        // first == width: a transparent row; else pixels first and last (inclusive, when
        // last < width) are set, and nothing outside them.
        std::vector<uint32_t> row(width + 1, 0xffffffffu);  // a set pixel past the row's end
        std::fill(row.begin(), row.begin() + width, 0u);
        if (first < width) row[first] = 0x01000000u;
        if (last < width && last > first) row[last] = 0x00000100u;
        RowSpan span;
        FindRowSpans(reinterpret_cast<const uint8_t*>(row.data()), 0, width, 1, &span);
        if (first >= width) {
          EXPECT_GE(span.left, span.right);
        } else {
          EXPECT_EQ(span.left, first);
          EXPECT_EQ(span.right, (last < width && last > first ? last : first) + 1);
        }
      }
    }
  }
}

}  // namespace
