// Pictures pre-scaled side by side ahead of their draws (a grid of thumbnails) give the frame
// their draws give alone, and the draws then build nothing; a picture placed one to one, one
// out of sight, one already kept and one named twice are not built ahead.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/device_context.h"
#include "platform/text/text.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"
#include "tests/window/device/fake_window.h"
#include "tests/window/device/test_pictures.h"
#include "viewer/render/gfx_device.h"

using render::GfxDevice;

using namespace plat::gfx;

namespace {

constexpr uint32_t kW = 640, kH = 480;

std::wstring TempPng(const std::string& name) {
  static const std::string dir = testenv::MakeTempDir("prescale-ahead");
  return plat::Utf8ToWide(dir + "/" + name);
}

struct Scene {
  std::vector<DeviceContext::BitmapDraw> draws;
  bool ahead = false, aheadOnly = false;
  static void Paint(void* user, DeviceContext* dc) {
    auto* s = static_cast<Scene*>(user);
    dc->Clear(ColorF{0.2f, 0.2f, 0.2f, 1});
    if (s->ahead) dc->PrescaleAhead(s->draws.data(), s->draws.size());
    if (s->aheadOnly) return;
    for (const DeviceContext::BitmapDraw& d : s->draws) dc->DrawBitmap(d.bitmap, d.dest, 1, d.interpolation, nullptr);
  }
};

class PrescaleAheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    fakewin::S().width = kW;
    fakewin::S().height = kH;
    ASSERT_TRUE(gfx.Init(fakewin::Window()));
  }
  BitmapPtr Picture(uint32_t w, uint32_t h, double period) {
    pictures.push_back(testpic::Waves(w, h, period));
    const vrellcore::ImageData& img = pictures.back();
    BitmapPtr b;
    EXPECT_TRUE(SUCCEEDED(
        gfx.context->CreateBitmap({w, h}, img.pixels.get(), w * 4, PixelFormat::Bgra8Premultiplied, {}, nullptr, b)));
    return b;
  }
  testpic::Frame Render(Scene& scene, const std::string& name) {
    gfx.capturePath = TempPng(name);
    gfx.RenderFrame(&Scene::Paint, &scene);
    return testpic::Read(TempPng(name));
  }
  fakewin::Scope fake;
  GfxDevice gfx;
  std::vector<vrellcore::ImageData> pictures;
};

TEST_F(PrescaleAheadTest, PicturesBuiltSideBySideGiveTheFrameOfTheirDraws) {
  // Thumbnails reduced into cells (more rows than one painter draw of a band takes, at a
  // fractional place), small ones enlarged with the high-quality kernel, and a picture reduced
  // with nearest sampling.
  Scene scene;
  for (int i = 0; i < 6; ++i) {
    const float x = 4.5f + 105.0f * static_cast<float>(i), y = 3.25f;
    scene.draws.push_back({Picture(256, 192, 17 + 3 * i), RectF{x, y, x + 100, y + 75}, Interpolation::Linear});
  }
  scene.draws.push_back({Picture(512, 400, 41), RectF{10, 90, 10 + 240, 90 + 187.5f}, Interpolation::Linear});
  for (int i = 0; i < 3; ++i) {
    const float x = 260.0f + 120.0f * static_cast<float>(i);
    scene.draws.push_back(
        {Picture(40, 30, 7 + i), RectF{x, 100, x + 110, 100 + 82.5f}, Interpolation::HighQualityCubic});
  }
  scene.draws.push_back({Picture(300, 200, 29), RectF{260, 300, 260 + 150, 300 + 100}, Interpolation::NearestNeighbor});
  const size_t pictureCount = scene.draws.size();

  gfx.context->ClearPrescaleCache();
  const uint64_t before = gfx.context->PrescaleBuilds();
  const testpic::Frame drawn = Render(scene, "drawn.png");
  const uint64_t drawnBuilds = gfx.context->PrescaleBuilds() - before;
  EXPECT_EQ(drawnBuilds, pictureCount);

  gfx.context->ClearPrescaleCache();
  scene.ahead = scene.aheadOnly = true;
  Render(scene, "ahead-only.png");
  EXPECT_EQ(gfx.context->PrescaleCacheEntries(), pictureCount);

  gfx.context->ClearPrescaleCache();
  scene.aheadOnly = false;
  const uint64_t aheadBefore = gfx.context->PrescaleBuilds();
  const testpic::Frame ahead = Render(scene, "ahead.png");
  // Each picture is built once, ahead: its draw finds it kept.
  EXPECT_EQ(gfx.context->PrescaleBuilds() - aheadBefore, pictureCount);
  ASSERT_TRUE(drawn.ok && ahead.ok);
  EXPECT_TRUE(drawn.px == ahead.px);

  // Kept from the last frame: nothing is built again.
  const uint64_t again = gfx.context->PrescaleBuilds();
  Render(scene, "again.png");
  EXPECT_EQ(gfx.context->PrescaleBuilds(), again);
}

TEST_F(PrescaleAheadTest, DrawsThatNeedNoBuildAreLeftOut) {
  const BitmapPtr shared = Picture(256, 192, 23), other = Picture(256, 192, 31);
  Scene scene;
  scene.ahead = scene.aheadOnly = true;
  scene.draws = {
      {shared, RectF{0, 0, 100, 75}, Interpolation::Linear},
      {shared, RectF{0, 0, 100, 75}, Interpolation::Linear},                  // the same draw twice
      {other, RectF{100, 0, 356, 192}, Interpolation::Linear},                // one to one
      {other, RectF{kW + 10.0f, 0, kW + 110.0f, 75}, Interpolation::Linear},  // out of sight
      {nullptr, RectF{0, 100, 100, 175}, Interpolation::Linear},
  };
  gfx.context->ClearPrescaleCache();
  Render(scene, "left-out.png");
  // One draw alone is left to its own draw.
  EXPECT_EQ(gfx.context->PrescaleCacheEntries(), 0u);

  scene.draws.push_back({other, RectF{0, 200, 100, 275}, Interpolation::Linear});
  Render(scene, "two.png");
  EXPECT_EQ(gfx.context->PrescaleCacheEntries(), 2u);
  // Both kept now: nothing more is built.
  const uint64_t builds = gfx.context->PrescaleBuilds();
  Render(scene, "kept.png");
  EXPECT_EQ(gfx.context->PrescaleBuilds(), builds);
}

}  // namespace
