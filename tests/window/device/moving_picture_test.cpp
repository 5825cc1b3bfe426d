// A picture in motion (the slideshow's pose, its scale changing every frame) is drawn from one
// pre-scale at the motion's largest scale: one build serves every pose of a segment, and the
// frames match the still draw of each pose (a plain bitmap draw sampled linearly at that very
// scale) within a few levels, covering the same pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/text/text.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"
#include "tests/window/device/fake_window.h"
#include "tests/window/device/picture_scene.h"
#include "tests/window/device/test_pictures.h"

using render::GfxDevice;
using render::KenBurnsPose;
using render::ViewMatrix;

using namespace plat::gfx;

namespace {

std::wstring TempPng(const std::string& name) {
  static const std::string dir = testenv::MakeTempDir("moving");
  return plat::Utf8ToWide(dir + "/" + name);
}

// Smooth waves in each channel (periods of 110 to 200 source pixels, up to nine levels a screen
// pixel, never near the dark canvas colour): a misplacement by half a pixel or a wrong scale shows, while two
// sound samplings of it agree closely.
vrellcore::ImageData Waves(uint32_t w, uint32_t h) {
  vrellcore::ImageData img = testpic::Solid(w, h, 0, 0, 0);
  constexpr double kTau = 6.283185307179586;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = img.pixels.get() + (static_cast<size_t>(y) * w + x) * 4;
      p[0] = static_cast<uint8_t>(std::lround(140 + 80 * std::sin(kTau * x / 150)));
      p[1] = static_cast<uint8_t>(std::lround(140 + 80 * std::sin(kTau * y / 110)));
      p[2] = static_cast<uint8_t>(std::lround(140 + 80 * std::sin(kTau * (x + y) / 200)));
    }
  return img;
}

// The picture at a pose, or still: the same placement as a plain bitmap draw.
struct PosedScene {
  PictureScene picture;
  KenBurnsPose pose;
  int interpolation = 3;
  bool moving = true;
  static void Draw(void* user, DeviceContext* dc) {
    auto* s = static_cast<PosedScene*>(user);
    PictureScene& p = s->picture;
    EnsureShownBitmaps(*p.gfx, p.shown, {});
    p.renderer.ResetForGeneration(p.gfx->deviceGeneration);
    if (s->moving) {
      p.renderer.DrawShownImage(dc, p.shown.shownBitmap, {p.canvasW, p.canvasH}, p.viewport, s->interpolation, 0,
                                p.gfx->deviceGeneration, {}, false, nullptr, 1.0f, &s->pose, nullptr);
      return;
    }
    dc->SetTransform(ToMatrix(s->Placement()));
    const SizeF bs = p.shown.shownBitmap->Size();
    dc->DrawBitmap(p.shown.shownBitmap, {0, 0, bs.width, bs.height}, 1, Interpolation::Linear, nullptr);
    dc->SetTransform(Matrix::Identity());
  }
  ViewMatrix Placement() {
    const SizeF bs = picture.shown.shownBitmap->Size();
    return ApplyKenBurnsTransform(
        picture.viewport.UpdateTransform(bs.width, bs.height, picture.canvasW, picture.canvasH), bs, pose);
  }
};

class MovingPictureTest : public ::testing::Test {
 protected:
  void SetUp() override { testenv::EnsureQtApp(); }
  fakewin::Scope fake;
};

struct MovingCase {
  int interpolation;  // the view's setting: 1 linear, 2 cubic, 3 high quality
  float panX, panY;
};

TEST_F(MovingPictureTest, OnePrescaleServesTheSegmentAndMatchesTheStillDraws) {
  constexpr uint32_t kW = 480, kH = 400;  // the picture's top and bottom edges inside the frame
  fakewin::S().width = kW;
  fakewin::S().height = kH;
  GfxDevice gfx;
  ASSERT_TRUE(gfx.Init(fakewin::Window()));
  const MovingCase cases[] = {{3, 0.7f, 0.7f}, {2, -0.7f, 0.7f}, {1, 0.35f, -0.7f}};
  const float scales[] = {1.0f, 1.0031f, 1.027f, 1.05f, 1.0893f, 1.1f};
  for (const MovingCase& c : cases) {
    PosedScene scene;
    scene.picture.gfx = &gfx;
    scene.picture.canvasW = kW, scene.picture.canvasH = kH;
    scene.picture.shown.shownImage = Waves(900, 600);
    scene.interpolation = c.interpolation;
    uint64_t movingBuilds = 0;
    for (const float scale : scales) {
      const std::string what = "mode " + std::to_string(c.interpolation) + " at " + std::to_string(scale);
      scene.pose = {scale, c.panX, c.panY};
      scene.moving = true;
      const uint64_t before = gfx.context->PrescaleBuilds();
      gfx.capturePath = TempPng("moving.png");
      gfx.RenderFrame(&PosedScene::Draw, &scene);
      movingBuilds += gfx.context->PrescaleBuilds() - before;
      EXPECT_EQ(movingBuilds, 1u) << "one pre-scale for the whole segment, " << what;
      const testpic::Frame moving = testpic::Read(TempPng("moving.png"));
      scene.moving = false;
      gfx.capturePath = TempPng("still.png");
      gfx.RenderFrame(&PosedScene::Draw, &scene);
      const testpic::Frame still = testpic::Read(TempPng("still.png"));
      ASSERT_TRUE(moving.ok && still.ok) << what;
      ASSERT_EQ(moving.px.size(), still.px.size()) << what;
      // Where the picture lies on screen; a pixel is inside when its centre is.
      const ViewMatrix m = scene.Placement();
      const float x0 = m.dx, y0 = m.dy, x1 = m.dx + m.m11 * 900, y1 = m.dy + m.m22 * 600;
      int worst = 0;
      double sum = 0;
      int compared = 0, uncovered = 0, spilled = 0;
      // The canvas colour: the top row lies above the picture at every pose of the table.
      const uint8_t* canvas = moving.At(0, 0);
      ASSERT_GT(y0, 1) << what;
      for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) {
          const float cx = x + 0.5f, cy = y + 0.5f;
          const uint8_t* a = moving.At(x, y);
          bool drawn = false;
          for (int ch = 0; ch < 3; ++ch) drawn = drawn || std::abs(static_cast<int>(a[ch]) - canvas[ch]) > 8;
          const bool inside = cx > x0 && cx < x1 && cy > y0 && cy < y1;
          const bool deepInside = cx > x0 + 1 && cx < x1 - 1 && cy > y0 + 1 && cy < y1 - 1;
          const bool farOutside = cx < x0 - 1 || cx > x1 + 1 || cy < y0 - 1 || cy > y1 + 1;
          if (inside && !drawn) ++uncovered;
          if (farOutside && drawn) ++spilled;
          if (!deepInside) continue;
          const uint8_t* b = still.At(x, y);
          for (int ch = 0; ch < 4; ++ch) {
            const int d = std::abs(static_cast<int>(a[ch]) - static_cast<int>(b[ch]));
            worst = std::max(worst, d);
            sum += d;
          }
          ++compared;
        }
      ASSERT_GT(compared, 0) << what;
      EXPECT_EQ(uncovered, 0) << what;
      EXPECT_EQ(spilled, 0) << what;
      EXPECT_LE(worst, 3) << what;
      EXPECT_LE(sum / (compared * 4.0), 0.6) << what;
    }
  }
}

}  // namespace
