#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/perf_log.h"
#include "platform/gfx/display.h"
#include "platform/text/text.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"
#include "tests/window/device/fake_window.h"
#include "tests/window/device/picture_scene.h"
#include "tests/window/device/test_pictures.h"
#include "viewer/render/gfx_device.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/render/renderer.h"

using render::GfxDevice;
using render::kInitRetryTimerId;
using render::Renderer;
using render::SdrWhiteLevelToNits;
using render::UploadHdrPlane;
using render::Viewport;

using namespace plat::gfx;

namespace {

std::wstring TempPng(const char* name) {
  static const std::string dir = testenv::MakeTempDir("gfx");
  return plat::Utf8ToWide(dir + "/" + name);
}

class GfxDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { testenv::EnsureQtApp(); }
  fakewin::Scope fake;
};

TEST_F(GfxDeviceTest, EmptyFrameIsCanvasGrey) {
  fakewin::S().width = 320;
  fakewin::S().height = 200;
  GfxDevice gfx;
  ASSERT_TRUE(gfx.Init(fakewin::Window()));
  EXPECT_EQ(gfx.deviceGeneration, 0u);
  EXPECT_EQ(gfx.targetGeneration, 1u);
  gfx.capturePath = TempPng("empty.png");
  gfx.RenderFrame(nullptr, nullptr);
  EXPECT_TRUE(gfx.capturePath.empty());
  const testpic::Frame f = testpic::Read(TempPng("empty.png"));
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(f.w, 320u);
  EXPECT_EQ(f.h, 200u);
  for (auto [x, y] : {std::pair{0u, 0u}, {319u, 199u}, {160u, 100u}}) {
    EXPECT_EQ(f.At(x, y)[0], 32);
    EXPECT_EQ(f.At(x, y)[1], 32);
    EXPECT_EQ(f.At(x, y)[2], 32);
    EXPECT_EQ(f.At(x, y)[3], 255);
  }
  EXPECT_EQ(fakewin::S().presents, 1);  // the committed chain reached the window
  // The next frame writes nothing.
  ASSERT_EQ(std::remove(plat::WideToUtf8(TempPng("empty.png")).c_str()), 0);
  gfx.RenderFrame(nullptr, nullptr);
  EXPECT_FALSE(testpic::Read(TempPng("empty.png")).ok);
  // A custom canvas colour is 0xRRGGBB.
  gfx.canvasColor = 0x102030;
  gfx.capturePath = TempPng("canvas.png");
  gfx.RenderFrame(nullptr, nullptr);
  const testpic::Frame c = testpic::Read(TempPng("canvas.png"));
  ASSERT_TRUE(c.ok);
  EXPECT_EQ(c.At(5, 5)[2], 0x10);
  EXPECT_EQ(c.At(5, 5)[1], 0x20);
  EXPECT_EQ(c.At(5, 5)[0], 0x30);
}

TEST_F(GfxDeviceTest, LargePictureFitsAtOneThird) {
  fakewin::S().width = 1600;
  fakewin::S().height = 1000;
  GfxDevice gfx;
  ASSERT_TRUE(gfx.Init(fakewin::Window()));
  PictureScene scene;
  scene.gfx = &gfx;
  scene.canvasW = 1600, scene.canvasH = 1000;
  scene.shown.shownImage = testpic::Solid(4000, 3000, 0, 0, 255);  // red
  EXPECT_NEAR(scene.viewport.DisplayScale(4000, 3000, 1600, 1000), 1.0f / 3, 1e-6);
  gfx.capturePath = TempPng("fit.png");
  gfx.RenderFrame(&PictureScene::Draw, &scene);
  const testpic::Frame f = testpic::Read(TempPng("fit.png"));
  ASSERT_TRUE(f.ok);
  // 4000 x 3000 at 1/3 is 1333.3 x 1000, centred: x from 133.3 to 1466.7.
  EXPECT_EQ(f.At(800, 500)[2], 255);
  EXPECT_EQ(f.At(135, 10)[2], 255);
  EXPECT_EQ(f.At(1464, 990)[2], 255);
  EXPECT_EQ(f.At(131, 500)[2], 32);
  EXPECT_EQ(f.At(1469, 500)[2], 32);
  EXPECT_EQ(f.At(131, 500)[0], 32);
}

TEST_F(GfxDeviceTest, TransparencyCheckerboard) {
  fakewin::S().width = 200;
  fakewin::S().height = 100;
  GfxDevice gfx;
  ASSERT_TRUE(gfx.Init(fakewin::Window()));
  PictureScene scene;
  scene.gfx = &gfx;
  scene.canvasW = 200, scene.canvasH = 100;
  scene.viewport.fitMode = 2;
  scene.shown.shownImage = testpic::Solid(64, 64, 0, 0, 0, 0);  // fully transparent
  gfx.capturePath = TempPng("checker.png");
  gfx.RenderFrame(&PictureScene::Draw, &scene);
  const testpic::Frame f = testpic::Read(TempPng("checker.png"));
  ASSERT_TRUE(f.ok);
  // The picture covers (68, 18)..(132, 82): 16-pixel squares, light at its top-left.
  auto grey = [&](uint32_t x, uint32_t y) { return f.At(x, y)[1]; };
  EXPECT_EQ(grey(70, 20), 0xCC);
  EXPECT_EQ(grey(86, 20), 0x99);
  EXPECT_EQ(grey(70, 36), 0x99);
  EXPECT_EQ(grey(86, 36), 0xCC);
  EXPECT_EQ(grey(66, 20), 32);  // canvas beside it
  // Solid modes: black, grey 128, custom (red in the low byte), white.
  const std::pair<int, uint32_t> modes[] = {{2, 0}, {3, 0}, {4, 0x0000FF}, {1, 0}};
  const uint8_t want[][3] = {{0, 0, 0}, {128, 128, 128}, {0, 0, 255}, {255, 255, 255}};
  for (int i = 0; i < 4; ++i) {
    scene.renderer.transparencyMode = modes[i].first;
    scene.renderer.transparencyColor = modes[i].second;
    gfx.capturePath = TempPng("solid.png");
    gfx.RenderFrame(&PictureScene::Draw, &scene);
    const testpic::Frame s = testpic::Read(TempPng("solid.png"));
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.At(100, 50)[0], want[i][0]) << i;
    EXPECT_EQ(s.At(100, 50)[1], want[i][1]) << i;
    EXPECT_EQ(s.At(100, 50)[2], want[i][2]) << i;
  }
}

// The half-float output of an SDR picture looks like the 8-bit output.
TEST_F(GfxDeviceTest, HalfFloatCaptureMatchesSdr) {
  fakewin::S().width = 300;
  fakewin::S().height = 200;
  GfxDevice gfx;
  ASSERT_TRUE(gfx.Init(fakewin::Window()));
  gfx.capsOverride = 1;
  EXPECT_TRUE(gfx.RefreshDisplayCaps(true));
  EXPECT_TRUE(gfx.displayHdr);
  EXPECT_EQ(gfx.maxNits, 1000);
  EXPECT_EQ(gfx.sdrWhiteNits, 240);
  PictureScene scene;
  scene.gfx = &gfx;
  scene.canvasW = 300, scene.canvasH = 200;
  vrellcore::ImageData ramp = testpic::Ramp(256, 160);
  // Transparent corner over the checkerboard too.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) std::memset(ramp.pixels.get() + (y * 256 + x) * 4, 0, 4);
  scene.shown.shownImage = ramp;
  scene.viewport.fitMode = 2;
  gfx.capturePath = TempPng("sdr.png");
  gfx.RenderFrame(&PictureScene::Draw, &scene);
  ASSERT_TRUE(gfx.SetHdrOutput(true));
  EXPECT_TRUE(gfx.swapPending);
  EXPECT_FLOAT_EQ(gfx.SdrScale(), 3.0f);
  for (bool linearFrame : {false, true}) {
    gfx.linearFrame = linearFrame;
    const std::wstring path = TempPng(linearFrame ? "linear.png" : "scene.png");
    gfx.capturePath = path;
    gfx.RenderFrame(&PictureScene::Draw, &scene);
    EXPECT_FALSE(gfx.swapPending);
    EXPECT_EQ(gfx.swapChain->Format(), PixelFormat::RgbaHalfPremultiplied);
    const testpic::Frame a = testpic::Read(TempPng("sdr.png"));
    const testpic::Frame b = testpic::Read(path);
    ASSERT_TRUE(a.ok && b.ok);
    ASSERT_EQ(a.px.size(), b.px.size());
    int worst = 0;
    for (size_t i = 0; i < a.px.size(); ++i)
      worst = std::max(worst, std::abs(static_cast<int>(static_cast<uint8_t>(a.px[i])) -
                                       static_cast<int>(static_cast<uint8_t>(b.px[i]))));
    EXPECT_LE(worst, 1) << (linearFrame ? "linear" : "scene");
  }
  EXPECT_TRUE(gfx.SetHdrOutput(false));
  gfx.RenderFrame(nullptr, nullptr);
  EXPECT_EQ(gfx.swapChain->Format(), PixelFormat::Bgra8Premultiplied);
  EXPECT_FALSE(gfx.swapPending);
  EXPECT_EQ(gfx.oldSwapChain, nullptr);
}

TEST_F(GfxDeviceTest, TwoForcedWrapFailuresRecreateOnce) {
  GfxDevice gfx;
  ASSERT_TRUE(gfx.Init(fakewin::Window()));
  gfx.RenderFrame(nullptr, nullptr);
  // One forced failure: the resize leaves the target unwrapped, the next frame wraps it.
  gfx.forcedWrapFailures = 1;
  gfx.ResizeBuffers(640, 480);
  EXPECT_EQ(gfx.targetBitmap, nullptr);
  gfx.RenderFrame(nullptr, nullptr);
  EXPECT_NE(gfx.targetBitmap, nullptr);
  EXPECT_EQ(gfx.deviceGeneration, 0u);
  // Two: the next frame fails as well and the device is re-created.
  gfx.forcedWrapFailures = 2;
  gfx.ResizeBuffers(700, 500);
  fakewin::S().invalidations = 0;
  gfx.RenderFrame(nullptr, nullptr);
  EXPECT_EQ(gfx.deviceGeneration, 1u);
  EXPECT_EQ(gfx.wrapFailures, 0);
  EXPECT_NE(gfx.context, nullptr);
  EXPECT_GE(fakewin::S().invalidations, 1);
  gfx.capturePath = TempPng("after-wrap.png");
  gfx.RenderFrame(nullptr, nullptr);
  EXPECT_TRUE(testpic::Read(TempPng("after-wrap.png")).ok);
}

TEST_F(GfxDeviceTest, CreationFallbacks) {
  Faults().failHardware = true;
  GfxDevice gfx;
  gfx.hdrOutput = 1;
  Faults().failHalfFloatChain = true;
  ASSERT_TRUE(gfx.Init(fakewin::Window()));
  EXPECT_EQ(gfx.d3dDevice->Driver(), DriverType::Warp);
  EXPECT_EQ(gfx.hdrOutput, 0);  // SDR chain instead
  EXPECT_EQ(gfx.swapChain->Format(), PixelFormat::Bgra8Premultiplied);
  // A half-float chain whose colour space cannot be set is not used either.
  Faults() = DeviceFaults{};
  Faults().failColorSpace = true;
  EXPECT_FALSE(gfx.SetHdrOutput(true));
  EXPECT_EQ(gfx.hdrOutput, 0);
  EXPECT_NE(gfx.targetBitmap, nullptr);  // rolled back onto the old chain
  Faults().failColorSpace = false;
  EXPECT_TRUE(gfx.SetHdrOutput(true));
  EXPECT_EQ(gfx.colorSpaceResult, S_OK);
  EXPECT_EQ(gfx.swapChain->GetColorSpace(), ColorSpace::ScRgbLinear);
}

TEST_F(GfxDeviceTest, TimedRetriesThenGiveUp) {
  GfxDevice gfx;
  Faults().failHardware = Faults().failWarp = true;
  EXPECT_FALSE(gfx.Init(fakewin::Window()));
  EXPECT_EQ(gfx.context, nullptr);
  // Loss with a failing re-creation schedules the first retry.
  EXPECT_FALSE(gfx.OnDeviceLost(kDeviceRemoved));
  EXPECT_EQ(gfx.deviceGeneration, 1u);
  ASSERT_TRUE(gfx.retryPending);
  const UINT delays[] = {500, 500, 1000, 1000, 2000, 2000, 4000, 4000};
  ASSERT_EQ(fakewin::S().timers.size(), 1u);
  EXPECT_EQ(fakewin::S().timers[0].id, kInitRetryTimerId);
  EXPECT_EQ(fakewin::S().timers[0].periodMs, delays[0] + 30);
  for (int i = 1; i <= 8; ++i) {
    // Not yet due: nothing happens.
    const uint32_t before = gfx.retryCount;
    gfx.RenderFrame(nullptr, nullptr);
    EXPECT_EQ(gfx.retryCount, before);
    gfx.retryDueMs = 0;  // the timer has fired
    gfx.RenderFrame(nullptr, nullptr);
    EXPECT_EQ(gfx.retryCount, static_cast<uint32_t>(i));
    EXPECT_TRUE(gfx.retryPending);
    ASSERT_EQ(fakewin::S().timers.size(), static_cast<size_t>(i + 1));
    EXPECT_EQ(fakewin::S().timers.back().periodMs, delays[std::min(i, 7)] + 30) << i;
    EXPECT_NEAR(gfx.retryDueMs - perf::NowMs(), delays[std::min(i, 7)], 50.0);
  }
  gfx.retryDueMs = 0;
  gfx.RenderFrame(nullptr, nullptr);
  EXPECT_FALSE(gfx.retryPending);  // gave up
  EXPECT_EQ(fakewin::S().killed.back(), kInitRetryTimerId);
  EXPECT_EQ(fakewin::S().timers.size(), 9u);
  gfx.RenderFrame(nullptr, nullptr);
  EXPECT_EQ(fakewin::S().timers.size(), 9u);
  // A later successful creation ends everything; the generations did not move by retries.
  Faults() = DeviceFaults{};
  EXPECT_TRUE(gfx.Init(fakewin::Window()));
  EXPECT_EQ(gfx.deviceGeneration, 1u);
  EXPECT_EQ(gfx.retryCount, 0u);
}

TEST_F(GfxDeviceTest, RetrySucceedsAndCancels) {
  GfxDevice gfx;
  ASSERT_TRUE(gfx.Init(fakewin::Window()));
  Faults().failHardware = Faults().failWarp = true;
  EXPECT_FALSE(gfx.OnDeviceLost(kDeviceReset));
  Faults() = DeviceFaults{};
  gfx.retryDueMs = 0;
  gfx.RenderFrame(nullptr, nullptr);
  EXPECT_NE(gfx.context, nullptr);
  EXPECT_FALSE(gfx.retryPending);
  EXPECT_EQ(gfx.retryCount, 0u);
  EXPECT_EQ(gfx.deviceGeneration, 1u);
  EXPECT_EQ(fakewin::S().killed.back(), kInitRetryTimerId);
}

TEST_F(GfxDeviceTest, LossDuringDrawAndPresent) {
  GfxDevice gfx;
  ASSERT_TRUE(gfx.Init(fakewin::Window()));
  // The device reports itself removed: EndDraw fails and the device is re-created.
  gfx.d3dDevice->MarkRemoved(kDeviceRemoved);
  gfx.RenderFrame(nullptr, nullptr);
  EXPECT_EQ(gfx.deviceGeneration, 1u);
  EXPECT_EQ(gfx.d3dDevice->GetDeviceRemovedReason(), S_OK);
  // A loss code from Present.
  Faults().presentResult = kDeviceReset;
  Faults().presentCount = 1;
  gfx.RenderFrame(nullptr, nullptr);
  EXPECT_EQ(gfx.deviceGeneration, 2u);
  // Another failure of Present is ignored.
  Faults().presentResult = E_FAIL;
  Faults().presentCount = 1;
  gfx.RenderFrame(nullptr, nullptr);
  EXPECT_EQ(gfx.deviceGeneration, 2u);
  // A bitmap of the old device cannot be drawn by the new one: wrong domain ends the frame as loss.
  BitmapPtr stale;
  {
    std::shared_ptr<Device> other;
    ASSERT_EQ(Device::Create(DriverType::Hardware, other), S_OK);
    DeviceContext otherCtx(other);
    vrellcore::ImageData img = testpic::Solid(8, 8, 1, 2, 3);
    ASSERT_EQ(otherCtx.CreateBitmap({8, 8}, img.pixels.get(), 32, PixelFormat::Bgra8Premultiplied, {}, img.pixels,
                                    stale),
              S_OK);
  }
  struct Stale {
    static void Draw(void* u, DeviceContext* ctx) {
      ctx->DrawBitmap(*static_cast<BitmapPtr*>(u), {0, 0, 8, 8}, 1, Interpolation::Linear, nullptr);
    }
  };
  gfx.RenderFrame(&Stale::Draw, &stale);
  EXPECT_EQ(gfx.deviceGeneration, 3u);
  // While a re-creation runs a second one does nothing.
  gfx.busy = true;
  EXPECT_FALSE(gfx.OnDeviceLost(kDeviceRemoved));
  EXPECT_EQ(gfx.deviceGeneration, 3u);
  gfx.busy = false;
  EXPECT_TRUE(gfx.Reinit());
  EXPECT_EQ(gfx.deviceGeneration, 4u);
}

TEST_F(GfxDeviceTest, ResizeAndRebind) {
  GfxDevice gfx;
  ASSERT_TRUE(gfx.Init(fakewin::Window()));
  gfx.ResizeBuffers(0, 300);  // nothing
  EXPECT_EQ(gfx.swapChain->Width(), 800u);
  gfx.ResizeBuffers(1024, 300);
  EXPECT_EQ(gfx.swapChain->Width(), 1024u);
  gfx.RenderFrame(nullptr, nullptr);
  EXPECT_EQ(fakewin::S().lastPresentW, 1024);
  const uint32_t tg = gfx.targetGeneration;
  EXPECT_TRUE(gfx.RebindCompositionTarget());
  EXPECT_EQ(gfx.targetGeneration, tg + 1);
  EXPECT_EQ(ShownChainOf(fakewin::Window()), gfx.swapChain);
  // A target that cannot be made rebuilds the whole composition on the same device.
  Faults().failTargetCreate = 1;
  const auto device = gfx.d3dDevice;
  EXPECT_TRUE(gfx.RebindCompositionTarget());
  EXPECT_EQ(gfx.d3dDevice, device);
  EXPECT_EQ(gfx.targetGeneration, tg + 2);
  EXPECT_EQ(ShownChainOf(fakewin::Window()), gfx.swapChain);
  // A loss code from a resize re-creates the device.
  Faults().resizeResult = kDeviceRemoved;
  Faults().resizeCount = 1;
  gfx.ResizeBuffers(500, 500);
  EXPECT_EQ(gfx.deviceGeneration, 1u);
}

TEST_F(GfxDeviceTest, ZeroClientMakesOnePixelChain) {
  fakewin::S().width = 0;
  fakewin::S().height = 0;
  GfxDevice gfx;
  ASSERT_TRUE(gfx.Init(fakewin::Window()));
  EXPECT_EQ(gfx.swapChain->Width(), 1u);
  EXPECT_EQ(gfx.swapChain->Height(), 1u);
}

TEST_F(GfxDeviceTest, DisplayCapabilities) {
  GfxDevice gfx;
  ASSERT_TRUE(gfx.Init(fakewin::Window()));
  struct Case {
    float reported;
    float peak;
  };
  const Case cases[] = {{5, 80}, {12000, 10000}, {INFINITY, 0}, {600, 600}, {0, 0}};
  for (const Case& c : cases) {
    std::vector<OutputDesc> outs(2);
    outs[0].desktop = {-2000, 0, -10, 1000};  // not under the window
    outs[1].desktop = {0, 0, 1920, 1080};
    outs[1].colorSpace = ColorSpace::Hdr10Pq;
    outs[1].maxLuminance = c.reported;
    const uint32_t level = 2500;
    SetOutputsForTesting(&outs, &level);
    gfx.RefreshDisplayCaps(true);
    EXPECT_TRUE(gfx.displayHdr);
    EXPECT_EQ(gfx.maxNits, c.peak) << c.reported;
    EXPECT_EQ(gfx.sdrWhiteNits, 200);
  }
  SetOutputsForTesting(nullptr, nullptr);
  EXPECT_EQ(SdrWhiteLevelToNits(0), 80);
  EXPECT_EQ(SdrWhiteLevelToNits(20000), 1600);  // the caller clamps to 1000
  // Without a forced refresh the same monitor is not asked again.
  EXPECT_FALSE(gfx.RefreshDisplayCaps(false));
  gfx.capsOverride = 0;
  EXPECT_TRUE(gfx.RefreshDisplayCaps(true));
  EXPECT_FALSE(gfx.displayHdr);
  EXPECT_EQ(gfx.sdrWhiteNits, 80);
  // The real screens of this session report SDR.
  gfx.capsOverride = -1;
  gfx.RefreshDisplayCaps(true);
  EXPECT_FALSE(gfx.displayHdr);
  EXPECT_EQ(gfx.sdrWhiteNits, 80);
}

TEST_F(GfxDeviceTest, OutputColourOnLinearOutput) {
  GfxDevice gfx;
  ASSERT_TRUE(gfx.Init(fakewin::Window()));
  const ColorF grey{0.5f, 0.5f, 0.5f, 0.7f};
  EXPECT_EQ(gfx.OutputColor(grey).r, 0.5f);  // SDR: unchanged
  gfx.capsOverride = 0;
  gfx.RefreshDisplayCaps(true);
  ASSERT_TRUE(gfx.SetHdrOutput(true));
  gfx.linearFrame = true;
  EXPECT_NEAR(gfx.OutputColor(grey).r, 0.214f, 1e-3);
  gfx.capsOverride = 1;
  gfx.RefreshDisplayCaps(true);
  EXPECT_NEAR(gfx.OutputColor(grey).g, 0.642f, 1e-3);
  EXPECT_EQ(gfx.OutputColor(grey).a, 0.7f);
  SolidColorBrush* b = gfx.SolidBrush(grey);
  ASSERT_NE(b, nullptr);
  EXPECT_NEAR(b->GetColor().b, 0.642f, 1e-3);
  EXPECT_EQ(gfx.SolidBrush({1, 1, 1, 1}), b);  // one shared brush
}

TEST_F(GfxDeviceTest, SceneResourcesFailureRevertsToSdr) {
  GfxDevice gfx;
  ASSERT_TRUE(gfx.Init(fakewin::Window()));
  ASSERT_TRUE(gfx.SetHdrOutput(true));
  Faults().failEffectMask = 1u << static_cast<unsigned>(EffectKind::TableTransfer);
  gfx.capturePath = TempPng("revert.png");
  gfx.RenderFrame(nullptr, nullptr);
  EXPECT_TRUE(gfx.fp16Reverted);
  EXPECT_EQ(gfx.hdrOutput, 0);
  const testpic::Frame f = testpic::Read(TempPng("revert.png"));
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(f.At(1, 1)[1], 32);
  EXPECT_FALSE(gfx.SetHdrOutput(true));  // sticky until the device is released
  Faults() = DeviceFaults{};
  EXPECT_TRUE(gfx.Reinit());
  EXPECT_TRUE(gfx.SetHdrOutput(true));
}

}  // namespace

namespace {

// A half-float picture on the linear output is only scaled by the SDR white level.
TEST_F(GfxDeviceTest, LinearPathScalesHalfFloatPictures) {
  fakewin::S().width = 64;
  fakewin::S().height = 64;
  GfxDevice gfx;
  ASSERT_TRUE(gfx.Init(fakewin::Window()));
  gfx.capsOverride = 1;
  gfx.RefreshDisplayCaps(true);
  ASSERT_TRUE(gfx.SetHdrOutput(true));
  gfx.linearFrame = true;
  gfx.RenderFrame(nullptr, nullptr);  // the switch completes
  vrellcore::ImageData img = testpic::Solid(64, 64, 0, 0, 0);
  img.hdrWidth = img.hdrHeight = 64;
  img.hdr = vrellcore::AllocatePixels(64 * 64 * 8);
  uint16_t* h = reinterpret_cast<uint16_t*>(img.hdr.get());
  for (int i = 0; i < 64 * 64; ++i) h[i * 4] = 0x4000, h[i * 4 + 1] = 0x3800, h[i * 4 + 2] = 0, h[i * 4 + 3] = 0x3C00;
  struct Scene {
    GfxDevice* gfx;
    Renderer renderer;
    Viewport vp;
    BitmapPtr bmp;
    static void Draw(void* u, DeviceContext* ctx) {
      auto* s = static_cast<Scene*>(u);
      s->renderer.linear = true;
      s->renderer.outputScale = s->gfx->SdrScale();
      s->renderer.DrawShownImage(ctx, s->bmp, {64, 64}, s->vp, 3, 0, s->gfx->deviceGeneration, {}, true, nullptr, 1,
                                 nullptr, nullptr);
    }
  } scene{&gfx, {}, {}, UploadHdrPlane(gfx.context.get(), img)};
  ASSERT_NE(scene.bmp, nullptr);
  // A failed present leaves the frame just drawn in the back buffer.
  Faults().presentResult = E_FAIL;
  Faults().presentCount = 1;
  gfx.RenderFrame(&Scene::Draw, &scene);
  const uint8_t* data = nullptr;
  uint32_t pitch = 0;
  ASSERT_TRUE(gfx.swapChain->MapBackBuffer(data, pitch));
  uint16_t px[4];
  std::memcpy(px, data + pitch * 32 + 32 * 8, 8);
  EXPECT_EQ(px[0], 0x4600);  // 2.0 x 3 = 6.0
  EXPECT_EQ(px[1], 0x3E00);  // 0.5 x 3 = 1.5
  EXPECT_EQ(px[3], 0x3C00);
}

}  // namespace

namespace {

TEST_F(GfxDeviceTest, OutputSwitchRollsBackAndShowsTheLastPresentedChain) {
  GfxDevice gfx;
  ASSERT_TRUE(gfx.Init(fakewin::Window()));
  gfx.RenderFrame(nullptr, nullptr);
  const auto first = gfx.swapChain;
  // The new chain's back buffer cannot be wrapped: everything goes back as it was.
  gfx.forcedWrapFailures = 1;
  EXPECT_FALSE(gfx.SetHdrOutput(true));
  EXPECT_EQ(gfx.hdrOutput, 0);
  EXPECT_EQ(gfx.swapChain, first);
  EXPECT_NE(gfx.targetBitmap, nullptr);
  EXPECT_FALSE(gfx.swapPending);
  // On and straight off again before any frame: the window keeps the first chain.
  ASSERT_TRUE(gfx.SetHdrOutput(true));
  const std::weak_ptr<SwapChain> halfChain = gfx.swapChain;
  ASSERT_TRUE(gfx.SetHdrOutput(false));
  EXPECT_TRUE(gfx.swapPending);
  EXPECT_EQ(ShownChainOf(fakewin::Window()), first);
  EXPECT_EQ(gfx.oldSwapChain, halfChain.lock());  // the visual still holds the first chain
  gfx.RenderFrame(nullptr, nullptr);
  EXPECT_FALSE(gfx.swapPending);
  EXPECT_TRUE(halfChain.expired());
  EXPECT_EQ(ShownChainOf(fakewin::Window()), gfx.swapChain);
  EXPECT_EQ(gfx.oldSwapChain, nullptr);
  EXPECT_EQ(gfx.swapChain->Format(), PixelFormat::Bgra8Premultiplied);
  // A commit that fails leaves the switch pending for the next present.
  ASSERT_TRUE(gfx.SetHdrOutput(true));
  Faults().failCommit = 1;
  gfx.RenderFrame(nullptr, nullptr);
  EXPECT_TRUE(gfx.swapPending);
  gfx.RenderFrame(nullptr, nullptr);
  EXPECT_FALSE(gfx.swapPending);
  EXPECT_EQ(ShownChainOf(fakewin::Window())->Format(), PixelFormat::RgbaHalfPremultiplied);
}

}  // namespace

TEST_F(GfxDeviceTest, NestedLayersCompositeWithTheirOpacity) {
  fakewin::S().width = 64;
  fakewin::S().height = 32;
  GfxDevice gfx;
  ASSERT_TRUE(gfx.Init(fakewin::Window()));
  gfx.canvasColor = 0x000000;
  gfx.capturePath = TempPng("layers.png");
  struct Scene {
    static void Draw(void* user, DeviceContext* dc) {
      auto* g = static_cast<GfxDevice*>(user);
      // Two layers at once: the second push moves the first entry inside the layer stack.
      dc->PushLayer({0, 0, 32, 32}, 0.5f);
      dc->FillRectangle({0, 0, 32, 32}, *g->SolidBrush({1, 1, 1, 1}));
      dc->PushLayer({0, 0, 16, 16}, 1.0f);
      dc->FillRectangle({0, 0, 16, 16}, *g->SolidBrush({1, 0, 0, 1}));
      dc->PopLayer();
      dc->PopLayer();
    }
  };
  gfx.RenderFrame(&Scene::Draw, &gfx);
  const testpic::Frame f = testpic::Read(TempPng("layers.png"));
  ASSERT_TRUE(f.ok);
  EXPECT_NEAR(f.At(24, 24)[0], 128, 2);  // white at half opacity over black
  EXPECT_NEAR(f.At(8, 8)[2], 128, 2);    // the inner red layer (BGRA), then the outer half
  EXPECT_NEAR(f.At(8, 8)[1], 0, 2);
  EXPECT_EQ(f.At(48, 8)[2], 0);          // outside both layers
}

// A fill whose edges fall inside pixels: the pixels an edge crosses take the colour by the
// share of them it covers (antialiased), or each edge rounds to a pixel boundary (aliased),
// as the painter itself draws them.
TEST_F(GfxDeviceTest, FractionalRectangleEdgesBlendByCoverage) {
  fakewin::S().width = 64;
  fakewin::S().height = 32;
  for (const bool aliased : {false, true}) {
    GfxDevice gfx;
    ASSERT_TRUE(gfx.Init(fakewin::Window()));
    gfx.canvasColor = 0x000000;
    gfx.capturePath = TempPng(aliased ? "fraction-aliased.png" : "fraction.png");
    struct Scene {
      GfxDevice* gfx;
      bool aliased;
      static void Draw(void* user, DeviceContext* dc) {
        auto* s = static_cast<Scene*>(user);
        dc->SetAntialiasMode(s->aliased ? AntialiasMode::Aliased : AntialiasMode::PerPrimitive);
        dc->FillRectangle({10.25f, 5.5f, 20.75f, 9.0f}, *s->gfx->SolidBrush({1, 1, 1, 0.5f}));
        dc->FillRectangle({30.2f, 3.1f, 30.6f, 3.5f}, *s->gfx->SolidBrush({1, 1, 1, 1}));
        if (!s->aliased) {
          // Outlines: one on pixel centres fills whole pixels, one off them shares its edge pixels.
          dc->DrawRectangle({40.5f, 10.5f, 50.5f, 20.5f}, *s->gfx->SolidBrush({1, 1, 1, 1}), 1);
          dc->DrawRectangle({20.25f, 20, 30, 28}, *s->gfx->SolidBrush({1, 1, 1, 1}), 1);
        }
      }
    } scene{&gfx, aliased};
    gfx.RenderFrame(&Scene::Draw, &scene);
    const testpic::Frame f = testpic::Read(TempPng(aliased ? "fraction-aliased.png" : "fraction.png"));
    ASSERT_TRUE(f.ok);
    struct Case {
      unsigned x, y;
      double smooth, hard;  // the share of white each mode leaves
    } cases[] = {
        {15, 7, 0.5, 0.5},    {10, 7, 0.375, 0.5}, {20, 7, 0.375, 0.5}, {15, 5, 0.25, 0},
        {10, 5, 0.1875, 0},   {20, 8, 0.375, 0.5}, {9, 7, 0, 0},        {21, 7, 0, 0},
        {15, 9, 0, 0},        {15, 4, 0, 0},       {30, 3, 0.16, 1},
    };
    const Case outlines[] = {
        {40, 15, 1, 0}, {50, 15, 1, 0}, {45, 10, 1, 0}, {45, 20, 1, 0},  {40, 10, 1, 0},  {45, 15, 0, 0},
        {39, 15, 0, 0}, {19, 24, 0.25, 0}, {20, 24, 0.75, 0}, {21, 24, 0, 0}, {29, 24, 0.5, 0}, {30, 24, 0.5, 0},
        {25, 19, 0.5, 0}, {25, 20, 0.5, 0}, {25, 21, 0, 0},
    };
    if (!aliased) {
      for (const Case& c : outlines)
        EXPECT_NEAR(f.At(c.x, c.y)[1], 255 * c.smooth, 3) << "outline " << c.x << "," << c.y;
    }
    for (const Case& c : cases) {
      const double want = 255 * (aliased ? c.hard : c.smooth);
      EXPECT_NEAR(f.At(c.x, c.y)[1], want, 3) << (aliased ? "aliased " : "smooth ") << c.x << "," << c.y;
    }
  }
}
