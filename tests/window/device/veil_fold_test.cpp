// The veil laid with the frame's clear and picture, band by band, gives the frame that drawing
// them whole and passing the veil over it after gives: fitted, zoomed (pre-scaled whole and in
// tiles), one to one, turned a quarter and by 30 degrees, flipped, a transparent picture over
// the checkerboard, and selections inside, at and beyond the frame's edges with edges inside
// pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/gfx/device.h"
#include "platform/text/text.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"
#include "tests/window/device/fake_window.h"
#include "tests/window/device/picture_scene.h"
#include "tests/window/device/test_pictures.h"

using namespace plat::gfx;

namespace {

std::wstring TempPng(const std::string& name) {
  static const std::string dir = testenv::MakeTempDir("veil-fold");
  return plat::Utf8ToWide(dir + "/" + name);
}

// A picture as the single view draws it, the veil around a selection (the whole canvas when
// there is none), and the selection's outline drawn after it.
struct VeilScene {
  PictureScene picture;
  bool selected = true;
  float sel[4] = {};

  static void Draw(void* user, DeviceContext* dc) {
    auto* s = static_cast<VeilScene*>(user);
    PictureScene::Draw(&s->picture, dc);
    GfxDevice& gfx = *s->picture.gfx;
    const float W = s->picture.canvasW, H = s->picture.canvasH, *r = s->sel;
    RectF parts[4] = {{0, 0, W, H}};
    size_t n = 1;
    if (s->selected) {
      parts[0] = {0, 0, W, r[1]};
      parts[1] = {0, r[3], W, H};
      parts[2] = {0, r[1], r[0], r[3]};
      parts[3] = {r[2], r[1], W, r[3]};
      n = 4;
    }
    dc->FillVeil(parts, n, *gfx.SolidBrush({0, 0, 0, 0.45f}));
    if (s->selected) dc->DrawRectangle({r[0], r[1], r[2], r[3]}, *gfx.SolidBrush({1, 1, 1, 0.95f}), 1.5f);
  }
};

// A ramp with a pattern in blue, so that a shifted, turned or flipped picture shows.
vrellcore::ImageData Pattern(uint32_t w, uint32_t h, bool transparent) {
  vrellcore::ImageData img = testpic::Ramp(w, h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = img.pixels.get() + (static_cast<size_t>(y) * w + x) * 4;
      p[0] = static_cast<uint8_t>((x * 7 + y * 13) & 0xFF);
      if (transparent) {
        // Premultiplied: every channel scaled by an alpha that runs along the diagonal.
        const unsigned a = (x + y) * 255 / (w + h);
        for (int ch = 0; ch < 3; ++ch) p[ch] = static_cast<uint8_t>(p[ch] * a / 255);
        p[3] = static_cast<uint8_t>(a);
      }
    }
  return img;
}

struct Case {
  const char* name;
  uint32_t w, h;
  bool transparent;
  uint32_t fitMode;
  float zoom, panX, panY;
  int32_t rotation;
  bool flipH;
  int interpolation;
  bool selected;
  float sel[4];
  uint64_t held;  // draws held at least: the clear (unless a background over it came first), the picture
};

class VeilFoldTest : public ::testing::Test {
 protected:
  void SetUp() override { testenv::EnsureQtApp(); }
  void TearDown() override { Faults().noVeilHold = false; }
  fakewin::Scope fake;
};

TEST_F(VeilFoldTest, TheHeldFrameVeiledBandByBandEqualsTheWholeFrameVeiledAfter) {
  constexpr uint32_t kW = 640, kH = 400;
  fakewin::S().width = kW;
  fakewin::S().height = kH;
  const Case cases[] = {
      {"fit", 1000, 700, false, 0, 1, 0, 0, 0, false, 1, true, {100.25f, 80.5f, 300.75f, 250.4f}, 2},
      {"fit-cubic", 1000, 700, false, 0, 1, 0, 0, 0, false, 2, true, {120, 90, 400, 300}, 2},
      {"zoomed", 1000, 700, false, 0, 3, 140.5f, -60, 0, false, 1, true, {50.5f, 40.25f, 590.5f, 360.75f}, 2},
      {"tiles", 2000, 1500, false, 2, 4, 0, 0, 0, false, 1, true, {200.5f, 100.5f, 420.25f, 300.75f}, 2},
      {"one-to-one", 300, 200, false, 2, 1, 0, 0, 0, false, 0, true, {170, 100, 470, 300}, 2},
      {"one-to-one-smooth", 300, 200, false, 2, 1, 0.5f, 0.5f, 0, false, 1, true, {100.5f, 60.5f, 300, 180}, 2},
      {"nearest", 160, 100, false, 0, 1, 0, 0, 0, false, 0, true, {10.5f, 10.5f, 630.5f, 390.5f}, 2},
      {"quarter", 1000, 700, false, 0, 1, 0, 0, 90, false, 1, true, {220.3f, 50.6f, 410.2f, 330.9f}, 2},
      {"quarter-flipped", 1000, 700, false, 0, 1.5f, 30, 20, 270, true, 1, true, {60, 60.5f, 200, 200.5f}, 2},
      {"thirty-degrees", 1000, 700, false, 0, 1, 0, 0, 30, false, 1, true, {150.5f, 120.5f, 350.5f, 260.5f}, 0},
      {"transparent", 600, 380, true, 0, 1, 0, 0, 0, false, 1, true, {100.75f, 60.25f, 500.5f, 330.5f}, 1},
      {"transparent-turned", 600, 380, true, 0, 1, 0, 0, 45, false, 1, true, {200, 100, 440, 300}, 0},
      {"transparent-quarter", 600, 380, true, 0, 1, 0, 0, 90, false, 1, true, {100.5f, 60.5f, 500, 330}, 1},
      {"at-edges", 1000, 700, false, 0, 1, 0, 0, 0, false, 1, true, {0, 0, 320.5f, 400}, 2},
      {"past-edges", 1000, 700, false, 0, 2, 0, 0, 0, false, 1, true, {-20.5f, -10, 660.25f, 410.5f}, 2},
      {"far-corner", 1000, 700, false, 0, 1, 0, 0, 0, false, 1, true, {600.5f, 370.5f, 640, 400}, 2},
      {"armed", 1000, 700, false, 0, 1, 0, 0, 0, false, 1, false, {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GfxDevice gfx;
    ASSERT_TRUE(gfx.Init(fakewin::Window()));
    VeilScene scene;
    PictureScene& p = scene.picture;
    p.gfx = &gfx;
    p.canvasW = kW, p.canvasH = kH;
    p.shown.shownImage = Pattern(c.w, c.h, c.transparent);
    p.viewport.fitMode = c.fitMode;
    p.viewport.SetZoom(c.zoom);
    p.viewport.SetPan(c.panX, c.panY);
    p.viewport.SetRotation(c.rotation);
    p.viewport.SetFlips(c.flipH, false);
    p.interpolation = c.interpolation;
    scene.selected = c.selected;
    std::copy(c.sel, c.sel + 4, scene.sel);
    testpic::Frame frames[2];
    uint64_t held[2] = {};
    for (int banded = 0; banded < 2; ++banded) {
      Faults().noVeilHold = banded == 0;
      const std::wstring path = TempPng(std::string(c.name) + (banded ? "-banded.png" : "-whole.png"));
      const uint64_t before = gfx.context->VeiledDraws();
      gfx.veilExpected = true;
      gfx.capturePath = path;
      gfx.RenderFrame(&VeilScene::Draw, &scene);
      held[banded] = gfx.context->VeiledDraws() - before;
      frames[banded] = testpic::Read(path);
      ASSERT_TRUE(frames[banded].ok);
    }
    EXPECT_EQ(held[0], 0u) << "nothing held without the hold";
    EXPECT_GE(held[1], c.held) << "draws held for the veil";
    ASSERT_EQ(frames[0].px.size(), frames[1].px.size());
    int worst = 0;
    size_t differing = 0;
    for (size_t i = 0; i < frames[0].px.size(); ++i) {
      const int d = std::abs(static_cast<int>(static_cast<uint8_t>(frames[0].px[i])) -
                             static_cast<int>(static_cast<uint8_t>(frames[1].px[i])));
      worst = std::max(worst, d);
      differing += d != 0;
    }
    EXPECT_EQ(worst, 0) << differing << " channels differ";
    // The veil is there: a pixel well outside the selection is darker than one inside.
    if (c.selected && c.sel[0] > 8) {
      const uint8_t* out = frames[1].At(2, kH / 2);
      EXPECT_LT(out[1] + out[2], 2 * 0.6 * 255) << "veiled beside the selection";
    }
  }
}

// Whatever draws over the held picture before the veil (a fill here, as the text layer or the
// loupe would) lands over it in order: the picture is drawn first, then the fill, then the veil.
TEST_F(VeilFoldTest, ADrawingOverTheHeldPictureComesAfterIt) {
  fakewin::S().width = 320;
  fakewin::S().height = 200;
  GfxDevice gfx;
  ASSERT_TRUE(gfx.Init(fakewin::Window()));
  struct Scene {
    PictureScene picture;
    static void Draw(void* user, DeviceContext* dc) {
      auto* s = static_cast<Scene*>(user);
      PictureScene::Draw(&s->picture, dc);
      GfxDevice& gfx = *s->picture.gfx;
      dc->FillRectangle({100.5f, 50, 220, 150.5f}, *gfx.SolidBrush({0, 0.5f, 1, 0.5f}));
      const RectF parts[] = {{0, 0, 320, 40.5f}, {0, 160, 320, 200}};
      dc->FillVeil(parts, 2, *gfx.SolidBrush({0, 0, 0, 0.45f}));
    }
  } scene;
  scene.picture.gfx = &gfx;
  scene.picture.canvasW = 320, scene.picture.canvasH = 200;
  scene.picture.shown.shownImage = Pattern(400, 250, false);
  testpic::Frame frames[2];
  for (int banded = 0; banded < 2; ++banded) {
    Faults().noVeilHold = banded == 0;
    const std::wstring path = TempPng(banded ? "over-banded.png" : "over-whole.png");
    gfx.veilExpected = true;
    gfx.capturePath = path;
    gfx.RenderFrame(&Scene::Draw, &scene);
    frames[banded] = testpic::Read(path);
    ASSERT_TRUE(frames[banded].ok);
  }
  EXPECT_EQ(frames[0].px, frames[1].px);
  // The fill is over the picture, not under it.
  EXPECT_GT(frames[1].At(160, 100)[0], 120) << "blue at half over the picture";
}

}  // namespace
