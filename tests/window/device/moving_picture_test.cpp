// A picture in motion (the slideshow's pose) is sampled straight onto the target: no pre-scale
// is built for a scale that the next frame no longer has, and the pixels are those of the
// linear pre-scale within a level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/text/text.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"
#include "tests/window/device/fake_window.h"
#include "tests/window/device/picture_scene.h"
#include "tests/window/device/test_pictures.h"

using namespace plat::gfx;

namespace {

std::wstring TempPng(const std::string& name) {
  static const std::string dir = testenv::MakeTempDir("moving");
  return plat::Utf8ToWide(dir + "/" + name);
}

// The picture at a pose, or still at the scale that pose gives.
struct PosedScene {
  PictureScene picture;
  KenBurnsPose pose;
  bool moving = true;
  static void Draw(void* user, DeviceContext* dc) {
    auto* s = static_cast<PosedScene*>(user);
    PictureScene& p = s->picture;
    EnsureShownBitmaps(*p.gfx, p.shown, {});
    p.renderer.ResetForGeneration(p.gfx->deviceGeneration);
    if (s->moving) {
      p.renderer.DrawShownImage(dc, p.shown.shownBitmap, {p.canvasW, p.canvasH}, p.viewport, 1, 0,
                                p.gfx->deviceGeneration, {}, false, nullptr, 1.0f, &s->pose, nullptr);
      return;
    }
    // The same placement as a plain bitmap draw, pre-scaled.
    const SizeF bs = p.shown.shownBitmap->Size();
    const ViewMatrix m = ApplyKenBurnsTransform(p.viewport.UpdateTransform(bs.width, bs.height, p.canvasW, p.canvasH),
                                                bs, s->pose);
    dc->SetTransform(ToMatrix(m));
    dc->DrawBitmap(p.shown.shownBitmap, {0, 0, bs.width, bs.height}, 1, Interpolation::Linear, nullptr);
    dc->SetTransform(Matrix::Identity());
  }
};

class MovingPictureTest : public ::testing::Test {
 protected:
  void SetUp() override { testenv::EnsureQtApp(); }
  fakewin::Scope fake;
};

TEST_F(MovingPictureTest, APosedPictureBuildsNoPrescaleAndMatchesTheStillOne) {
  constexpr uint32_t kW = 480, kH = 400;  // the picture's top and bottom edges inside the frame
  fakewin::S().width = kW;
  fakewin::S().height = kH;
  GfxDevice gfx;
  ASSERT_TRUE(gfx.Init(fakewin::Window()));
  PosedScene scene;
  scene.picture.gfx = &gfx;
  scene.picture.canvasW = kW, scene.picture.canvasH = kH;
  scene.picture.shown.shownImage = testpic::Ramp(900, 600);
  const float scales[] = {1.013f, 1.027f, 1.05f, 1.1f};
  const uint64_t before = gfx.context->PrescaleBuilds();
  for (const float scale : scales) {
    scene.pose = {scale, 0.2f, -0.1f};
    scene.moving = true;
    const uint64_t builds = gfx.context->PrescaleBuilds();
    gfx.capturePath = TempPng("moving.png");
    gfx.RenderFrame(&PosedScene::Draw, &scene);
    EXPECT_EQ(gfx.context->PrescaleBuilds(), builds) << "no pre-scale for a moving picture at " << scale;
    const testpic::Frame moving = testpic::Read(TempPng("moving.png"));
    scene.moving = false;
    gfx.capturePath = TempPng("still.png");
    gfx.RenderFrame(&PosedScene::Draw, &scene);
    const testpic::Frame still = testpic::Read(TempPng("still.png"));
    ASSERT_TRUE(moving.ok && still.ok);
    ASSERT_EQ(moving.px.size(), still.px.size());
    // The two samplings agree within a level, and on the same pixels at the edges.
    int worst = 0;
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x)
        for (int ch = 0; ch < 4; ++ch)
          worst = std::max(worst, std::abs(static_cast<int>(moving.At(x, y)[ch]) - static_cast<int>(still.At(x, y)[ch])));
    EXPECT_LE(worst, 1) << "at " << scale;
  }
  EXPECT_GT(gfx.context->PrescaleBuilds(), before) << "the still draws were pre-scaled";
}

}  // namespace
