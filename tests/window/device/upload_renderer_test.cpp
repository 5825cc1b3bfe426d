#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/gfx/device.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/png_writer.h"
#include "tests/support/qt_app.h"
#include "tests/window/device/fake_window.h"
#include "tests/window/device/test_pictures.h"
#include "viewer/render/gfx_device.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/render/renderer.h"

using render::AdjustValues;
using render::ApplyKenBurnsTransform;
using render::failTiledRebuild;
using render::GfxDevice;
using render::ImageTile;
using render::MaxBitmapSide;
using render::ParseUploadFailLimit;
using render::Renderer;
using render::SetUploadFailLimitForTesting;
using render::ShownBitmapHooks;
using render::ShownPicture;
using render::UploadBitmap;
using render::UploadTiled;
using render::ViewMatrix;
using render::Viewport;

using namespace plat::gfx;

namespace {

class UploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    ASSERT_TRUE(gfx.Init(fakewin::Window()));
    SetUploadFailLimitForTesting(0);
    failTiledRebuild = false;
  }
  void TearDown() override {
    SetUploadFailLimitForTesting(0);
    failTiledRebuild = false;
  }
  fakewin::Scope fake;
  GfxDevice gfx;
};

TEST_F(UploadTest, TilesOfAVeryWidePicture) {
  // 20000 x 10000: two tiles, the second one the rest of the width.
  vrellcore::ImageData img = testpic::Solid(20000, 10000, 1, 2, 3);
  std::vector<ImageTile> tiles;
  ASSERT_TRUE(UploadTiled(gfx.context.get(), img, MaxBitmapSide(gfx.context.get()), tiles));
  ASSERT_EQ(tiles.size(), 2u);
  EXPECT_EQ(tiles[0].x0, 0);
  EXPECT_EQ(tiles[0].x1, 16384);
  EXPECT_EQ(tiles[0].y1, 10000);
  EXPECT_EQ(tiles[1].x0, 16384);
  EXPECT_EQ(tiles[1].x1, 20000);
  EXPECT_EQ(tiles[1].y1, 10000);
  EXPECT_EQ(tiles[1].bitmap->Width(), 3616u);
  // A single bitmap of that size is refused by the device.
  EXPECT_EQ(UploadBitmap(gfx.context.get(), img), nullptr);
  // Exactly 16384 wide: one column; row-major order for a grid.
  vrellcore::ImageData edge = testpic::Solid(16384, 10, 0, 0, 0);
  ASSERT_TRUE(UploadTiled(gfx.context.get(), edge, 16384, tiles));
  EXPECT_EQ(tiles.size(), 1u);
  vrellcore::ImageData grid = testpic::Solid(250, 130, 0, 0, 0);
  ASSERT_TRUE(UploadTiled(gfx.context.get(), grid, 100, tiles));
  ASSERT_EQ(tiles.size(), 6u);
  EXPECT_EQ(tiles[1].x0, 100);
  EXPECT_EQ(tiles[1].y0, 0);
  EXPECT_EQ(tiles[3].x0, 0);
  EXPECT_EQ(tiles[3].y0, 100);
  EXPECT_EQ(tiles[5].x1, 250);
  EXPECT_EQ(tiles[5].y1, 130);
  EXPECT_FALSE(UploadTiled(gfx.context.get(), grid, 0, tiles));
}

TEST_F(UploadTest, BitmapsShareThePictureBuffer) {
  vrellcore::ImageData img = testpic::Solid(40, 30, 10, 20, 30);
  BitmapPtr bmp = UploadBitmap(gfx.context.get(), img);
  ASSERT_NE(bmp, nullptr);
  const long owners = img.pixels.use_count();
  EXPECT_GE(owners, 2);  // the bitmap keeps the buffer alive
  // A change of the buffer is what the bitmap draws: no copy was made.
  std::memset(img.pixels.get(), 0xFF, 40 * 30 * 4);
  BitmapPtr target;
  ASSERT_EQ(gfx.context->CreateBitmap({40, 30}, nullptr, 0, PixelFormat::Bgra8Premultiplied, {true, false}, nullptr,
                                      target),
            S_OK);
  const BitmapPtr saved = gfx.context->GetTarget();
  gfx.context->SetTarget(target);
  gfx.context->BeginDraw();
  gfx.context->DrawBitmap(bmp, {0, 0, 40, 30}, 1, Interpolation::NearestNeighbor, nullptr);
  EXPECT_EQ(gfx.context->EndDraw(), S_OK);
  gfx.context->SetTarget(saved);
  const uint8_t* data = nullptr;
  uint32_t pitch = 0;
  ASSERT_TRUE(target->Map(data, pitch));
  EXPECT_EQ(data[pitch * 10 + 40], 0xFF);
  EXPECT_EQ(data[pitch * 29 + 39 * 4 + 2], 0xFF);
  bmp.reset();
  EXPECT_EQ(img.pixels.use_count(), owners - 1);
}

TEST_F(UploadTest, TestLimitRejectsLargeUploads) {
  EXPECT_EQ(ParseUploadFailLimit("1"), 1048576u);
  EXPECT_EQ(ParseUploadFailLimit(""), 0u);
  EXPECT_EQ(ParseUploadFailLimit(nullptr), 0u);
  EXPECT_EQ(ParseUploadFailLimit("12x"), 0u);
  EXPECT_EQ(ParseUploadFailLimit("1234567890123456"), 0u);  // 16 characters
  EXPECT_EQ(ParseUploadFailLimit("123456789012345"), 123456789012345ull * 1048576u);
  SetUploadFailLimitForTesting(1048576);
  vrellcore::ImageData big = testpic::Solid(1024, 257, 0, 0, 0);
  vrellcore::ImageData ok = testpic::Solid(1024, 256, 0, 0, 0);
  EXPECT_EQ(UploadBitmap(gfx.context.get(), big), nullptr);
  EXPECT_NE(UploadBitmap(gfx.context.get(), ok), nullptr);
  std::vector<ImageTile> tiles;
  EXPECT_FALSE(UploadTiled(gfx.context.get(), big, 1024, tiles));
  EXPECT_TRUE(tiles.empty());
  EXPECT_TRUE(UploadTiled(gfx.context.get(), big, 512, tiles));
}

TEST_F(UploadTest, ShownBitmapsFollowTheDeviceGeneration) {
  ShownPicture s;
  s.shownImage = testpic::Solid(64, 48, 1, 2, 3);
  EnsureShownBitmaps(gfx, s, {});
  ASSERT_NE(s.shownBitmap, nullptr);
  const BitmapPtr first = s.shownBitmap;
  EnsureShownBitmaps(gfx, s, {});
  EXPECT_EQ(s.shownBitmap, first);
  ASSERT_TRUE(gfx.OnDeviceLost(kDeviceRemoved));
  EnsureShownBitmaps(gfx, s, {});
  EXPECT_NE(s.shownBitmap, first);
  EXPECT_EQ(s.shownDeviceGeneration, gfx.deviceGeneration);
  EXPECT_EQ(s.shownBitmap->Domain(), gfx.context->Domain());
  // The HDR plane is uploaded only for HDR output on an HDR display.
  s.shownImage.hdr = vrellcore::AllocatePixels(64 * 48 * 8);
  std::memset(s.shownImage.hdr.get(), 0, 64 * 48 * 8);
  s.shownImage.hdrWidth = 64, s.shownImage.hdrHeight = 48;
  EnsureShownBitmaps(gfx, s, {});
  EXPECT_EQ(s.shownHdrBitmap, nullptr);
  gfx.capsOverride = 1;
  gfx.RefreshDisplayCaps(true);
  ASSERT_TRUE(gfx.SetHdrOutput(true));
  EnsureShownBitmaps(gfx, s, {});
  ASSERT_NE(s.shownHdrBitmap, nullptr);
  EXPECT_EQ(s.shownHdrBitmap->Format(), PixelFormat::RgbaHalfPremultiplied);
  // Tone-mapped rendition for an SDR display with the HDR mode forced on.
  gfx.capsOverride = 0;
  gfx.RefreshDisplayCaps(true);
  int built = 0;
  ShownBitmapHooks hooks;
  hooks.effectiveHdrMode = 2;
  hooks.buildToneMapped = [&] {
    ++built;
    return UploadBitmap(gfx.context.get(), s.shownImage);
  };
  EnsureShownBitmaps(gfx, s, hooks);
  EnsureShownBitmaps(gfx, s, hooks);
  EXPECT_EQ(built, 1);
  EXPECT_NE(s.shownToneMappedBitmap, nullptr);
}

TEST_F(UploadTest, TiledRebuildRetriesWithGrowingDelays) {
  ShownPicture s;
  s.shownImage = testpic::Solid(300, 100, 1, 2, 3);
  s.tiledPreview = testpic::Solid(30, 10, 1, 2, 3);
  s.tiledTileSize = 128;
  int repokes = 0;
  ShownBitmapHooks hooks;
  hooks.repokeZoomUpgrade = [&](uint32_t) { ++repokes; };
  EnsureShownBitmaps(gfx, s, hooks);
  ASSERT_EQ(s.tiledImage.tiles.size(), 3u);  // the recorded tile side is kept
  EXPECT_EQ(s.tiledImage.generation, gfx.deviceGeneration);
  ASSERT_NE(s.shownBitmap, nullptr);
  EXPECT_EQ(s.shownBitmap->Width(), 30u);
  ASSERT_TRUE(gfx.OnDeviceLost(kDeviceRemoved));
  failTiledRebuild = true;
  const double delays[] = {250, 500, 1000, 2000, 2000, 2000};
  for (int step = 0; step < 6; ++step) {
    s.tiledRetryDueMs = 0;  // the delay has passed
    EnsureShownBitmaps(gfx, s, hooks);
    EXPECT_EQ(s.tiledRetryStep, step + 1);
    EXPECT_TRUE(s.tiledImage.tiles.empty());
    EXPECT_NEAR(s.tiledRetryDueMs - perf::NowMs(), delays[step], 50.0);
    EnsureShownBitmaps(gfx, s, hooks);  // not yet due
    EXPECT_EQ(s.tiledRetryStep, step + 1);
  }
  failTiledRebuild = false;
  s.tiledRetryDueMs = 0;
  EnsureShownBitmaps(gfx, s, hooks);
  EXPECT_EQ(s.tiledImage.tiles.size(), 3u);
  EXPECT_EQ(s.tiledRetryStep, 0);
  EXPECT_EQ(repokes, 0);
}

class RendererTest : public UploadTest {};

// A large picture's backdrop (sampled, blurred and coloured at the blur's reduced size, then
// enlarged): a flat picture stays flat in the saturated, dimmed colour; a red | blue split
// keeps red at its left, blue at its right and blends monotonically between.
TEST_F(RendererTest, BackdropBakeKeepsFlatColoursAndTheOrderOfHalves) {
  auto bake = [&](const vrellcore::ImageData& pic, std::vector<uint32_t>& out, int& w, int& h) {
    Renderer r;
    BitmapPtr source = UploadBitmap(gfx.context.get(), pic);
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(r.BakeBackdrop(gfx.context.get(), source, L"pic", 2));
    const uint8_t* data = nullptr;
    uint32_t pitch = 0;
    ASSERT_TRUE(r.backdropBitmap->Map(data, pitch));
    w = static_cast<int>(r.backdropBitmap->Width());
    h = static_cast<int>(r.backdropBitmap->Height());
    out.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) std::memcpy(&out[static_cast<size_t>(y) * w], data + static_cast<size_t>(y) * pitch, w * 4u);
  };
  auto picture = [](int w, int h, auto colourAt) {
    vrellcore::ImageData img;
    img.width = w, img.height = h, img.stride = w * 4u;
    img.pixels.reset(new uint8_t[static_cast<size_t>(w) * h * 4]);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t c = colourAt(x);
        std::memcpy(img.pixels.get() + (static_cast<size_t>(y) * w + x) * 4, &c, 4);
      }
    return img;
  };
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  bake(picture(3000, 1500, [](int) { return 0xFFC86432u; }), px, w, h);  // RGB(200, 100, 50)
  ASSERT_EQ(w, 512);
  ASSERT_EQ(h, 256);
  // Saturation 1.15 with Rec. 709 weights, then 0.75 of it.
  const double r = 200 / 255.0, g = 100 / 255.0, b = 50 / 255.0;
  const int er = static_cast<int>(std::lround(std::clamp(0.75 * (1.11811 * r - 0.10728 * g - 0.01083 * b), 0.0, 1.0) * 255));
  const int eg = static_cast<int>(std::lround(std::clamp(0.75 * (-0.03189 * r + 1.04272 * g - 0.01083 * b), 0.0, 1.0) * 255));
  const int eb = static_cast<int>(std::lround(std::clamp(0.75 * (-0.03189 * r - 0.10728 * g + 1.13917 * b), 0.0, 1.0) * 255));
  for (uint32_t p : px) {
    ASSERT_NEAR(static_cast<int>((p >> 16) & 0xFF), er, 1);
    ASSERT_NEAR(static_cast<int>((p >> 8) & 0xFF), eg, 1);
    ASSERT_NEAR(static_cast<int>(p & 0xFF), eb, 1);
    ASSERT_EQ(p >> 24, 0xFFu);
  }
  bake(picture(4000, 2000, [](int x) { return x < 2000 ? 0xFFFF0000u : 0xFF0000FFu; }), px, w, h);
  const int mid = h / 2;
  int lastRed = 256;
  for (int x = 0; x < w; ++x) {
    const uint32_t p = px[static_cast<size_t>(mid) * w + x];
    const int red = static_cast<int>((p >> 16) & 0xFF), blue = static_cast<int>(p & 0xFF);
    if (x < 8) EXPECT_GT(red, 150) << x;
    if (x < 8) EXPECT_LT(blue, 10) << x;
    if (x >= w - 8) EXPECT_GT(blue, 150) << x;
    if (x >= w - 8) EXPECT_LT(red, 10) << x;
    EXPECT_LE(red, lastRed + 1) << x;  // falls from left to right, never rises
    lastRed = red;
  }
}

TEST_F(RendererTest, AdjustChainStages) {
  Renderer r;
  r.SetAdjustChain({}, 4, 0);
  EXPECT_TRUE(r.chainOn);
  EXPECT_FLOAT_EQ(r.autoSharpen, 0.7f);
  EXPECT_TRUE(r.sharpenStage);
  EXPECT_FALSE(r.matrixStage);
  EXPECT_FALSE(r.gammaStage);
  r.SetAdjustChain({}, 1, 0);
  EXPECT_FALSE(r.chainOn);
  r.SetAdjustChain({0, 100, 100, 100, 0}, 1, 0);
  ASSERT_TRUE(r.EnsureAdjustFx(gfx.context.get()));
  EXPECT_FLOAT_EQ(r.adjustMatrixFx->matrix[0][0], 2.0f);  // contrast 100: k = 2
  EXPECT_FLOAT_EQ(r.adjustMatrixFx->matrix[4][0], -0.5f);
  AdjustValues g{0, 0, 10, 100, 0};
  r.SetAdjustChain(g, 1, 0);
  ASSERT_TRUE(r.EnsureAdjustFx(gfx.context.get()));
  EXPECT_FLOAT_EQ(r.gammaFx->exponent[0], 5.0f);
  g.gamma = 400;
  r.SetAdjustChain(g, 1, 0);
  ASSERT_TRUE(r.EnsureAdjustFx(gfx.context.get()));
  EXPECT_NEAR(r.gammaFx->exponent[0], 1.0f / 3, 1e-6);
  // Effects of an older device generation are dropped.
  r.ResetForGeneration(5);
  EXPECT_EQ(r.adjustMatrixFx, nullptr);
  EXPECT_TRUE(r.chainDirty);
}

TEST_F(RendererTest, InterpolationChoice) {
  struct Case {
    float d, zoom;
    int mode, filter;
    Interpolation want;
  };
  const Case cases[] = {
      {5, 10, 3, 0, Interpolation::NearestNeighbor}, {5, 10, 3, 1, Interpolation::HighQualityCubic},
      {1.5f, 2, 1, 2, Interpolation::NearestNeighbor}, {0.5f, 1, 1, 2, Interpolation::Linear},
      {0.3f, 1, 0, 0, Interpolation::NearestNeighbor}, {0.3f, 1, 2, 0, Interpolation::Cubic},
      {0.3f, 1, 4, 0, Interpolation::HighQualityCubic}, {3.9f, 8, 1, 0, Interpolation::Linear},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Renderer::ChooseInterpolation(c.d, c.zoom, c.mode, c.filter), c.want) << c.d << " " << c.mode;
}

// Draws `img` with the renderer into a fresh w x h target and returns the target's pixels.
// A w x h frame drawn by `draw` on a target of its own, read back.
testpic::Frame DrawFrame(GfxDevice& gfx, uint32_t w, uint32_t h, const std::function<void(DeviceContext*)>& draw) {
  BitmapPtr target;
  testpic::Frame f;
  if (FAILED(gfx.context->CreateBitmap({w, h}, nullptr, 0, PixelFormat::Bgra8Premultiplied, {true, false}, nullptr,
                                       target)))
    return f;
  const BitmapPtr saved = gfx.context->GetTarget();
  gfx.context->SetTarget(target);
  gfx.context->BeginDraw();
  gfx.context->Clear({0, 0, 0, 1});
  draw(gfx.context.get());
  f.ok = gfx.context->EndDraw() == S_OK;
  gfx.context->SetTarget(saved);
  f.w = w, f.h = h;
  const uint8_t* data = nullptr;
  uint32_t pitch = 0;
  if (!target->Map(data, pitch)) f.ok = false;
  else
    for (uint32_t y = 0; y < h; ++y) f.px.append(reinterpret_cast<const char*>(data + static_cast<size_t>(y) * pitch), w * 4);
  return f;
}

testpic::Frame DrawWith(GfxDevice& gfx, Renderer& r, Viewport& vp, const BitmapPtr& bmp, int mode, uint32_t w,
                        uint32_t h) {
  return DrawFrame(gfx, w, h, [&](DeviceContext* ctx) {
    r.DrawShownImage(ctx, bmp, {static_cast<float>(w), static_cast<float>(h)}, vp, mode, 0, gfx.deviceGeneration, {},
                     false, nullptr, 1, nullptr, fakewin::Window());
  });
}

TEST_F(RendererTest, AdjustmentsChangeThePixels) {
  Renderer r;
  Viewport vp;
  vp.fitMode = 2;
  const vrellcore::ImageData img = testpic::Solid(20, 20, 64, 64, 64);
  BitmapPtr bmp = UploadBitmap(gfx.context.get(), img);
  // Neutral chain: no stage, the plain bitmap is drawn.
  testpic::Frame plain = DrawWith(gfx, r, vp, bmp, 1, 20, 20);
  ASSERT_TRUE(plain.ok);
  EXPECT_EQ(plain.At(10, 10)[1], 64);
  EXPECT_FALSE(r.DrawImageWithEffects(gfx.context.get(), bmp, {0, 0, 20, 20}, Interpolation::Linear));
  // Brightness +100 adds 1.0 before clamping: white.
  r.SetAdjustChain({100, 0, 100, 100, 0}, 1, gfx.deviceGeneration);
  testpic::Frame bright = DrawWith(gfx, r, vp, bmp, 1, 20, 20);
  EXPECT_EQ(bright.At(10, 10)[1], 255);
  // Saturation 0 of a coloured pixel gives its Rec. 709 luma.
  r.SetAdjustChain({0, 0, 100, 0, 0}, 1, gfx.deviceGeneration);
  const vrellcore::ImageData red = testpic::Solid(20, 20, 0, 0, 255);
  testpic::Frame grey = DrawWith(gfx, r, vp, UploadBitmap(gfx.context.get(), red), 1, 20, 20);
  EXPECT_NEAR(grey.At(5, 5)[0], 54, 1);
  EXPECT_NEAR(grey.At(5, 5)[1], 54, 1);
  EXPECT_NEAR(grey.At(5, 5)[2], 54, 1);
  // Gamma 200: exponent 0.5 brightens mid grey.
  r.SetAdjustChain({0, 0, 200, 100, 0}, 1, gfx.deviceGeneration);
  testpic::Frame gam = DrawWith(gfx, r, vp, bmp, 1, 20, 20);
  EXPECT_NEAR(gam.At(10, 10)[1], 128, 1);
}

TEST_F(RendererTest, HighQualityPrescaleIsCachedAcrossPans) {
  Renderer r;
  Viewport vp;
  const vrellcore::ImageData pic = testpic::Ramp(1200, 900);
  const BitmapPtr img = UploadBitmap(gfx.context.get(), pic);
  testpic::Frame a = DrawWith(gfx, r, vp, img, 3, 400, 300);
  ASSERT_TRUE(a.ok);
  const uint64_t builds = gfx.context->PrescaleBuilds();
  EXPECT_GE(builds, 1u);
  DrawWith(gfx, r, vp, img, 3, 400, 300);
  EXPECT_EQ(gfx.context->PrescaleBuilds(), builds);
  // Reduction by 3 with a windowed kernel averages the ramp: red near 3x + 1.
  EXPECT_NEAR(a.At(10, 10)[2], 31, 2);
  // Zooming changes the scale: a new pre-scale.
  vp.SetZoom(1.5f);
  DrawWith(gfx, r, vp, img, 3, 400, 300);
  EXPECT_EQ(gfx.context->PrescaleBuilds(), builds + 1);
  // Panning by whole pixels reuses it.
  vp.SetPan(20, 10);
  DrawWith(gfx, r, vp, img, 3, 400, 300);
  EXPECT_EQ(gfx.context->PrescaleBuilds(), builds + 1);
  // Linear sampling is kept per kernel: one more pre-scale, then reused.
  vp.SetPan(0, 0);
  vp.SetZoom(1);
  DrawWith(gfx, r, vp, img, 1, 400, 300);
  EXPECT_EQ(gfx.context->PrescaleBuilds(), builds + 2);
  DrawWith(gfx, r, vp, img, 1, 400, 300);
  EXPECT_EQ(gfx.context->PrescaleBuilds(), builds + 2);
  // One texel per pixel needs no pre-scale at all.
  vp.SetFitMode(2);
  DrawWith(gfx, r, vp, img, 3, 400, 300);
  EXPECT_EQ(gfx.context->PrescaleBuilds(), builds + 2);
}

// Bitmaps reading one decoded buffer in place share the identity of its pixels; a copied or
// rewritten bitmap, or another buffer of the same size, does not.
TEST_F(RendererTest, BitmapsOfOneBufferShareTheirPixelsIdentity) {
  const vrellcore::ImageData pic = testpic::Ramp(64, 48);
  const BitmapPtr a = UploadBitmap(gfx.context.get(), pic), b = UploadBitmap(gfx.context.get(), pic);
  const BitmapPtr other = UploadBitmap(gfx.context.get(), testpic::Ramp(64, 48));
  ASSERT_TRUE(a && b && other);
  EXPECT_EQ(a->Serial(), b->Serial());
  EXPECT_NE(a->Serial(), other->Serial());
  BitmapPtr copied;
  ASSERT_TRUE(SUCCEEDED(gfx.context->CreateBitmap({64, 48}, pic.pixels.get(), 64 * 4, PixelFormat::Bgra8Premultiplied,
                                                  {}, nullptr, copied)));
  EXPECT_NE(copied->Serial(), a->Serial());
  const uint64_t before = b->Serial();
  ASSERT_TRUE(SUCCEEDED(b->CopyFromMemory(nullptr, testpic::Ramp(64, 48).pixels.get(), 64 * 4)));
  EXPECT_NE(b->Serial(), before);
  EXPECT_EQ(a->Serial(), before);
}

// A re-created device takes over the pre-scaled pictures: the same picture drawn again at the
// same scale through the new device's bitmap is not scaled again and gives the same pixels.
TEST_F(RendererTest, PrescaledPicturesOutliveADeviceRecreation) {
  Renderer r;
  Viewport vp;
  const vrellcore::ImageData pic = testpic::Ramp(1200, 900);
  const testpic::Frame before = DrawWith(gfx, r, vp, UploadBitmap(gfx.context.get(), pic), 3, 400, 300);
  ASSERT_TRUE(before.ok);
  ASSERT_GE(gfx.context->PrescaleBuilds(), 1u);
  const uint32_t generation = gfx.deviceGeneration;
  ASSERT_TRUE(gfx.Reinit());
  ASSERT_NE(gfx.deviceGeneration, generation);
  ASSERT_EQ(gfx.context->PrescaleBuilds(), 0u);
  const testpic::Frame after = DrawWith(gfx, r, vp, UploadBitmap(gfx.context.get(), pic), 3, 400, 300);
  ASSERT_TRUE(after.ok);
  EXPECT_EQ(gfx.context->PrescaleBuilds(), 0u);
  EXPECT_EQ(after.px, before.px);
  // Other pixels of the same size are scaled afresh.
  DrawWith(gfx, r, vp, UploadBitmap(gfx.context.get(), testpic::Solid(1200, 900, 9, 9, 9)), 3, 400, 300);
  EXPECT_EQ(gfx.context->PrescaleBuilds(), 1u);
}

// A grid of thumbnails redrawn while it scrolls: each scaled picture of a screenful is kept,
// so the next frame at the same scale only blits them again.
TEST_F(RendererTest, AScreenfulOfScaledThumbnailsIsKeptBetweenFrames) {
  std::vector<BitmapPtr> thumbs;
  for (int i = 0; i < 96; ++i) {
    thumbs.push_back(UploadBitmap(gfx.context.get(), testpic::Ramp(160, 120)));
    ASSERT_TRUE(thumbs.back());
  }
  auto frame = [&](float scrolled) {
    return DrawFrame(gfx, 800, 600, [&](DeviceContext* ctx) {
      for (size_t i = 0; i < thumbs.size(); ++i) {
        const float x = static_cast<float>(i % 12) * 66, y = static_cast<float>(i / 12) * 70 - scrolled;
        ctx->DrawBitmap(thumbs[i], RectF{x, y, x + 64, y + 48}, 1, Interpolation::Linear, nullptr);
      }
    });
  };
  gfx.context->ClearPrescaleCache();
  const testpic::Frame first = frame(0);
  ASSERT_TRUE(first.ok);
  const uint64_t builds = gfx.context->PrescaleBuilds();
  EXPECT_EQ(builds, thumbs.size());
  const testpic::Frame again = frame(0);
  EXPECT_EQ(gfx.context->PrescaleBuilds(), builds);
  EXPECT_EQ(again.px, first.px);
  // Scrolled by whole pixels: the same pre-scales, placed lower.
  frame(6);
  EXPECT_EQ(gfx.context->PrescaleBuilds(), builds);
}

// A bitmap written with new pixels (an animation's frame bitmap, once a frame) keeps only the
// pre-scale of the pixels it holds: the pre-scales of the frames before are dropped, not kept
// beside it until the cache's byte budget is reached.
TEST_F(RendererTest, ABitmapWrittenOverKeepsOnlyThePrescaleOfItsPixels) {
  BitmapPtr frameBitmap;
  ASSERT_TRUE(SUCCEEDED(gfx.context->CreateBitmap({640, 480}, testpic::Ramp(640, 480).pixels.get(), 640 * 4,
                                                  PixelFormat::Bgra8Premultiplied, {}, nullptr, frameBitmap)));
  const BitmapPtr still = UploadBitmap(gfx.context.get(), testpic::Ramp(160, 120));
  ASSERT_TRUE(still);
  auto frame = [&] {
    return DrawFrame(gfx, 400, 300, [&](DeviceContext* ctx) {
      ctx->DrawBitmap(frameBitmap, RectF{0, 0, 320, 240}, 1, Interpolation::HighQualityCubic, nullptr);
      ctx->DrawBitmap(still, RectF{320, 0, 384, 48}, 1, Interpolation::HighQualityCubic, nullptr);
    });
  };
  gfx.context->ClearPrescaleCache();
  const uint64_t builds = gfx.context->PrescaleBuilds();
  testpic::Frame last;
  for (int i = 0; i < 12; ++i) {
    const vrellcore::ImageData next = testpic::Solid(640, 480, uint8_t(20 * i), 80, 200);
    ASSERT_TRUE(SUCCEEDED(frameBitmap->CopyFromMemory(nullptr, next.pixels.get(), 640 * 4)));
    last = frame();
    ASSERT_TRUE(last.ok);
    EXPECT_EQ(gfx.context->PrescaleCacheEntries(), 2u) << "frame " << i;
  }
  // Every frame was scaled afresh, the still once, and the last frame shows the last pixels.
  EXPECT_EQ(gfx.context->PrescaleBuilds(), builds + 13);
  EXPECT_NEAR(last.At(100, 100)[0], 220, 2);
}

// A picture whose pre-scale is too large to keep whole is pre-scaled in tiles: a scroll builds
// only the tiles that came into view, and the pixels of a picture position are the same
// whichever build made them.
TEST_F(RendererTest, ALargePrescaleIsBuiltInTilesAsItScrolls) {
  const vrellcore::ImageData pic = testpic::Ramp(1500, 8000);
  const BitmapPtr img = UploadBitmap(gfx.context.get(), pic);
  ASSERT_TRUE(img);
  const uint32_t w = 400, h = 300;
  const float scale = 1.5f;  // 2250 x 12000 output pixels: beyond what is kept whole
  auto draw = [&](int scrolled) {
    return DrawFrame(gfx, w, h, [&](DeviceContext* ctx) {
      const RectF dest{-100.0f, static_cast<float>(-scrolled), -100.0f + 1500 * scale, 8000 * scale - scrolled};
      ctx->DrawBitmap(img, dest, 1, Interpolation::HighQualityCubic, nullptr);
    });
  };
  gfx.context->ClearPrescaleCache();
  const uint64_t before = gfx.context->PrescaleBuilds();
  const testpic::Frame top = draw(5000);
  ASSERT_TRUE(top.ok);
  EXPECT_EQ(gfx.context->PrescaleBuilds(), before + 1);
  // Only the tiles in view are made: output columns 100..499 and rows 5000..5299 touch 2 x 2
  // tiles of 256.
  EXPECT_EQ(gfx.context->PrescaleCacheEntries(), 4u);
  // The same view again and a scroll within the same tiles build nothing.
  draw(5000);
  draw(5010);
  EXPECT_EQ(gfx.context->PrescaleBuilds(), before + 1);
  // Scrolling 150 rows on brings one new row of tiles: one build.
  const testpic::Frame below = draw(5150);
  ASSERT_TRUE(below.ok);
  EXPECT_EQ(gfx.context->PrescaleBuilds(), before + 2);
  EXPECT_EQ(gfx.context->PrescaleCacheEntries(), 6u);
  for (uint32_t y = 0; y + 150 < h; y += 7)
    for (uint32_t x = 0; x < w; x += 13)
      for (int c = 0; c < 4; ++c) ASSERT_EQ(below.At(x, y)[c], top.At(x, y + 150)[c]) << x << "," << y;
  // A fresh cache gives the same frame: the tiles cut from one build match those built alone.
  gfx.context->ClearPrescaleCache();
  const testpic::Frame fresh = draw(5150);
  ASSERT_TRUE(fresh.ok);
  EXPECT_EQ(fresh.px, below.px);
}

TEST_F(RendererTest, KenBurnsKeepsTheFocalPoint) {
  const ViewMatrix m{0.5f, 0, 0, 0.5f, 100, 50};
  const ViewMatrix same = ApplyKenBurnsTransform(m, {400, 200}, {1, 0.5f, 0.5f});
  EXPECT_EQ(same.dx, 100);
  const ViewMatrix z = ApplyKenBurnsTransform(m, {400, 200}, {2, 0, 0});
  EXPECT_EQ(z.m11, 1);
  // The centre (200, 100) maps to the same client point before and after.
  EXPECT_NEAR(200 * z.m11 + z.dx, 200 * m.m11 + m.dx, 1e-4);
  EXPECT_NEAR(100 * z.m22 + z.dy, 100 * m.m22 + m.dy, 1e-4);
}

}  // namespace

namespace {

TEST_F(RendererTest, ShrunkPictureCastsShadowsAndFrame) {
  Renderer r;
  Viewport vp;
  vp.fitMode = 2;
  const vrellcore::ImageData img = testpic::Solid(100, 100, 200, 200, 200);
  const BitmapPtr bmp = UploadBitmap(gfx.context.get(), img);
  BitmapPtr target;
  ASSERT_EQ(gfx.context->CreateBitmap({300, 300}, nullptr, 0, PixelFormat::Bgra8Premultiplied, {true, false}, nullptr,
                                      target),
            S_OK);
  const BitmapPtr saved = gfx.context->GetTarget();
  gfx.context->SetTarget(target);
  gfx.context->BeginDraw();
  gfx.context->Clear({1, 1, 1, 1});
  r.DrawShownImage(gfx.context.get(), bmp, {300, 300}, vp, 1, 0, gfx.deviceGeneration, {}, false, nullptr, 0.9f,
                   nullptr, nullptr);
  ASSERT_EQ(gfx.context->EndDraw(), S_OK);
  gfx.context->SetTarget(saved);
  const uint8_t* d = nullptr;
  uint32_t pitch = 0;
  ASSERT_TRUE(target->Map(d, pitch));
  auto g = [&](int x, int y) { return d[static_cast<size_t>(y) * pitch + x * 4 + 1]; };
  // 90 x 90 centred: 105..195. Shadows reach 4 and 8 pixels beyond the lower right.
  EXPECT_EQ(g(150, 150), 200);
  EXPECT_LT(g(197, 150), 255);   // first shadow
  EXPECT_LT(g(201, 150), 255);   // second shadow only
  EXPECT_GT(g(201, 150), g(197, 150));
  EXPECT_EQ(g(205, 150), 255);   // beyond both
  EXPECT_EQ(g(150, 100), 255);   // nothing above
}

TEST_F(RendererTest, MinimisedWindowKeepsItsPan) {
  Renderer r;
  Viewport vp;
  vp.fitMode = 2;
  vp.panX = 500;  // far outside what a small picture may pan
  const vrellcore::ImageData img = testpic::Solid(50, 50, 0, 0, 0);
  const BitmapPtr bmp = UploadBitmap(gfx.context.get(), img);
  fakewin::S().iconic = true;
  DrawWith(gfx, r, vp, bmp, 1, 100, 100);
  EXPECT_EQ(vp.panX, 500);
  // Not minimised: the pan is clamped.
  gfx.context->BeginDraw();
  fakewin::S().iconic = false;
  r.DrawShownImage(gfx.context.get(), bmp, {100, 100}, vp, 1, 0, gfx.deviceGeneration, {}, false, nullptr, 1,
                   nullptr, fakewin::Window());
  gfx.context->EndDraw();
  EXPECT_EQ(vp.panX, 0);
}

}  // namespace
