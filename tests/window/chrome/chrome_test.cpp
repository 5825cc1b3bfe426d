// The chrome's painting services through the real main window and its device: the icon
// cache (keys, remembered failures, device generations), the title bar's substitute glyphs
// when icons cannot be decoded, the scrub-preview cache and its single request per index,
// and the metadata panel's text utilities.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/decode/decode_context.h"
#include "core/decode/source.h"
#include "platform/folders/folders.h"
#include "platform/gfx/png_writer.h"
#include "platform/text/text.h"
#include "platform/window/menu.h"
#include "tests/engine/engine_fixtures.h"
#include "tests/support/message_pump.h"
#include "tests/support/png_read.h"
#include "tests/support/test_env.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/app/app_context.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/render/icon_cache.h"
#include "viewer/render/icon_rasters.h"
#include "viewer/views/adjust_panel.h"
#include "viewer/views/control_bar_tips.h"
#include "viewer/views/menu_state.h"
#include "viewer/views/popup_menu.h"
#include "viewer/views/scrub_thumb_cache.h"
#include "viewer/window/title_bar.h"

using app::AppContext;
using metadata::ExifPanel;
using render::AdjustValues;
using render::GfxDevice;
using render::IconCache;
using render::IconRaster;
using render::IconRasterFileHasStamp;
using render::IconRasterMap;
using render::ParseIconRasters;
using views::AdjustPanel;
using views::ControlBar;
using views::PaintScrubPreview;
using views::ScrubThumbCache;
using window::TitleBar;
using window::TitleBarRect;

// The metadata panel's header as a press sees it: the button under the pointer.
namespace {
int g_exifButton = -1;
}
int ExifPanel::HitTest(AppContext&, int, int, int) { return g_exifButton; }

namespace {

using enginetest::Wide;

class Chrome : public testwin::ViewerWindowTest {};

TEST_F(Chrome, IconCacheKeysByRoundedSizeAndRemembersAMissingFile) {
  const std::string dir = testenv::MakeTempDir("icons");
  std::vector<std::uint8_t> px(4 * 4 * 4, 0xFF);
  ASSERT_TRUE(plat::gfx::WritePngBgra(Wide(dir + "/dot.png"), px.data(), 4, 4, 16));
  IconCache cache;
  cache.SetFolder(Wide(dir));
  auto* dc = ctx->gfx.context.get();
  const std::uint32_t g = ctx->gfx.deviceGeneration;
  EXPECT_EQ(IconCache::KeyOf(L"settings.svg", 20.4f), L"settings.svg#20");
  ASSERT_NE(cache.Get(dc, g, L"dot.png", 19.6f), nullptr);
  ASSERT_NE(cache.Get(dc, g, L"dot.png", 20.4f), nullptr);
  EXPECT_EQ(cache.Size(), 1u);
  enginetest::LogCapture log;
  EXPECT_EQ(cache.Get(dc, g, L"gone.svg", 20), nullptr);
  EXPECT_EQ(cache.Get(dc, g, L"gone.svg", 20), nullptr);
  EXPECT_EQ(cache.Get(dc, g + 1, L"gone.svg", 20), nullptr);
  EXPECT_EQ(log.Count("icon load failed: gone.svg"), 1u);
  // A new device generation drops the bitmaps but keeps the remembered decode failure.
  int failures = -1;
  EXPECT_EQ(cache.DropStale(g + 1, &failures), 1);
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(cache.Size(), 1u);
  EXPECT_NE(cache.Find(L"gone.svg#20"), nullptr);
  // No folder, no size, no context: none.
  EXPECT_EQ(cache.Get(nullptr, g, L"dot.png", 20), nullptr);
  EXPECT_EQ(cache.Get(dc, g, L"dot.png", 0), nullptr);
  EXPECT_EQ(cache.Get(dc, g, L"", 20), nullptr);
}

TEST_F(Chrome, TheProgramsOwnIconsAreFoundBesideIt) {
  const char* bin = std::getenv("PELLAVO_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  IconCache cache;
  cache.SetFolder(Wide(std::string(bin) + "/icons"));
  auto* dc = ctx->gfx.context.get();
  const std::uint32_t g = ctx->gfx.deviceGeneration;
  const plat::gfx::BitmapPtr logo = cache.Get(dc, g, L"pellavo.png", 28);
  ASSERT_NE(logo, nullptr);
  EXPECT_GE(logo->Width(), 28u);  // drawn into its box; a decoder may give a larger picture
  // Every SVG the title bar names is there and decodes through the SVG decoder.
  for (const wchar_t* name : {L"window.svg", L"panel_left.svg", L"chevron_down.svg", L"eye.svg", L"slideshow.svg",
                              L"bookmark.svg", L"settings.svg", L"fullscreen.svg", L"fullscreen_exit.svg", L"pin_on.svg",
                              L"pin_off.svg", L"info.svg", L"location.svg"}) {
    EXPECT_TRUE(std::ifstream(std::string(bin) + "/icons/" + plat::WideToUtf8(name)).good()) << plat::WideToUtf8(name);
    const plat::gfx::BitmapPtr b = cache.Get(dc, g, name, 20);
    const IconCache::Entry* e = cache.Find(IconCache::KeyOf(name, 20));
    ASSERT_NE(e, nullptr);
    EXPECT_NE(b, nullptr) << plat::WideToUtf8(name);
    EXPECT_FALSE(e->loadFailed);
  }
}

// The pixels the icon cache has always drawn: the decoder's own, in sRGB, covering the box.
std::vector<std::uint8_t> DecodedIcon(const std::string& path, std::uint32_t px, std::uint32_t& w, std::uint32_t& h) {
  vrellcore::ImageData image;
  vrellcore::DecodeThreadContext& dc = vrellcore::ThreadDecodeContext();
  dc.colorMode = vrellcore::SrgbArtifact;
  const bool ok = vrellcore::LoadImageFromPath(Wide(path), px, px, vrellcore::ScaleMode::Cover, image, nullptr, nullptr,
                                               -1, nullptr);
  dc.colorMode = vrellcore::ToTarget;
  std::vector<std::uint8_t> packed;
  w = h = 0;
  if (!ok || !image.IsValid()) return packed;
  w = image.width, h = image.height;
  for (std::uint32_t y = 0; y < h; ++y)
    packed.insert(packed.end(), image.pixels.get() + std::size_t(y) * image.stride,
                  image.pixels.get() + std::size_t(y) * image.stride + std::size_t(w) * 4);
  return packed;
}

// Icons decoded ahead on the cache's own thread are the decoder's very pixels when drawn; one
// that cannot be decoded is none, as on the UI thread, and one that changed after its decode
// ahead decodes again.
TEST_F(Chrome, IconsDecodedAheadAreTheDecodersPixels) {
  const std::string dir = testenv::MakeTempDir("icon-ahead");
  const char* bin = std::getenv("PELLAVO_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  {
    std::ifstream in(std::string(bin) + "/icons/eye.svg", std::ios::binary);
    std::ofstream out(dir + "/eye.svg", std::ios::binary);
    out << in.rdbuf();
  }
  std::vector<std::uint8_t> px(4 * 4 * 4, 0xFF);
  ASSERT_TRUE(plat::gfx::WritePngBgra(Wide(dir + "/dot.png"), px.data(), 4, 4, 16));
  const std::wstring file = Wide(dir + "/cache/icon-rasters.bin");
  auto* dc = ctx->gfx.context.get();
  const std::uint32_t g = ctx->gfx.deviceGeneration;
  {
    IconCache cache;
    cache.SetFolder(Wide(dir));
    cache.SetRasterFile(file, 7);
    enginetest::LogCapture log;
    cache.DecodeAhead({{L"eye.svg", 20}, {L"dot.png", 20}, {L"missing.svg", 20}, {L"dot.png", 20}});
    EXPECT_TRUE(log.Has("icons decode ahead n=3")) << log.Text();
    EXPECT_TRUE(cache.Get(dc, g, L"eye.svg", 20));
    EXPECT_FALSE(cache.Get(dc, g, L"missing.svg", 20));
    EXPECT_TRUE(cache.Get(dc, g, L"eye.svg", 12));  // not asked ahead: decoded as it is drawn
    // The icon changes after its decode ahead: drawn from its new bytes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    px[0] = 0x10;
    ASSERT_TRUE(plat::gfx::WritePngBgra(Wide(dir + "/dot.png"), px.data(), 4, 4, 16));
    EXPECT_TRUE(cache.Get(dc, g, L"dot.png", 20));
    EXPECT_TRUE(cache.SaveRasters());
  }
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(vrellcore::ReadWholeFile(file, bytes, nullptr, nullptr));
  IconRasterMap kept;
  ASSERT_TRUE(ParseIconRasters(bytes, 7, kept));
  for (const char* name : {"eye.svg", "dot.png"}) {
    std::uint32_t w = 0, h = 0;
    const std::vector<std::uint8_t> fresh = DecodedIcon(dir + "/" + name, 20, w, h);
    const IconRaster& r = kept[std::string(name) + "#20"];
    EXPECT_EQ(r.width, w) << name;
    EXPECT_EQ(r.height, h) << name;
    EXPECT_TRUE(r.pixels == fresh) << name;
  }
}

TEST_F(Chrome, IconRastersKeepTheDecodedPixelsAndAChangedIconOrProgramDecodesAgain) {
  const std::string dir = testenv::MakeTempDir("icon-rasters");
  const char* bin = std::getenv("PELLAVO_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  {
    std::ifstream in(std::string(bin) + "/icons/eye.svg", std::ios::binary);
    std::ofstream out(dir + "/eye.svg", std::ios::binary);
    out << in.rdbuf();
  }
  std::vector<std::uint8_t> px(4 * 4 * 4, 0xFF);
  ASSERT_TRUE(plat::gfx::WritePngBgra(Wide(dir + "/dot.png"), px.data(), 4, 4, 16));
  const std::wstring file = Wide(dir + "/cache/icon-rasters.bin");
  auto* dc = ctx->gfx.context.get();
  const std::uint32_t g = ctx->gfx.deviceGeneration;
  auto run = [&](std::uint64_t stamp, std::size_t* decodes) {
    IconCache cache;
    cache.SetFolder(Wide(dir));
    cache.SetRasterFile(file, stamp);
    enginetest::LogCapture log;
    const bool drawn = cache.Get(dc, g, L"eye.svg", 20) && cache.Get(dc, g, L"dot.png", 20);
    EXPECT_TRUE(cache.SaveRasters());
    *decodes = log.Count("[decode]");
    EXPECT_EQ(log.Count("[read]"), 2u);  // each file is read, kept or not
    return drawn;
  };
  std::size_t decodes = 0;
  EXPECT_FALSE(IconRasterFileHasStamp(file, 7));  // none kept yet
  ASSERT_TRUE(run(7, &decodes));
  EXPECT_GE(decodes, 2u);
  // The start's look at the file's head (whether the SVG helper can wait) tells this build's
  // rasters from another's.
  EXPECT_TRUE(IconRasterFileHasStamp(file, 7));
  EXPECT_FALSE(IconRasterFileHasStamp(file, 8));
  ASSERT_EQ(mkfifo((dir + "/fifo.bin").c_str(), 0600), 0);
  EXPECT_FALSE(IconRasterFileHasStamp(Wide(dir + "/fifo.bin"), 7));  // not opened for reading, so no wait
  // The next run draws both from the kept rasters, which are the decoder's very pixels.
  ASSERT_TRUE(run(7, &decodes));
  EXPECT_EQ(decodes, 0u);
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(vrellcore::ReadWholeFile(file, bytes, nullptr, nullptr));
  IconRasterMap kept;
  ASSERT_TRUE(ParseIconRasters(bytes, 7, kept));
  ASSERT_EQ(kept.size(), 2u);
  for (const char* name : {"eye.svg", "dot.png"}) {
    std::uint32_t w = 0, h = 0;
    const std::vector<std::uint8_t> fresh = DecodedIcon(dir + "/" + name, 20, w, h);
    const IconRaster& r = kept[std::string(name) + "#20"];
    EXPECT_EQ(r.width, w) << name;
    EXPECT_EQ(r.height, h) << name;
    EXPECT_TRUE(r.pixels == fresh) << name;
  }
  // An edited icon decodes again; the other stays kept.
  px[0] = 0x10;
  ASSERT_TRUE(plat::gfx::WritePngBgra(Wide(dir + "/dot.png"), px.data(), 4, 4, 16));
  ASSERT_TRUE(run(7, &decodes));
  EXPECT_EQ(decodes, 1u);
  // Another build's rasters, or a damaged file, are set aside whole.
  ASSERT_TRUE(run(8, &decodes));
  EXPECT_GE(decodes, 2u);
  EXPECT_TRUE(IconRasterFileHasStamp(file, 8));
  EXPECT_FALSE(IconRasterFileHasStamp(file, 7));
  ASSERT_TRUE(vrellcore::ReadWholeFile(file, bytes, nullptr, nullptr));
  EXPECT_TRUE(ParseIconRasters(bytes, 8, kept));
  EXPECT_FALSE(ParseIconRasters(bytes, 7, kept));
  EXPECT_TRUE(kept.empty());
  for (const std::size_t cut : {std::size_t(0), std::size_t(9), bytes.size() / 2, bytes.size() - 1}) {
    std::vector<std::uint8_t> shorter(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_FALSE(ParseIconRasters(shorter, 8, kept)) << cut;
  }
  std::vector<std::uint8_t> flipped = bytes;
  flipped[flipped.size() / 2] ^= 0x40;
  EXPECT_FALSE(ParseIconRasters(flipped, 8, kept));
  {
    std::ofstream out(dir + "/cache/icon-rasters.bin", std::ios::binary);
    out.write(reinterpret_cast<const char*>(flipped.data()), static_cast<std::streamsize>(flipped.size()));
  }
  ASSERT_TRUE(run(8, &decodes));
  EXPECT_GE(decodes, 2u);
}

// Lit (not canvas-coloured) pixels of the frame inside a box.
testenv::PngImage CaptureFrame(HWND hwnd) {
  const std::string frame = plat::WideToUtf8(plat::AppDataDir()) + "/frame.png";
  std::remove(frame.c_str());
  SendMessageW(hwnd, window::kMsgCaptureFrame, 0, 0);
  testwin::Pump([&] { return !testenv::ReadPng(frame).IsNull(); });
  return testenv::ReadPng(frame);
}

int LitPixels(const testenv::PngImage& image, float l, float t, float r, float b) {
  int lit = 0;
  for (int y = static_cast<int>(t); y < static_cast<int>(b); ++y)
    for (int x = static_cast<int>(l); x < static_cast<int>(r); ++x) {
      const std::uint32_t p = image.Pixel(x, y);
      if (((p >> 8) & 0xFF) > 150 && ((p >> 16) & 0xFF) > 150) ++lit;  // white glyphs and the yellow pin
    }
  return lit;
}

TEST_F(Chrome, IconsThatCannotBeDecodedAreReplacedByDrawnGlyphs) {
  // An icons folder whose SVGs cannot be decoded: every button still shows a glyph.
  const std::string dir = testenv::MakeTempDir("bad-icons");
  for (const char* name : {"eye.svg", "slideshow.svg", "bookmark.svg", "settings.svg", "fullscreen.svg", "pin_on.svg",
                           "window.svg", "chevron_down.svg"})
    enginetest::WriteFile(dir, name, std::vector<std::uint8_t>{'<', 's', 'v', 'g'});
  ctx->iconCache.SetFolder(Wide(dir));
  RECT rc{};
  GetClientRect(hwnd, &rc);
  const float cr = static_cast<float>(rc.right);
  const testenv::PngImage image = CaptureFrame(hwnd);
  ASSERT_FALSE(image.IsNull());
  for (int button : {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}) {
    const TitleBarRect r = TitleBar::ButtonRectFor(ctx->titleBar, cr, ctx->dpi, button);
    EXPECT_GT(LitPixels(image, r.left, r.top, r.right, r.bottom), 4) << "button " << button;
  }
  // The decode failures were remembered, once each.
  EXPECT_NE(ctx->iconCache.Find(IconCache::KeyOf(L"eye.svg", 20.0f * ctx->dpi / 96)), nullptr);
}

TEST_F(Chrome, ScrubCacheHoldsTwelvePerGenerationAndAsksTheEngineOncePerIndex) {
  // A list of 40 small pictures, then two entries that cannot be read.
  const std::string dir = testenv::MakeTempDir("scrub");
  std::vector<std::string> paths;
  for (int i = 0; i < 40; ++i)
    paths.push_back(enginetest::WriteFile(dir, "p" + std::to_string(100 + i) + ".jpg", enginetest::MakeJpeg(16, 12)));
  paths.push_back(dir + "/gone-a.jpg");
  paths.push_back(dir + "/gone-b.jpg");
  enginetest::FillList(ctx->fileList, paths);
  StartEngine();
  engine::Engine* engine = ctx->engine.get();
  vrellcore::ImageData probe;
  const auto waitUntil = [](const std::function<bool()>& done) { return testwin::Pump(done); };
  for (int i = 0; i < 13; ++i) engine->RequestThumb(i, 0);
  ASSERT_TRUE(waitUntil([&] {
    for (int i = 0; i < 13; ++i)
      if (!engine->TryGetThumb(static_cast<std::uint32_t>(i), probe)) return false;
    return true;
  }));

  ScrubThumbCache cache;
  GfxDevice& dev = ctx->gfx;
  std::vector<plat::gfx::BitmapPtr> first;
  for (int i = 0; i < 12; ++i) {
    first.push_back(cache.Get(dev, engine, i));
    ASSERT_NE(first.back(), nullptr);
  }
  // A hit hands back the uploaded bitmap and makes 0 the most recently used.
  EXPECT_EQ(cache.Get(dev, engine, 0), first[0]);
  ASSERT_NE(cache.Get(dev, engine, 12), nullptr);
  EXPECT_EQ(cache.entries.size(), 12u);
  bool has1 = false, has0 = false;
  for (const auto& e : cache.entries) has1 = has1 || e.index == 1, has0 = has0 || e.index == 0;
  EXPECT_FALSE(has1);  // the least recently used went
  EXPECT_TRUE(has0);
  EXPECT_NE(cache.Get(dev, engine, 1), first[1]);  // made again
  // Another device generation: the old bitmap is not reused.
  const auto before = cache.Get(dev, engine, 0);
  dev.deviceGeneration += 1;
  const auto after = cache.Get(dev, engine, 0);
  dev.deviceGeneration -= 1;
  ASSERT_NE(after, nullptr);
  EXPECT_NE(before, after);

  // The preview asks for a thumbnail the engine does not hold, and it arrives.
  enginetest::LogCapture log;
  ScrubThumbCache preview;
  ControlBar bar;
  bar.sliderDrag = true;
  bar.sliderPointerX = 100;
  bar.scrubTarget = 30;
  PaintScrubPreview(preview, dev, bar, ctx->dpi, 50, engine, 1.0f);
  EXPECT_EQ(preview.lastRequested, 30);
  ASSERT_TRUE(waitUntil([&] { return engine->TryGetThumb(30, probe); }));
  // An entry that fails is asked for once, however many frames paint it: a second request
  // would lift the failure mark and decode it again.
  bar.scrubTarget = 40;
  PaintScrubPreview(preview, dev, bar, ctx->dpi, 50, engine, 1.0f);
  ASSERT_TRUE(waitUntil([&] { return engine->IsThumbFailed(40); }));
  for (int frame = 0; frame < 3; ++frame) PaintScrubPreview(preview, dev, bar, ctx->dpi, 50, engine, 1.0f);
  EXPECT_TRUE(engine->IsThumbFailed(40));
  // Without a drag: no request.
  bar.sliderDrag = false;
  bar.scrubTarget = 41;
  PaintScrubPreview(preview, dev, bar, ctx->dpi, 50, engine, 1.0f);
  engine->Shutdown();
  EXPECT_EQ(log.Count("decode fail idx=40"), 1u);
  EXPECT_EQ(log.Count("idx=41"), 0u);
}

TEST_F(Chrome, TheWheelOnAnAdjustRowAddsTwoPerWholeNotch) {
  ctx->dispatch.adjustPanel.open = true;
  const plat::gfx::RectF r = AdjustPanel::Rect(*ctx);
  const float k = ctx->dpi / 96.0f;
  // The middle of a slider row's track, and the title row away from the close button.
  auto rowPoint = [&](int row) {
    return POINT{static_cast<LONG>((r.left + r.right) / 2), static_cast<LONG>(r.top + (36 + 44 * row + 31) * k)};
  };
  POINT at{};
  auto wheel = [&](int delta) {
    POINT screen = at;
    ClientToScreen(hwnd, &screen);
    SendMessageW(hwnd, WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<WORD>(static_cast<short>(delta))) << 16,
                 MAKELPARAM(screen.x, screen.y));
  };
  at = rowPoint(0);  // brightness
  ASSERT_EQ(AdjustPanel::HitTest(*ctx, at.x, at.y), 10);
  // Small touchpad deltas add up to a notch instead of each counting as none.
  for (int i = 0; i < 4; ++i) wheel(30);
  EXPECT_EQ(ctx->adjustValues.brightness, 2);
  wheel(240);
  EXPECT_EQ(ctx->adjustValues.brightness, 6);
  at = rowPoint(1);  // contrast, clamped at its range
  ASSERT_EQ(AdjustPanel::HitTest(*ctx, at.x, at.y), 11);
  for (int i = 0; i < 60; ++i) wheel(-120);
  EXPECT_EQ(ctx->adjustValues.contrast, -100);
  // Elsewhere on the panel the wheel is taken without a change.
  at = POINT{static_cast<LONG>(r.left + 20 * k), static_cast<LONG>(r.top + 18 * k)};
  ASSERT_EQ(AdjustPanel::HitTest(*ctx, at.x, at.y), 2);
  wheel(-120);
  EXPECT_EQ(ctx->nav.currentIndex, -1);
  EXPECT_EQ(ctx->adjustValues.brightness, 6);
  ctx->adjustValues = AdjustValues{};
  ctx->dispatch.adjustPanel.open = false;
}

TEST_F(Chrome, APressOnTheMetadataHeaderSwitchesItsView) {
  const bool before = ctx->settings.values.ExifPanelFull;
  enginetest::LogCapture log;
  g_exifButton = 2;
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 300));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(100, 300));
  g_exifButton = -1;
  EXPECT_NE(ctx->settings.values.ExifPanelFull, before);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_TRUE(log.Has("btn-click btn=2 x=100 y=300 dpi=" + std::to_string(ctx->dpi)));
  EXPECT_TRUE(log.Has(before ? "view=simple" : "view=full"));
  ctx->settings.values.ExifPanelFull = before;
}

TEST_F(Chrome, TheContextMenuOpensAtTheClientCentreFromTheKeyboardAndAtTheIconFromIt) {
  POINT at{};
  int shown = 0;
  bool interpolation4 = false, closeGrayed = false, recentListed = true;
  plat::SetMenuShownHook([&](HMENU menu, POINT p) {
    at = p;
    ++shown;
    // The real context menu shows the captured state.
    interpolation4 = (GetMenuState(menu, cmdid::kInterpHqCubicSharp, MF_BYCOMMAND) & MF_CHECKED) != 0;
    closeGrayed = (GetMenuState(menu, cmdid::kCloseImage, MF_BYCOMMAND) & MF_GRAYED) != 0;
    recentListed = GetMenuState(menu, 39001, MF_BYCOMMAND) != 0xFFFFFFFFu;
    plat::ChooseTrackedMenuItem(0);
  });
  ctx->settings.values.InterpolationMode = 9;  // clamped in the state
  ctx->settings.values.RecentFilesEnabled = false;
  // The menu key.
  SendMessageW(hwnd, WM_KEYUP, VK_APPS, 0);
  ASSERT_EQ(shown, 1);
  RECT rc{};
  GetClientRect(hwnd, &rc);
  POINT centre{rc.right / 2, rc.bottom / 2};
  ClientToScreen(hwnd, &centre);
  EXPECT_EQ(at.x, centre.x);
  EXPECT_EQ(at.y, centre.y);
  EXPECT_TRUE(interpolation4) << "interpolation 9 is clamped to 4";
  EXPECT_TRUE(closeGrayed) << "no list and no image";
  EXPECT_FALSE(recentListed) << "the recent list is disabled";
  // A press on the title bar's program icon: at the pointer.
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 15));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(20, 15));
  ASSERT_EQ(shown, 2);
  POINT icon{20, 15};
  ClientToScreen(hwnd, &icon);
  EXPECT_EQ(at.x, icon.x);
  EXPECT_EQ(at.y, icon.y);
  plat::SetMenuShownHook(nullptr);
}

TEST(ExifPanelText, PreviewCutsAtAWordOrTheThirdLine) {
  std::wstring prompt(300, L'a');
  prompt[120] = L' ';
  EXPECT_EQ(ExifPanel::PreviewText(prompt), prompt.substr(0, 120) + L" \u2026");
  EXPECT_EQ(ExifPanel::PreviewText(L"one\ntwo\nthree\nfour"), L"one\ntwo\nthree \u2026");
  EXPECT_EQ(ExifPanel::PreviewText(L"short, "), L"short");
  std::wstring noSpace(200, L'b');
  EXPECT_EQ(ExifPanel::PreviewText(noSpace), noSpace.substr(0, 140) + L" \u2026");
  std::vector<ExifPanel::Row> rows;
  const std::wstring empty, value = L"v";
  ExifPanel::AppendSection(rows, L"T", {{L"a", &empty}});
  EXPECT_TRUE(rows.empty());
  ExifPanel::AppendSection(rows, L"T", {{L"a", &empty}, {L"b", &value}});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].label, L"\u2501\u2501 T \u2501\u2501");
  EXPECT_TRUE(rows[0].isHeader);
  EXPECT_EQ(rows[1].label, L"b");
  EXPECT_EQ(rows[2].label, L" ");
}

}  // namespace
