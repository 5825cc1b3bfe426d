// The veil laid with the frame's clear and picture, band by band (row by row where the draws
// are plain row operations, through the painter otherwise), gives the frame that drawing them
// whole and passing the veil over it after gives: fitted, zoomed (pre-scaled whole and in
// tiles), one to one, turned a quarter and by 30 degrees, flipped, a transparent picture over
// the checkerboard, and selections inside, at and beyond the frame's edges with edges inside
// pixels; and the row form gives the painter's bands' bytes for draws made directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "platform/gfx/device.h"
#include "platform/text/text.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"
#include "tests/window/device/fake_window.h"
#include "tests/window/device/picture_scene.h"
#include "tests/window/device/test_pictures.h"

using render::GfxDevice;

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
  bool rows;      // every held draw laid row by row
};

// How a frame is drawn: whole and veiled after, held and replayed through the painter band by
// band, held and laid row by row where it can be.
enum Way { kWhole, kPainterBands, kRows, kWays };

void SetWay(int way) {
  Faults().noVeilHold = way == kWhole;
  Faults().noVeilRows = way == kPainterBands;
}

// The worst channel difference between two frames, and how many channels differ.
std::string Differences(const testpic::Frame& a, const testpic::Frame& b) {
  if (a.px.size() != b.px.size()) return "sizes differ";
  int worst = 0;
  size_t differing = 0;
  for (size_t i = 0; i < a.px.size(); ++i) {
    const int d = std::abs(static_cast<int>(static_cast<uint8_t>(a.px[i])) - static_cast<int>(static_cast<uint8_t>(b.px[i])));
    worst = std::max(worst, d);
    differing += d != 0;
  }
  return worst == 0 ? std::string() : std::to_string(differing) + " channels differ, by " + std::to_string(worst) + " at most";
}

class VeilFoldTest : public ::testing::Test {
 protected:
  void SetUp() override { testenv::EnsureQtApp(); }
  void TearDown() override { SetWay(kRows); }
  fakewin::Scope fake;
};

TEST_F(VeilFoldTest, TheHeldFrameVeiledBandByBandEqualsTheWholeFrameVeiledAfter) {
  constexpr uint32_t kW = 640, kH = 400;
  fakewin::S().width = kW;
  fakewin::S().height = kH;
  const Case cases[] = {
      {"fit", 1000, 700, false, 0, 1, 0, 0, 0, false, 1, true, {100.25f, 80.5f, 300.75f, 250.4f}, 2, true},
      {"fit-cubic", 1000, 700, false, 0, 1, 0, 0, 0, false, 2, true, {120, 90, 400, 300}, 2, true},
      {"zoomed", 1000, 700, false, 0, 3, 140.5f, -60, 0, false, 1, true, {50.5f, 40.25f, 590.5f, 360.75f}, 2, true},
      {"tiles", 2000, 1500, false, 2, 4, 0, 0, 0, false, 1, true, {200.5f, 100.5f, 420.25f, 300.75f}, 2, true},
      {"one-to-one", 300, 200, false, 2, 1, 0, 0, 0, false, 0, true, {170, 100, 470, 300}, 2, true},
      {"one-to-one-smooth", 300, 200, false, 2, 1, 0.5f, 0.5f, 0, false, 1, true, {100.5f, 60.5f, 300, 180}, 2, true},
      {"nearest", 160, 100, false, 0, 1, 0, 0, 0, false, 0, true, {10.5f, 10.5f, 630.5f, 390.5f}, 2, true},
      {"quarter", 1000, 700, false, 0, 1, 0, 0, 90, false, 1, true, {220.3f, 50.6f, 410.2f, 330.9f}, 2, false},
      {"quarter-flipped", 1000, 700, false, 0, 1.5f, 30, 20, 270, true, 1, true, {60, 60.5f, 200, 200.5f}, 2, false},
      {"thirty-degrees", 1000, 700, false, 0, 1, 0, 0, 30, false, 1, true, {150.5f, 120.5f, 350.5f, 260.5f}, 0, false},
      {"transparent", 600, 380, true, 0, 1, 0, 0, 0, false, 1, true, {100.75f, 60.25f, 500.5f, 330.5f}, 1, true},
      {"transparent-turned", 600, 380, true, 0, 1, 0, 0, 45, false, 1, true, {200, 100, 440, 300}, 0, false},
      {"transparent-quarter", 600, 380, true, 0, 1, 0, 0, 90, false, 1, true, {100.5f, 60.5f, 500, 330}, 1, false},
      {"at-edges", 1000, 700, false, 0, 1, 0, 0, 0, false, 1, true, {0, 0, 320.5f, 400}, 2, true},
      {"past-edges", 1000, 700, false, 0, 2, 0, 0, 0, false, 1, true, {-20.5f, -10, 660.25f, 410.5f}, 2, true},
      {"far-corner", 1000, 700, false, 0, 1, 0, 0, 0, false, 1, true, {600.5f, 370.5f, 640, 400}, 2, true},
      {"armed", 1000, 700, false, 0, 1, 0, 0, 0, false, 1, false, {}, 2, true},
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
    testpic::Frame frames[kWays];
    uint64_t held[kWays] = {}, rows[kWays] = {};
    for (int way = 0; way < kWays; ++way) {
      SetWay(way);
      const std::wstring path = TempPng(std::string(c.name) + "-" + std::to_string(way) + ".png");
      const uint64_t before = gfx.context->VeiledDraws(), rowsBefore = gfx.context->VeiledRowDraws();
      gfx.veilExpected = true;
      gfx.capturePath = path;
      gfx.RenderFrame(&VeilScene::Draw, &scene);
      held[way] = gfx.context->VeiledDraws() - before;
      rows[way] = gfx.context->VeiledRowDraws() - rowsBefore;
      frames[way] = testpic::Read(path);
      ASSERT_TRUE(frames[way].ok);
    }
    EXPECT_EQ(held[kWhole], 0u) << "nothing held without the hold";
    EXPECT_GE(held[kPainterBands], c.held) << "draws held for the veil";
    EXPECT_EQ(held[kRows], held[kPainterBands]);
    EXPECT_EQ(rows[kPainterBands], 0u) << "the painter's bands lay nothing row by row";
    EXPECT_EQ(rows[kRows], c.rows ? held[kRows] : 0u) << "draws laid row by row";
    EXPECT_EQ(Differences(frames[kWhole], frames[kPainterBands]), "") << "painter's bands against the whole frame";
    EXPECT_EQ(Differences(frames[kPainterBands], frames[kRows]), "") << "rows against the painter's bands";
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
  testpic::Frame frames[kWays];
  uint64_t rows[kWays] = {};
  for (int way = 0; way < kWays; ++way) {
    SetWay(way);
    const std::wstring path = TempPng("over-" + std::to_string(way) + ".png");
    const uint64_t before = gfx.context->HeldRowDraws();
    gfx.veilExpected = true;
    gfx.capturePath = path;
    gfx.RenderFrame(&Scene::Draw, &scene);
    rows[way] = gfx.context->HeldRowDraws() - before;
    frames[way] = testpic::Read(path);
    ASSERT_TRUE(frames[way].ok);
  }
  // The clear and the picture, drawn row by row before the fill over them.
  EXPECT_GE(rows[kRows], 2u);
  EXPECT_EQ(rows[kPainterBands], 0u);
  EXPECT_EQ(frames[kWhole].px, frames[kPainterBands].px);
  EXPECT_EQ(frames[kWhole].px, frames[kRows].px);
  // The fill is over the picture, not under it.
  EXPECT_GT(frames[1].At(160, 100)[0], 120) << "blue at half over the picture";
}

}  // namespace

namespace {

// The pictures of the direct draws: opaque, with alpha along the diagonal, and opaque in its
// top rows only (a bitmap with alpha whose rows are looked at one by one).
enum Picture { kOpaque, kTranslucent, kOpaqueTop, kPictures };

// One picture drawn straight through DrawBitmap, its placement and opacity as given.
struct DirectDraw {
  Picture picture;
  float left, top;      // destination's top left, device pixels
  float scale;          // destination size over source size
  float opacity;
  RectF source;         // within the picture, or partly beyond it
  bool clipped;         // drawn under an axis-aligned clip
  Interpolation interp;
  bool quarter = false;  // turned a quarter about its top left
};

struct DirectCase {
  const char* name;
  ColorF clear;  // the scene's own clear over the frame's, unless fully transparent
  DirectDraw draws[3];
  size_t drawCount;
  float sel[4];
  bool rows;  // every held draw laid row by row
};

// A picture of 200 x 120 with a pattern.
BitmapPtr DirectPicture(DeviceContext* dc, Picture kind) {
  vrellcore::ImageData img = Pattern(200, 120, kind != kOpaque);
  if (kind == kOpaqueTop) {
    const vrellcore::ImageData top = Pattern(200, 50, false);
    std::memcpy(img.pixels.get(), top.pixels.get(), static_cast<size_t>(top.stride) * top.height);
  }
  BitmapPtr out;
  dc->CreateBitmap({img.width, img.height}, img.pixels.get(), img.stride, PixelFormat::Bgra8Premultiplied, {}, nullptr,
                   out);
  return out;
}

struct DirectScene {
  GfxDevice* gfx = nullptr;
  const DirectCase* c = nullptr;
  BitmapPtr pictures[kPictures];

  static void Draw(void* user, DeviceContext* dc) {
    auto* s = static_cast<DirectScene*>(user);
    const DirectCase& c = *s->c;
    for (int k = 0; k < kPictures; ++k)
      if (!s->pictures[k]) s->pictures[k] = DirectPicture(dc, static_cast<Picture>(k));
    if (c.clear.a > 0) dc->Clear(c.clear);
    for (size_t i = 0; i < c.drawCount; ++i) {
      const DirectDraw& d = c.draws[i];
      const RectF dest{d.left, d.top, d.left + d.source.Width() * d.scale, d.top + d.source.Height() * d.scale};
      if (d.clipped) dc->PushAxisAlignedClip({d.left + 13, d.top + 7, d.left + 150, d.top + 90});
      if (d.quarter) dc->SetTransform(Matrix{0, 1, -1, 0, 2 * d.left + 120, d.top - d.left});
      dc->DrawBitmap(s->pictures[d.picture], dest, d.opacity, d.interp, &d.source);
      dc->SetTransform(Matrix::Identity());
      if (d.clipped) dc->PopAxisAlignedClip();
    }
    const float* r = c.sel;
    const RectF parts[] = {{0, 0, 320, r[1]}, {0, r[3], 320, 200}, {0, r[1], r[0], r[3]}, {r[2], r[1], 320, r[3]}};
    dc->FillVeil(parts, 4, *s->gfx->SolidBrush({0, 0, 0, 0.45f}));
  }
};

}  // namespace

// Draws made straight onto the target: the clear in a see-through colour, opaque pictures
// copied and see-through ones blended at whole-pixel offsets, under a clip, partly beyond the
// frame, over one another, a picture opaque in some rows only, a scaled picture's pre-scale;
// and those the painter must still draw (a fractional
// offset, a quarter turn, an opacity, a source beyond the picture), the rest of the frame's
// held draws with them.
TEST_F(VeilFoldTest, TheRowFormGivesThePaintersBytesAndLeavesTheRestToIt) {
  fakewin::S().width = 320;
  fakewin::S().height = 200;
  constexpr auto kLinear = Interpolation::Linear, kNearest = Interpolation::NearestNeighbor;
  const RectF all{0, 0, 200, 120}, part{20, 10, 170, 100};
  const float inside[4] = {60.5f, 40.25f, 250.75f, 150.5f};
  const DirectCase cases[] = {
      {"opaque", {0, 0, 0, 0}, {{kOpaque, 30, 20, 1, 1, all, false, kLinear}}, 1, {60.5f, 40.25f, 250.75f, 150.5f}, true},
      {"translucent-over-see-through-clear", {0.2f, 0.6f, 0.9f, 0.5f}, {{kTranslucent, 50, 30, 1, 1, all, false, kNearest}},
       1, {0, 0, 200.5f, 200}, true},
      {"both-clipped-and-past-edges", {0.9f, 0.1f, 0.3f, 1}, {{kOpaque, -40, -30, 1, 1, part, true, kLinear},
       {kTranslucent, 200, 120, 1, 1, all, false, kLinear}}, 2, {-10.5f, 150, 330, 230.5f}, true},
      {"overlapping-in-turn", {0, 0, 0, 0}, {{kOpaqueTop, 10, 10, 1, 1, all, false, kLinear},
       {kOpaque, 60, 40, 1, 1, part, true, kLinear}, {kOpaqueTop, 100, 60, 1, 1, all, false, kNearest}}, 3,
       {inside[0], inside[1], inside[2], inside[3]}, true},
      {"opaque-rows-over-translucent", {0.5f, 0.5f, 0.5f, 1}, {{kTranslucent, 0, 0, 1, 1, all, false, kLinear},
       {kOpaqueTop, 40, 30, 1, 1, part, false, kLinear}}, 2, {100, 0, 320, 120.5f}, true},
      {"fractional-offset", {0, 0, 0, 0}, {{kOpaque, 30.5f, 20.25f, 1, 1, all, false, kLinear}}, 1,
       {inside[0], inside[1], inside[2], inside[3]}, false},
      {"scaled-after-blend", {0, 0, 0, 0}, {{kTranslucent, 0, 0, 1, 1, all, false, kLinear},
       {kOpaque, 90, 40, 1.5f, 1, part, false, kNearest}}, 2, {inside[0], inside[1], inside[2], inside[3]}, true},
      {"quarter-after-copy", {0, 0, 0, 0}, {{kOpaque, 0, 0, 1, 1, all, false, kLinear},
       {kTranslucent, 90, 40, 1, 1, part, false, kLinear, true}}, 2, {inside[0], inside[1], inside[2], inside[3]}, false},
      {"half-opacity", {0, 0, 0, 0}, {{kOpaque, 30, 20, 1, 0.5f, all, false, kLinear}}, 1,
       {inside[0], inside[1], inside[2], inside[3]}, false},
      {"source-beyond-picture", {0, 0, 0, 0}, {{kOpaque, 30, 20, 1, 1, {120, 60, 260, 150}, false, kLinear}}, 1,
       {inside[0], inside[1], inside[2], inside[3]}, false},
  };
  for (const DirectCase& c : cases) {
    SCOPED_TRACE(c.name);
    GfxDevice gfx;
    ASSERT_TRUE(gfx.Init(fakewin::Window()));
    DirectScene scene;
    scene.gfx = &gfx;
    scene.c = &c;
    testpic::Frame frames[kWays];
    uint64_t held[kWays] = {}, rows[kWays] = {};
    for (int way = 0; way < kWays; ++way) {
      SetWay(way);
      const std::wstring path = TempPng(std::string("direct-") + c.name + "-" + std::to_string(way) + ".png");
      const uint64_t before = gfx.context->VeiledDraws(), rowsBefore = gfx.context->VeiledRowDraws();
      gfx.veilExpected = true;
      gfx.capturePath = path;
      gfx.RenderFrame(&DirectScene::Draw, &scene);
      held[way] = gfx.context->VeiledDraws() - before;
      rows[way] = gfx.context->VeiledRowDraws() - rowsBefore;
      frames[way] = testpic::Read(path);
      ASSERT_TRUE(frames[way].ok);
    }
    // The frame's clear, the scene's own and each picture.
    EXPECT_EQ(held[kRows], 1 + (c.clear.a > 0 ? 1 : 0) + c.drawCount);
    EXPECT_EQ(rows[kRows], c.rows ? held[kRows] : 0u) << "draws laid row by row";
    EXPECT_EQ(rows[kPainterBands], 0u);
    EXPECT_EQ(Differences(frames[kWhole], frames[kPainterBands]), "") << "painter's bands against the whole frame";
    EXPECT_EQ(Differences(frames[kPainterBands], frames[kRows]), "") << "rows against the painter's bands";
    // The pictures are there: the clears and the veil alone give a handful of colours.
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 4 <= frames[kRows].px.size(); i += 4) {
      uint32_t v = 0;
      std::memcpy(&v, frames[kRows].px.data() + i, 4);
      colours.insert(v);
    }
    EXPECT_GT(colours.size(), 100u);
  }
}
