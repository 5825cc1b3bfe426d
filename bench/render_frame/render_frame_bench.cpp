// Milliseconds per frame (median and best) of the software device for one large picture in the single view:
// SDR, SDR with the adjustment chain, SDR with the in-canvas chrome (pinned title bar with a
// hovered button and its tooltip, the position counter pill), and the two half-float output
// paths; SDR over the blurred backdrop (level 2) reused from its cache, and re-baked every
// frame (each frame under a new name), whose difference to plain SDR is the bake's cost; SDR
// with the control bar shown (its icons from the program's folder, a hovered button with its
// tooltip, the animation section), whose difference to plain SDR is the bar's cost.
// At 1920x1080 and 96 and 192 dpi, SDR with the metadata panel's detailed rows of a camera
// JPEG: each frame rebuilding the same rows, the cached rows, the cached rows scrolled every
// frame (which must not rebuild), each frame rebuilding the rows of the next picture from the
// same camera (its name, size, dates and exposure differ) and of a picture whose every value
// differs, each against the plain SDR frames drawn between its own; and the dialog's filter
// over a 1,000-line dump.
#include <QGuiApplication>
#include <string>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <unistd.h>

#include "core/base/perf_log.h"
#include "core/decode/image_data.h"
#include "platform/gfx/window_bridge.h"
#include "viewer/app/app_context.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/metadata/meta_info.h"
#include "viewer/render/gfx_device.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/render/icon_cache.h"
#include "viewer/render/renderer.h"
#include "viewer/views/control_bar.h"
#include "viewer/views/control_bar_tips.h"
#include "viewer/window/title_bar.h"

using app::AppContext;
using metadata::ExifInfo;
using metadata::ExifPanel;
using metadata::ExifTextMember;
using render::GfxDevice;
using render::IconCache;
using render::Renderer;
using render::ShownPicture;
using render::Viewport;
using views::ControlBar;
using views::ControlBarPaintState;
using views::PaintScrubCounter;
using window::TitleBar;

namespace {

int g_w = 1920, g_h = 1080;
bool ClientSize(HWND, int& w, int& h) {
  w = g_w;
  h = g_h;
  return true;
}
bool ScreenRect(HWND, RECT& r) {
  r = {0, 0, g_w, g_h};
  return true;
}
const plat::gfx::WindowBridge kBridge{ClientSize, ScreenRect, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

ExifInfo CameraInfo();
std::vector<ExifTextMember> CameraFields();

struct Scene {
  GfxDevice* gfx;
  Renderer renderer;
  Viewport viewport;
  ShownPicture shown;
  int interpolation = 3;
  bool chrome = false;
  bool controlBarShown = false;
  int backdrop = 0;  // 0 none, 1 baked once and reused, 2 baked anew every frame
  bool backdropWhole = false;  // the reused backdrop drawn over the whole canvas under a clear
  int frame = 0;
  TitleBar bar;
  IconCache icons;
  ControlBar controlBar;
  AppContext* panelCtx = nullptr;  // the panel drawn over the picture through this context
  int panelMode = 0;  // 1 rebuilt every frame, 2 cached, 3 cached and scrolled, 4 and 5 another picture each frame
  std::vector<double> panelMs;     // the panel's own time per frame
  int panelFrame = 0;              // frames drawn with the panel
  static void Draw(void* u, plat::gfx::DeviceContext* ctx) {
    auto* s = static_cast<Scene*>(u);
    EnsureShownBitmaps(*s->gfx, s->shown, {});
    s->renderer.linear = s->gfx->LinearOutput();
    s->renderer.outputScale = s->gfx->SdrScale();
    s->renderer.ResetForGeneration(s->gfx->deviceGeneration);
    const bool hdr = s->gfx->LinearOutput() && s->shown.shownHdrBitmap;
    const plat::gfx::SizeF canvas{static_cast<float>(g_w), static_cast<float>(g_h)};
    if (s->gfx->clearDeferred) {
      // As the window's frame: the reused backdrop stands in for the clear when it covers all.
      if (s->renderer.BackdropCoversCanvas(L"pic", 2, canvas, s->viewport)) s->gfx->clearDeferred = false;
      else s->gfx->ClearIfDeferred();
    }
    if (s->backdrop) {
      const std::wstring name = s->backdrop == 2 ? L"pic" + std::to_wstring(s->frame) : L"pic";
      // As the window's frame: not under the opaque picture.
      plat::gfx::RectF covered;
      const bool keepOut = !s->backdropWhole && s->renderer.OpaquePictureArea(s->shown.shownBitmap, canvas, s->viewport,
                                                                              {6000, 4000}, 1.0f, false, nullptr,
                                                                              covered);
      s->renderer.DrawBackdrop(ctx, s->shown.shownBitmap, name, canvas, s->viewport, s->gfx->deviceGeneration, 2,
                               keepOut ? &covered : nullptr);
    }
    ++s->frame;
    s->renderer.DrawShownImage(ctx, hdr ? s->shown.shownHdrBitmap : s->shown.shownBitmap,
                               {static_cast<float>(g_w), static_cast<float>(g_h)}, s->viewport, s->interpolation, 0,
                               s->gfx->deviceGeneration, {6000, 4000}, hdr, nullptr, 1, nullptr, nullptr);
    if (s->chrome) {
      TitleBar::Paint(s->bar, *s->gfx, s->icons, nullptr, 96, true, false);
      PaintScrubCounter(*s->gfx, s->controlBar, 96, 250);
    }
    if (s->controlBarShown)
      s->controlBar.Paint(*s->gfx, s->icons, static_cast<float>(g_w), static_cast<float>(g_h), 96, 250, 41,
                          ControlBarPaintState{}, nullptr, false);
    if (s->panelCtx) {
      ++s->panelFrame;
      ExifPanel& panel = s->panelCtx->exifPanel;
      if (s->panelMode == 1) panel.dirty = true;
      if (s->panelMode >= 4) {
        // Another picture: the same camera's rows with its own name, size, dates and exposure,
        // or (mode 5) with every value its own.
        panel.info = CameraInfo();
        const std::wstring n = std::to_wstring(s->panelFrame);
        if (s->panelMode == 5) {
          for (const ExifTextMember member : CameraFields()) panel.info.*member += L" " + n;
        } else {
          panel.info.fileName = L"IMG_" + n + L".JPG";
          panel.info.fileSize = std::to_wstring(8 + s->panelFrame % 7) + L"." + n + L" MB";
          panel.info.dateTime = panel.info.dateTimeOriginal = panel.info.dateTimeDigitized =
              L"2024:05:02 14:" + std::to_wstring(10 + s->panelFrame % 50) + L":" + std::to_wstring(10 + s->panelFrame % 47);
          panel.info.exposureTime = L"1/" + std::to_wstring(60 + s->panelFrame) + L" sec";
          panel.info.iso = std::to_wstring(100 + 10 * s->panelFrame);
          panel.info.subSecTime = n;
        }
        panel.dirty = true;
      }
      if (s->panelMode == 3) panel.scrollY = static_cast<float>((s->panelFrame * 57) % 600);
      const double t0 = perf::NowMs();
      ExifPanel::Paint(*s->panelCtx, ctx);
      s->panelMs.push_back(perf::NowMs() - t0);
    }
  }
};

// A camera JPEG's metadata: about 45 detailed rows.
const std::pair<ExifTextMember, const wchar_t*> kCameraFields[] = {
      {&ExifInfo::fileName, L"IMG_4821.JPG"}, {&ExifInfo::fileSize, L"11.84 MB"},
      {&ExifInfo::modifiedDate, L"2024-05-02 14:31:07"}, {&ExifInfo::dimensions, L"6000 x 4000"},
      {&ExifInfo::formatName, L"JPEG"}, {&ExifInfo::make, L"Vrell Optics"}, {&ExifInfo::model, L"VX-100"},
      {&ExifInfo::lens, L"VX 24-70mm f/2.8"}, {&ExifInfo::software, L"Firmware 1.2.0"},
      {&ExifInfo::dateTime, L"2024:05:02 14:31:07"}, {&ExifInfo::exposureTime, L"1/125 sec"},
      {&ExifInfo::fNumber, L"f/2.8"}, {&ExifInfo::iso, L"200"}, {&ExifInfo::focalLength, L"35.0 mm"},
      {&ExifInfo::focalLength35mm, L"35 mm"}, {&ExifInfo::exposureBias, L"-0.3 EV"},
      {&ExifInfo::meteringMode, L"Pattern"}, {&ExifInfo::flash, L"Off, did not fire"},
      {&ExifInfo::whiteBalance, L"Auto"}, {&ExifInfo::exposureProgram, L"Aperture priority"},
      {&ExifInfo::maxAperture, L"f/2.8"}, {&ExifInfo::subjectDistance, L"3.2 m"}, {&ExifInfo::colorSpace, L"sRGB"},
      {&ExifInfo::lightSource, L"Daylight"}, {&ExifInfo::exposureMode, L"Auto"},
      {&ExifInfo::sceneCaptureType, L"Standard"}, {&ExifInfo::contrast, L"Normal"},
      {&ExifInfo::saturation, L"Normal"}, {&ExifInfo::sharpness, L"Normal"}, {&ExifInfo::digitalZoom, L"1.0"},
      {&ExifInfo::gainControl, L"None"}, {&ExifInfo::subjectDistRange, L"Close"},
      {&ExifInfo::sensingMethod, L"One-chip colour area"}, {&ExifInfo::customRendered, L"Normal"},
      {&ExifInfo::xResolution, L"300"}, {&ExifInfo::yResolution, L"300"}, {&ExifInfo::resolutionUnit, L"inch"},
      {&ExifInfo::orientation, L"Horizontal (normal)"}, {&ExifInfo::exifVersion, L"0232"},
      {&ExifInfo::dateTimeOriginal, L"2024:05:02 14:31:07"}, {&ExifInfo::dateTimeDigitized, L"2024:05:02 14:31:07"},
      {&ExifInfo::subSecTime, L"42"}, {&ExifInfo::artist, L"A. Photographer"},
      {&ExifInfo::copyright, L"(c) 2024 A. Photographer"}, {&ExifInfo::imageDescription, L"Harbour at dusk"},
      {&ExifInfo::gpsLatitudeText, L"37.550000\u00B0 N"}, {&ExifInfo::gpsLongitudeText, L"126.990000\u00B0 E"},
      {&ExifInfo::gpsAltitude, L"38.0 m"}, {&ExifInfo::gpsTimeStamp, L"05:31:07"},
      {&ExifInfo::gpsDateStamp, L"2024:05:02"}};

std::vector<ExifTextMember> CameraFields() {
  std::vector<ExifTextMember> out;
  for (const auto& field : kCameraFields) out.push_back(field.first);
  return out;
}

ExifInfo CameraInfo() {
  ExifInfo info;
  for (const auto& [member, value] : kCameraFields) info.*member = value;
  info.hasGps = true;
  info.parsed = true;
  return info;
}

// Milliseconds per call (median and best) of the dialog's filter over a 1,000-line dump.
void MeasureFilter() {
  std::vector<std::wstring> lines;
  for (int i = 0; i < 1000; ++i) {
    wchar_t line[128];
    std::swprintf(line, 128, L"0x%04X\tTag%dName\tValue number %d of the dump, Mixed Case Text", 0x8000 + i, i, i * 37);
    lines.emplace_back(line);
  }
  lines[39] = L"0x8827\tISOSpeedRatings\t200";
  std::vector<double> t;
  std::size_t size = 0;
  for (int i = 0; i < 25; ++i) {
    const double t0 = perf::NowMs();
    std::wstring out;
    metadata::AppendFilteredSection(out, L"Exif.MetaIfdExif", lines, metadata::LowerFilter(L"ISO"));
    t.push_back(perf::NowMs() - t0);
    size = out.size();
  }
  std::sort(t.begin(), t.end());
  std::printf("filter \"ISO\" over 1000 lines (%zu chars kept)  median %6.2f  best %6.2f\n", size, t[t.size() / 2],
              t.front());
}

vrellcore::ImageData MakePicture() {
  vrellcore::ImageData img;
  img.width = 6000;
  img.height = 4000;
  img.stride = 6000 * 4;
  img.pixels = vrellcore::AllocatePixels(6000ull * 4000 * 4);
  for (uint32_t y = 0; y < 4000; ++y) {
    uint8_t* p = img.pixels.get() + static_cast<size_t>(y) * img.stride;
    for (uint32_t x = 0; x < 6000; ++x, p += 4) {
      p[0] = static_cast<uint8_t>(x * 7 + y);
      p[1] = static_cast<uint8_t>(y * 3);
      p[2] = static_cast<uint8_t>(x ^ y);
      p[3] = 255;
    }
  }
  // A half-float plane for the linear path with HDR data.
  img.hdrWidth = 6000;
  img.hdrHeight = 4000;
  img.hdr = vrellcore::AllocatePixels(6000ull * 4000 * 8);
  const uint16_t half1 = 0x3C00;
  uint16_t* h = reinterpret_cast<uint16_t*>(img.hdr.get());
  for (size_t i = 0; i < 6000ull * 4000; ++i, h += 4) h[0] = h[1] = h[2] = static_cast<uint16_t>(0x3000 + (i & 0x3FF)), h[3] = half1;
  img.hdrMaxComp = 1;
  return img;
}

// The icons folder beside this program.
std::wstring ProgramIcons() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string dir = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string(".");
  dir = dir.substr(0, dir.rfind('/')) + "/icons";
  return std::wstring(dir.begin(), dir.end());
}

struct Result {
  double firstMs, medianMs, bestMs;
};

Result Measure(GfxDevice& gfx, Scene& scene, int frames) {
  std::vector<double> t;
  for (int i = 0; i < frames; ++i) {
    const double t0 = perf::NowMs();
    if (scene.backdrop == 1 && !scene.backdropWhole)
      gfx.coverExpected = scene.renderer.BackdropCoversCanvas(
          L"pic", 2, {static_cast<float>(g_w), static_cast<float>(g_h)}, scene.viewport);
    gfx.RenderFrame(&Scene::Draw, &scene);
    t.push_back(perf::NowMs() - t0);
  }
  const double first = t.front();
  std::vector<double> rest(t.begin() + 1, t.end());
  std::sort(rest.begin(), rest.end());
  return {first, rest[rest.size() / 2], rest.front()};
}

// Frames with the panel (through `ctx`) and plain frames, one after the other, so that both
// medians come from the same stretch of a shared machine's load.
std::pair<Result, Result> MeasureWithPlain(GfxDevice& gfx, Scene& scene, AppContext* ctx, int frames) {
  std::vector<double> panel, plain;
  for (int i = 0; i < frames; ++i) {
    for (AppContext* with : {ctx, static_cast<AppContext*>(nullptr)}) {
      scene.panelCtx = with;
      const double t0 = perf::NowMs();
      // As the window's frame: a panel at rest is laid with the picture.
      gfx.overlayExpected = with && with->exifPanel.AtRest();
      gfx.RenderFrame(&Scene::Draw, &scene);
      (with ? panel : plain).push_back(perf::NowMs() - t0);
    }
  }
  scene.panelCtx = ctx;
  const auto result = [](std::vector<double>& t) {
    const double first = t.front();
    std::vector<double> rest(t.begin() + 1, t.end());
    std::sort(rest.begin(), rest.end());
    return Result{first, rest[rest.size() / 2], rest.front()};
  };
  return {result(panel), result(plain)};
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  plat::gfx::InstallWindowBridge(&kBridge);
  const vrellcore::ImageData picture = MakePicture();
  const HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(1));
  std::printf("6000x4000 picture, single view, ms per frame (first frame / median of the next 15)\n");
  const std::pair<int, int> sizes[] = {{1920, 1080}, {3840, 2160}};
  for (auto [w, h] : sizes) {
    g_w = w, g_h = h;
    for (int interp : {1, 3}) {
      struct Mode {
        const char* name;
        bool chain, hdr, linear;
        int backdrop = 0;
      };
      const Mode modes[] = {{"sdr", false, false, false},
                            {"sdr+chrome", false, false, false},
                            {"sdr+bar", false, false, false},
                            {"sdr+adjust", true, false, false},
                            {"fp16 scene", false, true, false},
                            {"fp16 linear", false, true, true},
                            {"sdr+backdrop", false, false, false, 1},
                            {"sdr+wholebackdrop", false, false, false, 1},
                            {"sdr+rebake", false, false, false, 2}};
      for (const Mode& m : modes) {
        if (argc > 1 && std::strcmp(argv[1], m.name) != 0) continue;
        GfxDevice gfx;
        gfx.capsOverride = 1;
        if (!gfx.Init(hwnd)) return 1;
        gfx.RefreshDisplayCaps(true);
        if (m.hdr && !gfx.SetHdrOutput(true)) return 1;
        gfx.linearFrame = m.linear;
        Scene scene;
        scene.gfx = &gfx;
        scene.interpolation = interp;
        scene.shown.shownImage = picture;
        if (std::strcmp(m.name, "sdr+chrome") == 0) {
          scene.chrome = true;
          scene.icons.SetFolder(L"/nonexistent-icons");  // every icon is a drawn glyph
          scene.bar.hoveredButton = 9;
          scene.bar.tooltipShown = true;
          scene.bar.tooltipButton = 9;
          scene.bar.hoverTick = 0;
          scene.controlBar.sliderPointerX = 700;
          scene.controlBar.scrubTarget = 41;
          scene.controlBar.opacity = 1;
        }
        if (std::strcmp(m.name, "sdr+bar") == 0) {
          scene.controlBarShown = true;
          scene.icons.SetFolder(ProgramIcons());
          scene.controlBar.opacity = 1;
          scene.controlBar.hoveredElement = 3;
          scene.controlBar.hoverScale[3] = 1.3f;
          scene.controlBar.animationPresent = scene.controlBar.animationSectionShown = true;
          scene.controlBar.animationFrameCount = 24;
          scene.controlBar.animationFrame = 7;
        }
        scene.backdrop = m.backdrop;
        scene.backdropWhole = std::strcmp(m.name, "sdr+wholebackdrop") == 0;
        if (m.chain) scene.renderer.SetAdjustChain({10, 15, 110, 120, 0}, interp, 0);
        const Result r = Measure(gfx, scene, 16);
        std::printf("%4dx%-4d interp=%d %-17s first %7.1f  median %6.1f  best %6.1f\n", w, h, interp, m.name,
                    r.firstMs, r.medianMs, r.bestMs);
        if (m.backdrop == 2) {
          // The bake alone, outside a frame, from the picture's device bitmap.
          std::vector<double> t;
          for (int i = 0; i < 25; ++i) {
            const double t0 = perf::NowMs();
            scene.renderer.BakeBackdrop(gfx.context.get(), scene.shown.shownBitmap, L"bake" + std::to_wstring(i), 2);
            t.push_back(perf::NowMs() - t0);
          }
          std::sort(t.begin(), t.end());
          // The best of the runs too: on a shared machine it shows the bake's own cost.
          std::printf("%4dx%-4d interp=%d %-17s median %6.1f  best %6.1f\n", w, h, interp, "bake alone",
                      t[t.size() / 2], t.front());
        }
      }
    }
  }
  // The metadata panel at 1920x1080, against plain SDR of the same device and run. A frame
  // here takes a millisecond or two and the panel a fraction of it, so the medians are of
  // enough frames to stand above a shared machine's noise.
  g_w = 1920, g_h = 1080;
  constexpr int kPanelFrames = 201;
  const bool panelRun = argc <= 1 || std::strncmp(argv[1], "panel", 5) == 0;
  for (int dpi : {96, 192}) {
    if (!panelRun) break;
    AppContext app;
    app.dpi = dpi;
    GfxDevice& gfx = app.gfx;
    gfx.capsOverride = 1;
    if (!gfx.Init(hwnd)) return 1;
    gfx.RefreshDisplayCaps(true);
    app.settings.values.ExifPanelScroll = true;
    ExifPanel& panel = app.exifPanel;
    panel.visible = true;
    panel.detailed = true;
    panel.info = CameraInfo();
    std::vector<ExifPanel::Row> rows;
    ExifPanel::BuildDetailRows(panel.info, rows, false);
    Scene scene;
    scene.gfx = &gfx;
    scene.shown.shownImage = picture;
    const Result plain = Measure(gfx, scene, kPanelFrames);
    std::printf("1920x1080 dpi=%-3d %-22s first %7.1f  median %6.1f  best %6.1f\n", dpi, "sdr", plain.firstMs,
                plain.medianMs, plain.bestMs);
    const char* names[] = {"",
                           "sdr+panel rebuild",
                           "sdr+panel cached",
                           "sdr+panel scrolled",
                           "sdr+panel next picture",
                           "sdr+panel all new"};
    for (int mode : {1, 2, 3, 4, 5}) {
      scene.panelMode = mode;
      scene.panelMs.clear();
      // Not held: a bitmap held here would keep its pixels from the next rebuilds.
      const std::weak_ptr<plat::gfx::Bitmap> before = panel.cachedBitmap;
      const auto [r, alongside] = MeasureWithPlain(gfx, scene, &app, kPanelFrames);
      std::vector<double> own(scene.panelMs.begin() + 1, scene.panelMs.end());
      std::sort(own.begin(), own.end());
      std::printf("1920x1080 dpi=%-3d %-22s first %7.1f  median %6.2f (%.2fx of sdr %.2f)  best %6.1f  panel median %6.2f",
                  dpi, names[mode], r.firstMs, r.medianMs, r.medianMs / alongside.medianMs, alongside.medianMs,
                  r.bestMs, own[own.size() / 2]);
      if (mode == 1) std::printf("  rows=%zu contentH=%.0f", rows.size(), panel.contentHeight);
      if (mode >= 4) panel.info = CameraInfo();
      if (mode == 3) std::printf("  rebuilt=%d", panel.cachedBitmap != before.lock() ? 1 : 0);
      std::printf("\n");
    }
  }
  if (panelRun) MeasureFilter();
  plat::gfx::InstallWindowBridge(nullptr);
  return 0;
}
