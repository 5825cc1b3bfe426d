#include "viewer/window/frame_flow.h"

#include <algorithm>
#include <cmath>

#include "core/base/perf_log.h"
#include "platform/gfx/window_bridge.h"
#include "viewer/commands/command_target.h"
#include "viewer/commands/key_handling.h"
#include "viewer/commands/path_utils.h"
#include "viewer/foundation/bookmarkdb.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/metadata/rating.h"
#include "viewer/region/region_escape.h"
#include "viewer/region/region_paint.h"
#include "viewer/region/region_tools.h"
#include "viewer/views/adjust_panel.h"
#include "viewer/app/app_context.h"
#include "viewer/window/app_window.h"
#include "viewer/window/comic_layout.h"
#include "viewer/window/opening/opening.h"

using namespace plat::gfx;

namespace appwindow {

namespace {

bool AnyMultiView(const AppContext& ctx) {
  return ctx.gridView.active || ctx.webtoonView.active || ctx.dualView.active || ctx.quadView.active;
}

bool HasHdrPlane(const vrellcore::ImageData& img) { return img.hdr && img.hdrWidth && img.hdrHeight; }

SizeF CanvasSizeOf(const AppContext& ctx) {
  int w = 0, h = 0;
  if (ctx.hwnd && Bridge().clientPixelSize) Bridge().clientPixelSize(ctx.hwnd, w, h);
  if ((w <= 0 || h <= 0) && ctx.gfx.swapChain) {
    w = static_cast<int>(ctx.gfx.swapChain->Width());
    h = static_cast<int>(ctx.gfx.swapChain->Height());
  }
  return {static_cast<float>(w), static_cast<float>(h)};
}

// The strips and the multi-page views draw the view themselves.
bool OwnViewDraws(AppContext& c) {
  return c.webtoonView.active || (c.quadView.active && c.shown.shownBitmap) ||
         (c.dualView.active && c.shown.shownBitmap && !IsErrorPageCurrent(c));
}

int32_t BackdropLevel(const AppContext& ctx) {
  const vrellcore::SettingsValues& v = ctx.settings.values;
  return ctx.slideshow.running ? v.BlurBgLevel : v.ViewBlurBgLevel;
}

// The frame starts with the single view's backdrop, reused from its bake, opaque and covering
// the whole SDR target.
bool BackdropCoversFrame(AppContext& c, SizeF canvas) {
  const GfxDevice& gfx = c.gfx;
  if (c.gridView.active || gfx.hdrOutput || !gfx.targetBitmap) return false;
  if (OwnViewDraws(c) || IsErrorPageCurrent(c) || !c.shown.shownBitmap) return false;
  const SizeF target = gfx.targetBitmap->Size();
  if (target.width != canvas.width || target.height != canvas.height) return false;
  const int32_t level = BackdropLevel(c);
  return level > 0 && c.renderer.BackdropCoversCanvas(c.shownPath, level, canvas, c.viewport);
}

// The press-and-hold loupe over the whole picture.
void DrawLoupe(AppContext& ctx, DeviceContext* dc, SizeF canvas, const BitmapPtr& bitmap, bool linear) {
  if (!ctx.loupeActive) return;
  ctx.renderer.DrawHoverLoupe(dc, bitmap, canvas, ctx.viewport, ShownSourceSize(ctx), linear,
                              {static_cast<float>(ctx.loupePoint.x), static_cast<float>(ctx.loupePoint.y)}, ctx.dpi,
                              ctx.gfx.deviceGeneration);
}

// The slideshow's motion for this frame: true with the pose when it is live, keeping the
// statistics of its "kenburns pose" line.
bool SlideshowPose(AppContext& ctx, KenBurnsPose& pose) {
  Slideshow& show = ctx.slideshow;
  if (!show.running || (!ctx.settings.values.SlideshowKenBurns && show.kenBurnsGate == -1)) return false;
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
  const vrellcore::SettingsValues& v = ctx.settings.values;
  ShownPicture& s = ctx.shown;
  const GfxDevice& gfx = ctx.gfx;
  const uint32_t g = gfx.deviceGeneration;
  // The blurred backdrop behind the picture, at the slideshow's level while it runs.
  const int32_t level = BackdropLevel(ctx);
  const float shrink = ctx.slideshow.running && level > 0 && v.SlideshowInset ? 0.9f : 1.0f;
  BitmapPtr bitmap = s.shownBitmap;
  bool alreadyLinear = false;
  if (gfx.hdrOutput && gfx.linearFrame && s.shownHdrBitmap) {
    bitmap = s.shownHdrBitmap;
    alreadyLinear = true;
  } else if (!gfx.displayHdr && EffectiveHdrOutputMode(ctx) == 2 && HasHdrPlane(s.shownImage) && !AnyMultiView(ctx) &&
             !ctx.slideshow.transitionActive && s.shownToneMappedBitmap) {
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
  const HWND top = ctx.framed ? ctx.frameHwnd : ctx.hwnd;
  if (level > 0) {
    // Where the opaque picture will cover the backdrop, the backdrop is not drawn.
    RectF covered;
    const bool keepOut = ctx.renderer.OpaquePictureArea(bitmap, canvas, ctx.viewport, source, shrink, cropped, top,
                                                        covered);
    ctx.renderer.DrawBackdrop(dc, s.shownBitmap, ctx.shownPath, canvas, ctx.viewport, g, level,
                              keepOut ? &covered : nullptr);
  }
  KenBurnsPose pose;
  const bool posed = SlideshowPose(ctx, pose);
  // A running transition draws both pictures itself.
  if (ctx.slideshow.transitionActive &&
      Slideshow::DrawTransition(ctx, dc, ShownSourceSize(ctx), posed ? &pose : nullptr)) {
    DrawLoupe(ctx, dc, canvas, uncropped, uncroppedLinear);
    return;
  }
  ctx.renderer.DrawShownImage(dc, bitmap, canvas, ctx.viewport, v.InterpolationMode, v.UpscaleFilter, g, source,
                              alreadyLinear, cropped ? &crop : nullptr, shrink, posed ? &pose : nullptr, top);
  // The grid the picture was just pre-scaled onto, at the fit view a new picture opens in:
  // the read-ahead prepares its neighbours for it, so that showing one is a blit. (A zoomed
  // or panned view moves its grid with every step, which no neighbour is shown on.)
  plat::gfx::PrescaleGrid grid;
  const bool fitView = ctx.viewport.zoom == 1.0f && ctx.viewport.panX == 0 && ctx.viewport.panY == 0;
  if (ctx.engine && bitmap == s.shownBitmap && !cropped && shrink == 1.0f && !posed && fitView &&
      dc->LastPrescaleGrid(bitmap, grid)) {
    const SizeF whole = ShownSourceSize(ctx);
    vrellcore::ShowPrescalePlan plan;
    plan.grid = grid;
    plan.sourceWidth = static_cast<uint32_t>(whole.width);
    plan.sourceHeight = static_cast<uint32_t>(whole.height);
    plan.orientation = s.shownImage.orientation;
    ctx.engine->SetShowPrescalePlan(plan);
  }
  // Full-resolution tiles over the reduced preview.
  if (bitmap == s.shownBitmap && shrink == 1.0f && !s.tiledImage.tiles.empty() && s.tiledImage.generation == g) {
    ctx.renderer.DrawTiled(dc, s.tiledImage, static_cast<float>(s.tiledImage.image.width),
                           static_cast<float>(s.tiledImage.image.height), canvas, ctx.viewport, v.InterpolationMode,
                           v.UpscaleFilter, source);
  }
  DrawLoupe(ctx, dc, canvas, uncropped, uncroppedLinear);
}

}  // namespace

int EffectiveHdrOutputMode(const AppContext& ctx) {
  return ctx.hdrOverride >= 0 ? ctx.hdrOverride : ctx.settings.values.HdrDisplayOutput;
}

bool WantsLinearFrame(const AppContext& ctx) {
  return ctx.gfx.hdrOutput && ctx.gfx.displayHdr && HasHdrPlane(ctx.shown.shownImage) && !AnyMultiView(ctx) &&
         !ctx.slideshow.transitionActive;
}

SizeF ShownSourceSize(const AppContext& ctx) {
  const vrellcore::ImageData& img = ctx.shown.shownImage;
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
  const vrellcore::SettingsValues& v = ctx.settings.values;
  const bool barPinnedOrHidden = ctx.controlBar.pinned || v.ControlBarHidden;
  return BottomStripInsetFor(FilmStrip::IsOn(ctx), FilmStrip::Layout(ctx), barPinnedOrHidden, FilmStrip::SuppressReason(ctx),
                             ctx.dpi);
}

void UpdateViewInsets(AppContext& ctx) {
  const float bottom = BottomStripInset(ctx);
  const float right = FilmStrip::RightInset(ctx);
  const float top = TitleBarInsetFor(ctx.fullscreen, ctx.framed, ctx.settings.values.TitleBarPinned, ctx.dpi);
  ApplyViewInsets(ctx.viewport, top, right, bottom);
}

void RepokeZoomUpgrade(AppContext& ctx, uint32_t generation) {
  const vrellcore::ImageData& img = ctx.shown.shownImage;
  perf::Log("zoom-upgrade", "device-lost repoke idx=%d base=%ux%u orig=%ux%u gen=%u", ctx.currentIndex, img.width,
            img.height, img.srcWidth, img.srcHeight, generation);
  float upscale = 1.0f, displayScale = 1.0f;
  if (zoomupgrade::DisplayUpscale(ctx, upscale, displayScale) && ctx.hwnd)
    SetTimer(ctx.hwnd, kTimerZoomUpgrade, 150, nullptr);
}

void EnsureShownBitmaps(AppContext& ctx) {
  ShownBitmapHooks hooks;
  hooks.effectiveHdrMode = EffectiveHdrOutputMode(ctx);
  hooks.repokeZoomUpgrade = [&ctx](uint32_t g) { RepokeZoomUpgrade(ctx, g); };
  ::EnsureShownBitmaps(ctx.gfx, ctx.shown, hooks);
}

void FlushGpuCaches(AppContext& ctx) {
  const uint32_t g = ctx.gfx.deviceGeneration;
  const uint32_t old = ctx.gpuCacheGeneration;
  ctx.gpuCacheGeneration = g;
  // The animation player's frame bitmap of another device generation.
  int anim = 0;
  AnimPlayer& player = ctx.animPlayer;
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
  Slideshow& show = ctx.slideshow;
  if (show.captureBitmap && show.captureDeviceGeneration != g) {
    show.transitionActive = false;
    show.captureBitmap.reset();
    transition = 1;
  }
  // Icons and scrub previews of the old device; the film strip, the metadata panel and the
  // side pages of the two- and four-page views hold no device bitmaps in their records, so
  // nothing of theirs is dropped.
  int iconFailures = 0;
  const int icons = ctx.iconCache.DropStale(g, &iconFailures);
  int scrub = 0;
  auto& entries = ctx.controlBar.scrubThumbs.entries;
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
  const vrellcore::SettingsValues& v = c.settings.values;
  TitleBar& bar = c.titleBar;
  bar.colour = static_cast<uint32_t>(v.TitleBarColor);
  const bool suppressed = c.framed && !c.fullscreen;
  if (suppressed && !bar.suppressed) {
    bar.hoveredButton = 0;
    bar.revealed = bar.summoned = bar.tooltipShown = bar.iconHovered = bar.leftValid = false;
    bar.tooltipButton = 0;
    bar.opacity = 0;
  }
  bar.suppressed = suppressed;
  bar.exifOpen = c.exifPanel.visible;
  bar.hasGps = c.gpsState.hasGps && c.gpsState.index == c.currentIndex;
  const std::wstring path = c.currentIndex >= 0 ? CurrentImagePath(c) : c.docPath;
  bar.gpsEditable = !path.empty() && commands::SupportsMetadataEdit(path);
  if (path != c.bookmarkCachePath) {
    c.bookmarkCachePath = path;
    c.bookmarkCached = !path.empty() && bookmarkdb::IsOpen() && bookmarkdb::Contains(path);
    c.titleBar.rating = 0;
    if (!path.empty() && path.find(L"::") == std::wstring::npos && !commands::IsArchiveFilePath(path)) {
      int r = -1;
      std::wstring label;
      if (rating::Read(path, &r, label) && r > 0) c.titleBar.rating = r;
    }
  }
  bar.bookmarked = c.bookmarkCached;
  bar.textLayerOn = textocr::LayerActive(c);
  bar.textLayerAvailable = c.shown.shownBitmap && !AnyMultiView(c);
  bar.slideshowRunning = c.slideshow.running;
  bar.framed = c.framed;
  bar.hostMode = c.hostMode;
  TitleBar::Paint(bar, c.gfx, c.iconCache, c.hwnd, c.dpi, v.TitleBarPinned, c.fullscreen);
}

// The control bar's view facts and animation facts, then the bar itself.
void PaintControlBar(AppContext& c, SizeF canvas) {
  ControlBar& bar = c.controlBar;
  ControlBarPaintState state;
  state.fitMode = static_cast<int>(c.viewport.fitMode);
  state.webtoonActive = c.webtoonView.active;
  state.dualActive = c.dualView.active;
  state.quadActive = c.quadView.active;
  state.framed = c.framed;
  state.filmStripShown = FilmStrip::IsOn(c);
  ControlBar::ApplyHiddenSetting(c.hwnd, "frame");
  const AnimPlayer& anim = c.animPlayer;
  bar.animationPresent = anim.frameCount > 1;
  bar.animationPlaying = anim.playing;
  bar.animationFrame = anim.currentFrame;
  bar.animationFrameCount = anim.frameCount;
  if (!ControlBar::IsEngaged(c.hwnd, c.dpi)) bar.animationSectionShown = bar.animationPresent;
  const int count = static_cast<int>(c.fileList.Count());
  bar.Paint(c.gfx, c.iconCache, canvas.width, canvas.height, c.dpi, static_cast<size_t>(count), c.currentIndex, state,
            c.engine.get(), c.settings.values.SliderThumbPreview);
}

namespace {

// The notices' flags, by name (Notification::Paint's aboveDim, PaintBoundaryPrompt's withHint).
constexpr bool kAboveDimmer = true;
constexpr bool kWithKeyHint = true;

// The frame's facts from the settings and the device: layout, insets, the viewport's
// alignment, the canvas and transparency colours, the adjustment chain and the output scale.
void UpdateFrameState(AppContext& c) {
  const vrellcore::SettingsValues& v = c.settings.values;
  GfxDevice& gfx = c.gfx;
  FilmStrip::UpdateLayout(c);
  UpdateViewInsets(c);
  if (c.viewport.alignTop != v.AlignTopWhenTaller || c.viewport.upscaleSmall != v.FitUpscaleSmall) {
    c.viewport.alignTop = v.AlignTopWhenTaller;
    c.viewport.upscaleSmall = v.FitUpscaleSmall;
    c.viewport.Invalidate();
  }
  gfx.canvasColor = static_cast<uint32_t>(v.CanvasColor);
  c.renderer.transparencyMode = v.TransparencyBg >= 0 && v.TransparencyBg <= 4 ? v.TransparencyBg : 0;
  c.renderer.transparencyColor = static_cast<uint32_t>(v.TransparencyColor) & 0xFFFFFFu;
  c.renderer.SetAdjustChain(c.adjustValues, v.InterpolationMode, gfx.deviceGeneration);
  const float absolute = c.shown.shownImage.hdrWhiteScale;
  const float scale = absolute > 0 ? absolute : gfx.SdrScale();
  const bool linear = gfx.hdrOutput && gfx.linearFrame;
  c.renderer.ResetForGeneration(gfx.deviceGeneration);
  if (linear != c.renderer.linear || scale != c.renderer.outputScale) {
    c.renderer.linear = linear;
    c.renderer.outputScale = scale;
    c.renderer.checkerBrush.reset();
    perf::Log("hdr", "renderer %s scale=%.3f", linear ? "linear-target" : "sdr", scale);
  }
  c.viewport.Invalidate();
}

// The grid draws itself and the chrome over it; of the notices only the toast, the badges
// and the end-of-list card, clear of the vertical film strip.
void PaintGridFrame(AppContext& c, DeviceContext* dc) {
  GfxDevice& gfx = c.gfx;
  gfx.ClearIfDeferred();
  GridView::Paint(c, dc);
  AdjustPanel::Paint(c, gfx);
  c.notification.rightInset = FilmStrip::RightInset(c);
  c.notification.Paint(gfx, c.hwnd, c.dpi, !kAboveDimmer);
  c.notification.PaintBoundaryPrompt(gfx, c.dpi, !kWithKeyHint);
  PaintTitleBar(c);
}

// The clear the device left to this frame: the reused backdrop takes its place when it
// covers the whole target; otherwise it is done now, before anything is drawn.
void SettleDeferredClear(AppContext& c, SizeF canvas) {
  GfxDevice& gfx = c.gfx;
  if (!gfx.clearDeferred) return;
  if (BackdropCoversFrame(c, canvas)) gfx.clearDeferred = false;
  else gfx.ClearIfDeferred();
}

// First match wins: strips and multi-page views (drawn by their own views), the load-error
// page, the single picture, the welcome text.
void PaintView(AppContext& c, DeviceContext* dc, SizeF canvas, bool emptyViewer, bool welcome) {
  const vrellcore::SettingsValues& v = c.settings.values;
  if (c.webtoonView.active) {
    WebtoonView::Paint(c, dc);
  } else if (c.quadView.active && c.shown.shownBitmap) {
    QuadView::Paint(c, dc);
  } else if (OwnViewDraws(c)) {
    DualView::Paint(c, dc, BackdropLevel(c));
  } else if (IsErrorPageCurrent(c)) {
    PaintLoadErrorPage(c, dc);
  } else if (c.shown.shownBitmap) {
    DrawSinglePicture(c, dc, canvas);
  } else if (welcome) {
    const bool recentRows = emptyViewer && v.ShowRecentPanel && v.RecentFilesEnabled && !c.recentPanel.rowExists.empty();
    const float topInset = TitleBarInsetFor(c.fullscreen, c.framed, v.TitleBarPinned, c.dpi);
    c.welcome.Paint(c.gfx, v.WelcomeMsg, topInset, c.dpi, recentRows ? 0.38f : 0.5f);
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
  const vrellcore::SettingsValues& v = c.settings.values;
  RecentPanel& panel = c.recentPanel;
  const bool showPanel = emptyViewer && v.ShowRecentPanel && v.RecentFilesEnabled;
  if (showPanel) {
    if (!panel.shownLastFrame) panel.Refresh(c.hwnd);
    const float top = TitleBarInsetFor(c.fullscreen, c.framed, v.TitleBarPinned, c.dpi);
    panel.Paint(c.gfx, top, c.controlBar.BarRect(canvas.width, canvas.height, c.dpi).top, c.dpi);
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
  GfxDevice& gfx = c.gfx;
  ExifPanel& exif = c.exifPanel;
  if (exif.detailed != c.settings.values.ExifPanelFull) {
    exif.detailed = c.settings.values.ExifPanelFull;
    exif.dirty = true;
  }
  ExifPanel::Paint(c, dc);
  AdjustPanel::Paint(c, gfx);
  Notification& n = c.notification;
  n.rightInset = FilmStrip::RightInset(c);
  n.Paint(gfx, c.hwnd, c.dpi, aboveDimmer);
  n.PaintBoundaryPrompt(gfx, c.dpi, commands::BoundaryPromptTakesKeys(c));
  n.PaintMiniTitle(gfx, c.hwnd, c.dpi, !c.fullscreen);
  c.commandPalette.explorerLabel = c.framed;
  c.commandPalette.Paint(gfx, c.dpi, c.fullscreen);
}

// The Ctrl-drag tip above the control bar, clear of the side film strip.
void PaintRegionTip(AppContext& c, DeviceContext* dc, SizeF canvas) {
  const bool visible = c.regionTip.showing && !c.webtoonView.active && !c.dualView.active && !c.quadView.active &&
                       !c.slideshow.running;
  const float bottom = c.controlBar.BarRect(canvas.width, canvas.height, c.dpi).top;
  regionsearch::LayoutCtrlDragTip(c, c.regionTip, dc, bottom, c.dpi, visible,
                                  static_cast<int>(FilmStrip::RightInset(c)));
}

}  // namespace

void DrawFrame(AppContext* ctx, DeviceContext* dc) {
  if (!ctx || !dc) return;
  AppContext& c = *ctx;
  const vrellcore::SettingsValues& v = c.settings.values;
  UpdateFrameState(c);
  if (c.gridView.active) {
    PaintGridFrame(c, dc);
    return;
  }
  EnsureShownBitmaps(c);
  const bool emptyViewer = !c.startOpenPending && !c.shown.shownBitmap && c.docPath.empty() && c.fileList.Count() == 0;
  const bool welcome = emptyViewer && v.ShowWelcomeMsg;
  c.welcome.SetAnimating(c.hwnd, welcome);
  const SizeF canvas = CanvasSizeOf(c);
  SettleDeferredClear(c, canvas);
  PaintView(c, dc, canvas, emptyViewer, welcome);
  // The text layer's boxes and chip bar lie on the picture, under the region tool's veil.
  if (textocr::DismissLayerIfStale(c) || c.textGesture.kind == 3) {
    textocr::PaintLayer(c, dc);
    textocr::PaintChips(c, dc);
  }
  // The region tool's veil over the picture, the toasts over the veil, then its handles and bar.
  const regionsearch::VeilResult veil = regionsearch::PaintVeil(c, dc);
  PaintNavigationAids(c, dc);
  FilmStrip::Paint(c, dc);
  Slideshow::DrawProgressBar(c);
  PaintRecentPanel(c, canvas, emptyViewer);
  PaintNotices(c, dc, regionsearch::State(c) != regionsearch::RegionMode::Idle);
  regionsearch::PaintOverlay(c, dc, veil);
  PaintControlBar(c, canvas);
  PaintTitleBar(c);
  PaintRegionTip(c, dc, canvas);
  FilmStrip::PaintTooltip(c, dc);
  // The colour picker above everything else.
  colorpicker::PaintPanel(c, dc);
}

void DrawFrameCallback(void* user, DeviceContext* dc) { DrawFrame(static_cast<AppContext*>(user), dc); }

void Render(AppContext& ctx) {
  if (ctx.gpuCacheGeneration != ctx.gfx.deviceGeneration) FlushGpuCaches(ctx);
  ApplyHdrOutputMode(ctx, false);
  ctx.gfx.linearFrame = WantsLinearFrame(ctx);
  // The device clears with the canvas colour before the callback runs: take the setting
  // now, or a changed colour would show only from the frame after next.
  ctx.gfx.canvasColor = static_cast<uint32_t>(ctx.settings.values.CanvasColor);
  ctx.gfx.coverExpected = BackdropCoversFrame(ctx, CanvasSizeOf(ctx));
  ctx.gfx.veilExpected = !ctx.gridView.active && regionsearch::State(ctx) != regionsearch::RegionMode::Idle;
  ctx.gfx.RenderFrame(&DrawFrameCallback, &ctx);
}

}  // namespace appwindow
