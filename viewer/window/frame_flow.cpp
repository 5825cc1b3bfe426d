#include "viewer/views/film_strip.h"
#include "viewer/views/nav_buttons.h"
#include "viewer/views/nav_map.h"
#include "viewer/window/frame_flow.h"

#include <algorithm>
#include <cmath>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/gfx/window_bridge.h"
#include "viewer/commands/command_target.h"
#include "viewer/commands/key_handling.h"
#include "viewer/commands/path_utils.h"
#include "viewer/engine/engine.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/bookmarkdb.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/foundation/welcome_text.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/metadata/rating.h"
#include "viewer/output/slideshow.h"
#include "viewer/region/region_escape.h"
#include "viewer/region/region_paint.h"
#include "viewer/region/region_tools.h"
#include "viewer/render/gfx_device.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/render/icon_cache.h"
#include "viewer/render/renderer.h"
#include "viewer/render/viewport.h"
#include "viewer/views/adjust_panel.h"
#include "viewer/views/anim_player.h"
#include "viewer/views/command_palette.h"
#include "viewer/views/control_bar.h"
#include "viewer/views/dual_view.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/notification.h"
#include "viewer/views/quad_view.h"
#include "viewer/views/recent_panel.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/views/welcome_message.h"
#include "viewer/window/app_window.h"
#include "viewer/window/attach_state.h"
#include "viewer/window/comic_layout.h"
#include "viewer/window/input/input_state.h"
#include "viewer/window/mw/window_state.h"
#include "viewer/window/opening/opening.h"
#include "viewer/window/opening/opening_state.h"
#include "viewer/window/title_bar.h"
#include "viewer/window/window_host.h"

using app::AppContext;
using metadata::ExifPanel;
using output::Slideshow;
using render::ApplyViewInsets;
using render::BottomStripInsetFor;
using render::CropRect;
using render::GfxDevice;
using render::KenBurnsPose;
using render::Renderer;
using render::ShownBitmapHooks;
using render::ShownPicture;
using render::TitleBarInsetFor;
using render::Viewport;
using views::RecentPanel;

namespace window {

using views::AdjustPanel;
using views::AnimPlayer;
using views::CommandPalette;
using views::ControlBar;
using views::ControlBarPaintState;
using views::DualView;
using views::FilmStrip;
using views::GridView;
using views::NavButtons;
using views::NavMap;
using views::Notification;
using views::QuadView;
using views::WebtoonView;

using namespace plat::gfx;

namespace {

bool AnyMultiView(const AppContext& ctx) {
  return window::host::GridViewOf(ctx).active || window::host::WebtoonViewOf(ctx).active ||
         window::host::DualViewOf(ctx).active || window::host::QuadViewOf(ctx).active;
}

bool HasHdrPlane(const vrellcore::ImageData& img) { return img.hdr && img.hdrWidth && img.hdrHeight; }

SizeF CanvasSizeOf(const AppContext& ctx) {
  const GfxDevice& gfx = window::host::GfxOf(ctx);
  int w = 0, h = 0;
  if (window::host::Hwnd(ctx) && Bridge().clientPixelSize) Bridge().clientPixelSize(window::host::Hwnd(ctx), w, h);
  if ((w <= 0 || h <= 0) && gfx.swapChain) {
    w = static_cast<int>(gfx.swapChain->Width());
    h = static_cast<int>(gfx.swapChain->Height());
  }
  return {static_cast<float>(w), static_cast<float>(h)};
}

// The strips and the multi-page views draw the view themselves.
bool OwnViewDraws(AppContext& c) {
  ShownPicture& shown = window::host::ShownOf(c);
  return window::host::WebtoonViewOf(c).active || (window::host::QuadViewOf(c).active && shown.shownBitmap) ||
         (window::host::DualViewOf(c).active && shown.shownBitmap && !IsErrorPageCurrent(c));
}

int32_t BackdropLevel(const AppContext& ctx) {
  const vrellcore::SettingsValues& v = window::host::SettingsOf(ctx).values;
  return window::host::SlideshowOf(ctx).running ? v.BlurBgLevel : v.ViewBlurBgLevel;
}

// The frame starts with the single view's backdrop, reused from its bake, opaque and covering
// the whole SDR target.
bool BackdropCoversFrame(AppContext& c, SizeF canvas) {
  const GfxDevice& gfx = window::host::GfxOf(c);
  if (window::host::GridViewOf(c).active || gfx.hdrOutput || !gfx.targetBitmap) return false;
  if (OwnViewDraws(c) || IsErrorPageCurrent(c) || !window::host::ShownOf(c).shownBitmap) return false;
  const SizeF target = gfx.targetBitmap->Size();
  if (target.width != canvas.width || target.height != canvas.height) return false;
  const int32_t level = BackdropLevel(c);
  return level > 0 && window::host::RendererOf(c).BackdropCoversCanvas(window::host::ShownPath(c), level, canvas,
                                                                       window::host::ViewportOf(c));
}

// The press-and-hold loupe over the whole picture.
void DrawLoupe(AppContext& ctx, DeviceContext* dc, SizeF canvas, const BitmapPtr& bitmap, bool linear) {
  window::InputState& input = window::host::InputOf(ctx);
  if (!input.loupeActive) return;
  window::host::RendererOf(ctx).DrawHoverLoupe(
      dc, bitmap, canvas, window::host::ViewportOf(ctx), ShownSourceSize(ctx), linear,
      {static_cast<float>(input.loupePoint.x), static_cast<float>(input.loupePoint.y)}, window::host::Dpi(ctx),
      window::host::GfxOf(ctx).deviceGeneration);
}

// The slideshow's motion for this frame: true with the pose when it is live, keeping the
// statistics of its "kenburns pose" line.
bool SlideshowPose(AppContext& ctx, KenBurnsPose& pose) {
  Slideshow& show = window::host::SlideshowOf(ctx);
  if (!show.running || (!window::host::SettingsOf(ctx).values.SlideshowKenBurns && show.kenBurnsGate == -1))
    return false;
  if (Slideshow::UpdateKenBurnsGate(ctx, true) != 0) return false;
  Slideshow::ComputeKenBurnsPose(ctx, pose);
  const double now = perf::NowMs();
  if (show.poseLastFrameMs > 0) show.poseMaxGapMs = std::max(show.poseMaxGapMs, now - show.poseLastFrameMs);
  show.poseLastFrameMs = now;
  ++show.poseFrames;
  if (show.poseLastLogMs == 0) show.poseLastLogMs = now;
  if (!show.paused && now - show.poseLastLogMs >= 250) {
    perf::Log("slideshow", "kenburns pose seq=%u p=%.3f scale=%.4f focal=(%.2f,%.2f) frames=%u maxgap=%.1fms",
              show.kenBurnsSegment, Slideshow::KenBurnsProgress(ctx), pose.scale, pose.panX, pose.panY,
              show.poseFrames, show.poseMaxGapMs);
    show.poseLastLogMs = now;
    show.poseFrames = 0;
    show.poseMaxGapMs = 0;
  }
  return true;
}

void DrawSinglePicture(AppContext& ctx, DeviceContext* dc, SizeF canvas) {
  window::AttachState& attach = window::host::AttachOf(ctx);
  Renderer& renderer = window::host::RendererOf(ctx);
  Viewport& viewport = window::host::ViewportOf(ctx);
  const vrellcore::SettingsValues& v = window::host::SettingsOf(ctx).values;
  ShownPicture& s = window::host::ShownOf(ctx);
  const GfxDevice& gfx = window::host::GfxOf(ctx);
  const uint32_t g = gfx.deviceGeneration;
  // The blurred backdrop behind the picture, at the slideshow's level while it runs.
  const int32_t level = BackdropLevel(ctx);
  const float shrink = window::host::SlideshowOf(ctx).running && level > 0 && v.SlideshowInset ? 0.9f : 1.0f;
  BitmapPtr bitmap = s.shownBitmap;
  bool alreadyLinear = false;
  if (gfx.hdrOutput && gfx.linearFrame && s.shownHdrBitmap) {
    bitmap = s.shownHdrBitmap;
    alreadyLinear = true;
  } else if (!gfx.displayHdr && EffectiveHdrOutputMode(ctx) == 2 && HasHdrPlane(s.shownImage) && !AnyMultiView(ctx) &&
             !window::host::SlideshowOf(ctx).transitionActive && s.shownToneMappedBitmap) {
    bitmap = s.shownToneMappedBitmap;
  }
  const BitmapPtr uncropped = bitmap;
  const bool uncroppedLinear = alreadyLinear;
  // A comic crop draws the 8-bit bitmap's visible part at the visible part's size.
  float c[4];
  CropRect crop;
  const bool cropped = ComicCropRect(ctx, c);
  if (cropped) {
    crop = {c[0], c[1], c[2], c[3]};
    bitmap = s.shownBitmap;
    alreadyLinear = false;
  }
  const SizeF source = ShownVisibleSourceSize(ctx);
  const HWND top = attach.framed ? attach.frameHwnd : window::host::Hwnd(ctx);
  if (level > 0) {
    // Where the opaque picture will cover the backdrop, the backdrop is not drawn.
    RectF covered;
    const bool keepOut = renderer.OpaquePictureArea(bitmap, canvas, viewport, source, shrink, cropped, top, covered);
    renderer.DrawBackdrop(dc, s.shownBitmap, window::host::ShownPath(ctx), canvas, viewport, g, level,
                          keepOut ? &covered : nullptr);
  }
  KenBurnsPose pose;
  const bool posed = SlideshowPose(ctx, pose);
  // A running transition draws both pictures itself.
  if (window::host::SlideshowOf(ctx).transitionActive &&
      Slideshow::DrawTransition(ctx, dc, ShownSourceSize(ctx), posed ? &pose : nullptr)) {
    DrawLoupe(ctx, dc, canvas, uncropped, uncroppedLinear);
    return;
  }
  renderer.DrawShownImage(dc, bitmap, canvas, viewport, v.InterpolationMode, v.UpscaleFilter, g, source, alreadyLinear,
                          cropped ? &crop : nullptr, shrink, posed ? &pose : nullptr, top);
  // The grid the picture was just pre-scaled onto, at the fit view a new picture opens in:
  // the read-ahead prepares its neighbours for it, so that showing one is a blit. (A zoomed
  // or panned view moves its grid with every step, which no neighbour is shown on; a first
  // stage's small picture is the size of no neighbour the read-ahead decodes, so the grid of
  // the last whole picture stays.)
  plat::gfx::PrescaleGrid grid;
  const bool fitView = viewport.zoom == 1.0f && viewport.panX == 0 && viewport.panY == 0;
  if (window::host::EngineOf(ctx) && bitmap == s.shownBitmap && !cropped && shrink == 1.0f && !posed && fitView &&
      !window::host::OpeningOf(ctx).stage1Shown && dc->LastPrescaleGrid(bitmap, grid)) {
    const SizeF whole = ShownSourceSize(ctx);
    engine::ShowPrescalePlan plan;
    plan.grid = grid;
    plan.sourceWidth = static_cast<uint32_t>(whole.width);
    plan.sourceHeight = static_cast<uint32_t>(whole.height);
    plan.orientation = s.shownImage.orientation;
    window::host::EngineOf(ctx)->SetShowPrescalePlan(plan);
  }
  // Full-resolution tiles over the reduced preview.
  if (bitmap == s.shownBitmap && shrink == 1.0f && !s.tiledImage.tiles.empty() && s.tiledImage.generation == g) {
    renderer.DrawTiled(dc, s.tiledImage, static_cast<float>(s.tiledImage.image.width),
                       static_cast<float>(s.tiledImage.image.height), canvas, viewport, v.InterpolationMode,
                       v.UpscaleFilter, source);
  }
  DrawLoupe(ctx, dc, canvas, uncropped, uncroppedLinear);
}

}  // namespace

int EffectiveHdrOutputMode(const AppContext& ctx) {
  return window::host::HdrOverride(ctx) >= 0 ? window::host::HdrOverride(ctx)
                                             : window::host::SettingsOf(ctx).values.HdrDisplayOutput;
}

bool WantsLinearFrame(const AppContext& ctx) {
  const GfxDevice& gfx = window::host::GfxOf(ctx);
  return gfx.hdrOutput && gfx.displayHdr && HasHdrPlane(window::host::ShownOf(ctx).shownImage) && !AnyMultiView(ctx) &&
         !window::host::SlideshowOf(ctx).transitionActive;
}

SizeF ShownSourceSize(const AppContext& ctx) {
  const vrellcore::ImageData& img = window::host::ShownOf(ctx).shownImage;
  if (img.srcWidth && img.srcHeight) return {static_cast<float>(img.srcWidth), static_cast<float>(img.srcHeight)};
  return {static_cast<float>(img.width), static_cast<float>(img.height)};
}

SizeF ShownVisibleSourceSize(AppContext& ctx) {
  SizeF size = ShownSourceSize(ctx);
  float c[4];
  if (ComicCropRect(ctx, c)) {
    size.width *= c[2] - c[0];
    size.height *= c[3] - c[1];
  }
  return size;
}

float BottomStripInset(AppContext& ctx) {
  const vrellcore::SettingsValues& v = window::host::SettingsOf(ctx).values;
  const bool barPinnedOrHidden = window::host::ControlBarOf(ctx).pinned || v.ControlBarHidden;
  return BottomStripInsetFor(FilmStrip::IsOn(ctx), FilmStrip::Layout(ctx), barPinnedOrHidden,
                             FilmStrip::SuppressReason(ctx), window::host::Dpi(ctx));
}

void UpdateViewInsets(AppContext& ctx) {
  const float bottom = BottomStripInset(ctx);
  const float right = FilmStrip::RightInset(ctx);
  const float top = TitleBarInsetFor(window::host::WindowOf(ctx).fullscreen, window::host::AttachOf(ctx).framed,
                                     window::host::SettingsOf(ctx).values.TitleBarPinned, window::host::Dpi(ctx));
  ApplyViewInsets(window::host::ViewportOf(ctx), top, right, bottom);
}

void RepokeZoomUpgrade(AppContext& ctx, uint32_t generation) {
  const vrellcore::ImageData& img = window::host::ShownOf(ctx).shownImage;
  perf::Log("zoom-upgrade", "device-lost repoke idx=%d base=%ux%u orig=%ux%u gen=%u", window::host::CurrentIndex(ctx),
            img.width, img.height, img.srcWidth, img.srcHeight, generation);
  float upscale = 1.0f, displayScale = 1.0f;
  if (window::DisplayUpscale(ctx, upscale, displayScale) && window::host::Hwnd(ctx))
    SetTimer(window::host::Hwnd(ctx), kTimerZoomUpgrade, 150, nullptr);
}

void EnsureShownBitmaps(AppContext& ctx) {
  ShownBitmapHooks hooks;
  hooks.effectiveHdrMode = EffectiveHdrOutputMode(ctx);
  hooks.repokeZoomUpgrade = [&ctx](uint32_t g) { RepokeZoomUpgrade(ctx, g); };
  render::EnsureShownBitmaps(window::host::GfxOf(ctx), window::host::ShownOf(ctx), hooks);
}

void FlushGpuCaches(AppContext& ctx) {
  const uint32_t g = window::host::GfxOf(ctx).deviceGeneration;
  const uint32_t old = window::host::GpuCacheGeneration(ctx);
  window::host::GpuCacheGeneration(ctx) = g;
  // The animation player's frame bitmap of another device generation.
  int anim = 0;
  AnimPlayer& player = window::host::AnimPlayerOf(ctx);
  if (player.bitmap && player.bitmapGeneration != g) {
    player.bitmap.reset();
    player.bitmapWidth = 0;
    player.bitmapHeight = 0;
    anim = 1;
  }
  // Pre-scaled pictures stay: they are kept by the pixels they were made of, which the
  // new device's bitmaps read too, and dropped with those pixels.
  // The slideshow's outgoing picture of the old device ends its transition.
  int transition = 0;
  Slideshow& show = window::host::SlideshowOf(ctx);
  if (show.captureBitmap && show.captureDeviceGeneration != g) {
    show.transitionActive = false;
    show.captureBitmap.reset();
    transition = 1;
  }
  // Icons and scrub previews of the old device; the film strip, the metadata panel and the
  // side pages of the two- and four-page views hold no device bitmaps in their records, so
  // nothing of theirs is dropped.
  int iconFailures = 0;
  const int icons = window::host::IconCacheOf(ctx).DropStale(g, &iconFailures);
  int scrub = 0;
  auto& entries = window::host::ControlBarOf(ctx).scrubThumbs.entries;
  for (auto it = entries.begin(); it != entries.end();) {
    if (it->generation != g) {
      it = entries.erase(it);
      ++scrub;
    } else {
      ++it;
    }
  }
  perf::Log("icon", "cache flush gen=%u->%u n=%d upfail=%d film=%d exif=%d scrub=%d anim=%d dual=%d quad=%d trans=%d",
            old, g, icons, iconFailures, 0, 0, scrub, anim, 0, 0, transition);
}

// The title bar's per-frame facts, then the bar itself.
void PaintTitleBar(AppContext& c) {
  window::AttachState& attach = window::host::AttachOf(c);
  window::OpeningState& opening = window::host::OpeningOf(c);
  TitleBar& titleBar = window::host::TitleBarOf(c);
  window::WindowState& window = window::host::WindowOf(c);
  const vrellcore::SettingsValues& v = window::host::SettingsOf(c).values;
  TitleBar& bar = titleBar;
  bar.colour = static_cast<uint32_t>(v.TitleBarColor);
  const bool suppressed = attach.framed && !window.fullscreen;
  if (suppressed && !bar.suppressed) {
    bar.hoveredButton = 0;
    bar.revealed = bar.summoned = bar.tooltipShown = bar.iconHovered = bar.leftValid = false;
    bar.tooltipButton = 0;
    bar.opacity = 0;
  }
  bar.suppressed = suppressed;
  bar.exifOpen = window::host::ExifPanelOf(c).visible;
  bar.hasGps = opening.gpsState.hasGps && opening.gpsState.index == window::host::CurrentIndex(c);
  const std::wstring path = window::host::CurrentIndex(c) >= 0 ? CurrentImagePath(c) : window::host::DocPath(c);
  bar.gpsEditable = !path.empty() && commands::SupportsMetadataEdit(path);
  if (path != window::host::BookmarkCachePath(c)) {
    window::host::BookmarkCachePath(c) = path;
    window::host::BookmarkCached(c) =
        !path.empty() && foundation::bookmarkdb::IsOpen() && foundation::bookmarkdb::Contains(path);
    titleBar.rating = 0;
    if (!path.empty() && path.find(L"::") == std::wstring::npos && !commands::IsArchiveFilePath(path)) {
      int r = -1;
      std::wstring label;
      if (metadata::Read(path, &r, label) && r > 0) titleBar.rating = r;
    }
  }
  bar.bookmarked = window::host::BookmarkCached(c);
  bar.textLayerOn = region::ocr::LayerActive(c);
  bar.textLayerAvailable = window::host::ShownOf(c).shownBitmap && !AnyMultiView(c);
  bar.slideshowRunning = window::host::SlideshowOf(c).running;
  bar.framed = attach.framed;
  bar.hostMode = attach.hostMode;
  TitleBar::Paint(bar, window::host::GfxOf(c), window::host::IconCacheOf(c), window::host::Hwnd(c),
                  window::host::Dpi(c), v.TitleBarPinned, window.fullscreen);
}

// The control bar's view facts and animation facts, then the bar itself.
void PaintControlBar(AppContext& c, SizeF canvas) {
  ControlBar& bar = window::host::ControlBarOf(c);
  ControlBarPaintState state;
  state.fitMode = static_cast<int>(window::host::ViewportOf(c).fitMode);
  state.webtoonActive = window::host::WebtoonViewOf(c).active;
  state.dualActive = window::host::DualViewOf(c).active;
  state.quadActive = window::host::QuadViewOf(c).active;
  state.framed = window::host::AttachOf(c).framed;
  state.filmStripShown = FilmStrip::IsOn(c);
  ControlBar::ApplyHiddenSetting(window::host::Hwnd(c), "frame");
  const AnimPlayer& anim = window::host::AnimPlayerOf(c);
  bar.animationPresent = anim.frameCount > 1;
  bar.animationPlaying = anim.playing;
  bar.animationFrame = anim.currentFrame;
  bar.animationFrameCount = anim.frameCount;
  if (!ControlBar::IsEngaged(window::host::Hwnd(c), window::host::Dpi(c)))
    bar.animationSectionShown = bar.animationPresent;
  const int count = static_cast<int>(window::host::FileListOf(c).Count());
  bar.Paint(window::host::GfxOf(c), window::host::IconCacheOf(c), canvas.width, canvas.height, window::host::Dpi(c),
            static_cast<size_t>(count), window::host::CurrentIndex(c), state, window::host::EngineOf(c).get(),
            window::host::SettingsOf(c).values.SliderThumbPreview);
}

namespace {

// The notices' flags, by name (Notification::Paint's aboveDim, PaintBoundaryPrompt's withHint).
constexpr bool kAboveDimmer = true;
constexpr bool kWithKeyHint = true;

// The frame's facts from the settings and the device: layout, insets, the viewport's
// alignment, the canvas and transparency colours, the adjustment chain and the output scale.
void UpdateFrameState(AppContext& c) {
  Viewport& viewport = window::host::ViewportOf(c);
  const vrellcore::SettingsValues& v = window::host::SettingsOf(c).values;
  GfxDevice& gfx = window::host::GfxOf(c);
  FilmStrip::UpdateLayout(c);
  UpdateViewInsets(c);
  if (viewport.alignTop != v.AlignTopWhenTaller || viewport.upscaleSmall != v.FitUpscaleSmall) {
    viewport.alignTop = v.AlignTopWhenTaller;
    viewport.upscaleSmall = v.FitUpscaleSmall;
    viewport.Invalidate();
  }
  gfx.canvasColor = static_cast<uint32_t>(v.CanvasColor);
  window::host::RendererOf(c).transparencyMode = v.TransparencyBg >= 0 && v.TransparencyBg <= 4 ? v.TransparencyBg : 0;
  window::host::RendererOf(c).transparencyColor = static_cast<uint32_t>(v.TransparencyColor) & 0xFFFFFFu;
  window::host::RendererOf(c).SetAdjustChain(window::host::AdjustValuesOf(c), v.InterpolationMode,
                                             gfx.deviceGeneration);
  const float absolute = window::host::ShownOf(c).shownImage.hdrWhiteScale;
  const float scale = absolute > 0 ? absolute : gfx.SdrScale();
  const bool linear = gfx.hdrOutput && gfx.linearFrame;
  window::host::RendererOf(c).ResetForGeneration(gfx.deviceGeneration);
  if (linear != window::host::RendererOf(c).linear || scale != window::host::RendererOf(c).outputScale) {
    window::host::RendererOf(c).linear = linear;
    window::host::RendererOf(c).outputScale = scale;
    window::host::RendererOf(c).checkerBrush.reset();
    perf::Log("hdr", "renderer %s scale=%.3f", linear ? "linear-target" : "sdr", scale);
  }
  viewport.Invalidate();
}

// The grid draws itself and the chrome over it; of the notices only the toast, the badges
// and the end-of-list card, clear of the vertical film strip.
void PaintGridFrame(AppContext& c, DeviceContext* dc) {
  Notification& notification = window::host::NotificationOf(c);
  GfxDevice& gfx = window::host::GfxOf(c);
  gfx.ClearIfDeferred();
  GridView::Paint(c, dc);
  AdjustPanel::Paint(c, gfx);
  notification.rightInset = FilmStrip::RightInset(c);
  notification.Paint(gfx, window::host::Hwnd(c), window::host::Dpi(c), !kAboveDimmer);
  notification.PaintBoundaryPrompt(gfx, window::host::Dpi(c), !kWithKeyHint);
  PaintTitleBar(c);
}

// The clear the device left to this frame: the reused backdrop takes its place when it
// covers the whole target; otherwise it is done now, before anything is drawn.
void SettleDeferredClear(AppContext& c, SizeF canvas) {
  GfxDevice& gfx = window::host::GfxOf(c);
  if (!gfx.clearDeferred) return;
  if (BackdropCoversFrame(c, canvas)) gfx.clearDeferred = false;
  else gfx.ClearIfDeferred();
}

// First match wins: strips and multi-page views (drawn by their own views), the load-error
// page, the single picture, the welcome text.
void PaintView(AppContext& c, DeviceContext* dc, SizeF canvas, bool emptyViewer, bool welcome) {
  ShownPicture& shown = window::host::ShownOf(c);
  const vrellcore::SettingsValues& v = window::host::SettingsOf(c).values;
  if (window::host::WebtoonViewOf(c).active) {
    WebtoonView::Paint(c, dc);
  } else if (window::host::QuadViewOf(c).active && shown.shownBitmap) {
    QuadView::Paint(c, dc);
  } else if (OwnViewDraws(c)) {
    DualView::Paint(c, dc, BackdropLevel(c));
  } else if (IsErrorPageCurrent(c)) {
    PaintLoadErrorPage(c, dc);
  } else if (shown.shownBitmap) {
    DrawSinglePicture(c, dc, canvas);
  } else if (welcome) {
    const bool recentRows =
        emptyViewer && v.ShowRecentPanel && v.RecentFilesEnabled && !window::host::RecentPanelOf(c).rowExists.empty();
    const float topInset = TitleBarInsetFor(window::host::WindowOf(c).fullscreen, window::host::AttachOf(c).framed,
                                            v.TitleBarPinned, window::host::Dpi(c));
    window::host::WelcomeOf(c).Paint(window::host::GfxOf(c), foundation::ShownWelcomeText(v.WelcomeMsg), topInset,
                                     window::host::Dpi(c),
                                     recentRows ? 0.38f : 0.5f);
  }
}

// The navigation buttons, and the navigation map unless a comic crop shows.
void PaintNavigationAids(AppContext& c, DeviceContext* dc) {
  NavButtons::Paint(c, dc);
  float crop[4];
  if (!ComicCropRect(c, crop)) NavMap::Paint(c, dc);
}

// The recent-files panel of the empty viewer, refreshed when it becomes shown.
void PaintRecentPanel(AppContext& c, SizeF canvas, bool emptyViewer) {
  const vrellcore::SettingsValues& v = window::host::SettingsOf(c).values;
  RecentPanel& panel = window::host::RecentPanelOf(c);
  const bool showPanel = emptyViewer && v.ShowRecentPanel && v.RecentFilesEnabled;
  if (showPanel) {
    if (!panel.shownLastFrame) panel.Refresh(window::host::Hwnd(c));
    const float top = TitleBarInsetFor(window::host::WindowOf(c).fullscreen, window::host::AttachOf(c).framed,
                                       v.TitleBarPinned, window::host::Dpi(c));
    panel.Paint(window::host::GfxOf(c), top,
                window::host::ControlBarOf(c).BarRect(canvas.width, canvas.height, window::host::Dpi(c)).top,
                window::host::Dpi(c));
  } else if (panel.shownLastFrame) {
    panel.hoveredRow = -1;
    panel.closeHot = panel.removeHot = false;
  }
  panel.shownLastFrame = showPanel;
}

// The notices over the view (over the region tool's veil when it shows): the adjustment panel,
// toast and badges, the end-of-list card
// (with its keyboard hint when the keys drive it), the mini title (full screen only), and
// the command palette.
void PaintNotices(AppContext& c, DeviceContext* dc, bool aboveDimmer) {
  CommandPalette& commandPalette = window::host::CommandPaletteOf(c);
  vrellcore::Settings& settings = window::host::SettingsOf(c);
  window::WindowState& window = window::host::WindowOf(c);
  GfxDevice& gfx = window::host::GfxOf(c);
  ExifPanel& exif = window::host::ExifPanelOf(c);
  if (exif.detailed != settings.values.ExifPanelFull) {
    exif.detailed = settings.values.ExifPanelFull;
    exif.dirty = true;
  }
  ExifPanel::Paint(c, dc);
  AdjustPanel::Paint(c, gfx);
  Notification& n = window::host::NotificationOf(c);
  n.rightInset = FilmStrip::RightInset(c);
  n.Paint(gfx, window::host::Hwnd(c), window::host::Dpi(c), aboveDimmer);
  n.PaintBoundaryPrompt(gfx, window::host::Dpi(c), commands::BoundaryPromptTakesKeys(c));
  n.PaintMiniTitle(gfx, window::host::Hwnd(c), window::host::Dpi(c), !window.fullscreen);
  commandPalette.explorerLabel = window::host::AttachOf(c).framed;
  commandPalette.Paint(gfx, window::host::Dpi(c), window.fullscreen);
}

// The Ctrl-drag tip above the control bar, clear of the side film strip.
void PaintRegionTip(AppContext& c, DeviceContext* dc, SizeF canvas) {
  region::search::RegionTip& regionTip = window::host::RegionTipOf(c);
  const bool visible = regionTip.showing && !window::host::WebtoonViewOf(c).active &&
                       !window::host::DualViewOf(c).active && !window::host::QuadViewOf(c).active &&
                       !window::host::SlideshowOf(c).running;
  const float bottom = window::host::ControlBarOf(c).BarRect(canvas.width, canvas.height, window::host::Dpi(c)).top;
  region::search::LayoutCtrlDragTip(c, regionTip, dc, bottom, window::host::Dpi(c), visible,
                                    static_cast<int>(FilmStrip::RightInset(c)));
}

}  // namespace

void DrawFrame(AppContext* ctx, DeviceContext* dc) {
  if (!ctx || !dc) return;
  AppContext& c = *ctx;
  const vrellcore::SettingsValues& v = window::host::SettingsOf(c).values;
  UpdateFrameState(c);
  if (window::host::GridViewOf(c).active) {
    PaintGridFrame(c, dc);
    return;
  }
  EnsureShownBitmaps(c);
  const bool emptyViewer = !window::host::OpeningOf(c).startOpenPending && !window::host::ShownOf(c).shownBitmap &&
                           window::host::DocPath(c).empty() && window::host::FileListOf(c).Count() == 0;
  const bool welcome = emptyViewer && v.ShowWelcomeMsg;
  window::host::WelcomeOf(c).SetAnimating(window::host::Hwnd(c), welcome);
  const SizeF canvas = CanvasSizeOf(c);
  SettleDeferredClear(c, canvas);
  PaintView(c, dc, canvas, emptyViewer, welcome);
  // The text layer's boxes and chip bar lie on the picture, under the region tool's veil.
  if (region::ocr::DismissLayerIfStale(c) || window::host::TextGestureOf(c).kind == 3) {
    region::ocr::PaintLayer(c, dc);
    region::ocr::PaintChips(c, dc);
  }
  // The region tool's veil over the picture, the toasts over the veil, then its handles and bar.
  const region::search::VeilResult veil = region::search::PaintVeil(c, dc);
  PaintNavigationAids(c, dc);
  FilmStrip::Paint(c, dc);
  Slideshow::DrawProgressBar(c);
  PaintRecentPanel(c, canvas, emptyViewer);
  PaintNotices(c, dc, region::search::State(c) != region::search::RegionMode::Idle);
  region::search::PaintOverlay(c, dc, veil);
  PaintControlBar(c, canvas);
  PaintTitleBar(c);
  PaintRegionTip(c, dc, canvas);
  FilmStrip::PaintTooltip(c, dc);
  // The colour picker above everything else.
  region::colorpicker::PaintPanel(c, dc);
}

void DrawFrameCallback(void* user, DeviceContext* dc) { DrawFrame(static_cast<AppContext*>(user), dc); }

void Render(AppContext& ctx) {
  GfxDevice& gfx = window::host::GfxOf(ctx);
  if (window::host::GpuCacheGeneration(ctx) != gfx.deviceGeneration) FlushGpuCaches(ctx);
  ApplyHdrOutputMode(ctx, false);
  gfx.linearFrame = WantsLinearFrame(ctx);
  // The device clears with the canvas colour before the callback runs: take the setting
  // now, or a changed colour would show only from the frame after next.
  gfx.canvasColor = static_cast<uint32_t>(window::host::SettingsOf(ctx).values.CanvasColor);
  gfx.coverExpected = BackdropCoversFrame(ctx, CanvasSizeOf(ctx));
  const bool grid = window::host::GridViewOf(ctx).active;
  gfx.veilExpected = !grid && region::search::State(ctx) != region::search::RegionMode::Idle;
  gfx.overlayExpected = !grid && window::host::ExifPanelOf(ctx).AtRest();
  gfx.RenderFrame(&DrawFrameCallback, &ctx);
}

}  // namespace window
