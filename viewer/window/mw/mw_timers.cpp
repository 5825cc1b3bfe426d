// The main window's numbered timers.
#include <algorithm>

#include "core/base/image_budget.h"
#include "core/base/perf_log.h"
#include "platform/window/window.h"
#include "viewer/commands/commands.h"
#include "viewer/app/app_context.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/integration/editor_launch.h"
#include "viewer/region/region_tools.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/window/app_window.h"

namespace appwindow {
namespace {

bool WelcomeShowing(AppContext& ctx) {
  return !ctx.opening.startOpenPending && ctx.settings.values.ShowWelcomeMsg && !ctx.shown.shownBitmap &&
         ctx.docPath.empty() && ctx.fileList.Count() == 0;
}

void OnWelcomeTimer(AppContext& ctx, HWND hwnd) {
  if (WelcomeShowing(ctx)) {
    InvalidateRect(hwnd, nullptr, FALSE);
  } else {
    ctx.welcome.SetAnimating(hwnd, false);
  }
}

void OnTransitionTimer(AppContext& ctx, HWND hwnd) {
  Slideshow& show = ctx.slideshow;
  if (!show.transitionActive) {
    KillTimer(hwnd, kTimerTransition);
    return;
  }
  const unsigned t = GetTickCount() - show.transitionStart;
  if (t >= 250) KillTimer(hwnd, kTimerTransition);
  HWND root = GetAncestor(hwnd, GA_ROOT);
  if (!IsIconic(root ? root : hwnd)) {
    InvalidateRect(hwnd, nullptr, FALSE);
  } else if (t >= 250) {
    show.transitionActive = false;
    show.captureBitmap.reset();
    perf::Log("slideshow", "transition ended while minimized");
  }
}

// The memory a full upgrade may use: the image budget, at most 0x7FFF0000 bytes.
std::uint64_t UpgradeBudget() { return std::min<std::uint64_t>(vrellcore::ImageMemoryBudget(), 0x7FFF0000ull); }

std::uint64_t Mb(std::uint64_t bytes) { return bytes / 1048576ull; }

void OnZoomUpgradeTimer(AppContext& ctx, HWND hwnd) {
  KillTimer(hwnd, kTimerZoomUpgrade);
  float upscale = 1.0f, displayScale = 1.0f;
  if (!zoomupgrade::DisplayUpscale(ctx, upscale, displayScale)) return;
  if (IsErrorPageCurrent(ctx)) {
    perf::Log("zoom-upgrade", "skip idx=%d upscale=%.2fx why=load-error-page", ctx.currentIndex, upscale);
    return;
  }
  const std::uint64_t budget = UpgradeBudget();
  const vrellcore::ImageData& img = ctx.shown.shownImage;
  if (const char* why = zoomupgrade::CheckUpgradeBudget(ctx, img, budget)) {
    zoomupgrade::LogUpgradeSkip(ctx, img, upscale, false, budget, why);
    return;
  }
  zoomupgrade::lastTriggerBudget = budget;
  perf::Log("zoom-upgrade",
            "trigger idx=%d zoom=%.2f display=%.3f upscale=%.2fx decoded=%ux%u orig=%ux%u budget=%lluMB",
            ctx.currentIndex, ctx.viewport.zoom, displayScale, upscale, img.width, img.height, img.srcWidth,
            img.srcHeight, static_cast<unsigned long long>(Mb(budget)));
  if (ctx.engine && ctx.currentIndex >= 0) ctx.engine->RequestZoomUpgradeFull(static_cast<unsigned>(ctx.currentIndex));
}

void OnResumeDwell(AppContext& ctx) {
  if (ctx.controlBar.sliderDrag) return;
  if (ctx.resumeDwellIndex == ctx.currentIndex) SaveResumePosition(ctx);
  ctx.resumeDwellIndex = ctx.currentIndex;
}

void OnLiveScrubTimer(AppContext& ctx, HWND hwnd) {
  static double lastStepMs = 0;
  if (ctx.controlBar.sliderDrag && ctx.settings.values.SliderLiveScrub) {
    const double now = perf::NowMs();
    if (now - lastStepMs >= 16) {
      lastStepMs = now;
      LiveScrubStep(ctx);
    }
  } else {
    KillTimer(hwnd, kTimerLiveScrub);
  }
}

// Under a loupe that just came on: the full-resolution picture, when the device can hold it
// and the refusal test lets it through.
void RequestLoupeUpgrade(AppContext& ctx, HWND hwnd) {
  if (!ctx.engine || ctx.engine->fullUpgradeIndex.load() >= 0 || !zoomupgrade::ShownIsReduced(ctx) || !ctx.gfx.context)
    return;
  const vrellcore::ImageData& shown = ctx.shown.shownImage;
  const std::uint32_t limit = MaxBitmapSide(ctx.gfx.context.get());
  if (limit < shown.srcWidth || limit < shown.srcHeight) return;
  if (IsErrorPageCurrent(ctx)) {
    perf::Log("zoom-upgrade", "loupe skip idx=%d why=load-error-page", ctx.currentIndex);
    InvalidateRect(hwnd, nullptr, FALSE);
    return;
  }
  const bool tiled = ctx.shown.tiledTileSize != 0 && ctx.shown.tiledPreview.IsValid();
  const vrellcore::ImageData& decoded = tiled ? ctx.shown.tiledPreview : shown;
  const std::uint64_t budget = UpgradeBudget();
  if (const char* why = zoomupgrade::CheckUpgradeBudget(ctx, decoded, budget)) {
    zoomupgrade::LogUpgradeSkip(ctx, decoded, 0.0f, true, budget, why);
    return;
  }
  zoomupgrade::lastTriggerBudget = budget;
  perf::Log("zoom-upgrade", "loupe idx=%d decoded=%ux%u orig=%ux%u", ctx.currentIndex, decoded.width, decoded.height,
            decoded.srcWidth, decoded.srcHeight);
  if (ctx.currentIndex >= 0) ctx.engine->RequestZoomUpgradeFull(static_cast<unsigned>(ctx.currentIndex));
}

void OnLoupeTimer(AppContext& ctx, HWND hwnd) {
  KillTimer(hwnd, kTimerLoupe);
  if (!ctx.input.loupeArmed || GetCapture() != hwnd) {
    ctx.input.loupeArmed = false;
    ctx.input.loupeDragAllowed = false;
    ctx.input.loupeHadCapture = false;
    return;
  }
  ctx.input.loupeArmed = false;
  ctx.input.loupeActive = true;
  // The held press becomes the loupe: it no longer drags the window, navigates on release,
  // pans or starts a plain-drag selection.
  ctx.input.loupeDragAllowed = false;
  ctx.input.loupeLongDelay = false;
  ctx.input.clickNav.armed = false;
  ctx.input.panDrag.active = false;
  ctx.input.plainDrag.candidate = false;
  perf::Log("view", "loupe on");
  RequestLoupeUpgrade(ctx, hwnd);
  InvalidateRect(hwnd, nullptr, FALSE);
}

void OnListSwappedTimer(AppContext& ctx, HWND hwnd) {
  if (!ctx.engine || ctx.fileList.IsEnumerating()) return;
  KillTimer(hwnd, kTimerListSwapped);
  if (ctx.fileList.AnchorIndex() < 0) ctx.engine->OnListSwapped();
}

void OnRegionTipTimer(AppContext& ctx, HWND hwnd) {
  KillTimer(hwnd, kTimerRegionTip);
  regionsearch::RegionTip& tip = ctx.regionTip;
  if (ctx.settings.values.RegionTipDismissed || tip.showing || !ctx.shown.shownBitmap) return;
  if (ctx.gridView.active || ctx.webtoonView.active || ctx.dualView.active || ctx.quadView.active) return;
  if (ctx.slideshow.running) return;
  const regionsearch::RegionMode state = regionsearch::State(ctx);
  if (state == regionsearch::RegionMode::Armed || state == regionsearch::RegionMode::Dragging) return;
  tip.showing = true;
  tip.hovered = false;
  tip.closeHovered = false;
  tip.animStartMs = perf::NowMs();
  InvalidateRect(hwnd, nullptr, FALSE);
  perf::Log("region", "tip show");
}

void OnAdjacentTimer(AppContext& ctx, HWND hwnd) {
  commands::DeferredWork::AdjacentQueue& q = ctx.deferred.adjacentQueue;
  if (q.count == 0) {
    q = {};
    KillTimer(hwnd, kTimerAdjacent);
    return;
  }
  if (ctx.openGeneration != q.openGeneration) {
    perf::Log("nav", "adjacent queue dropped pending=%d (opened something else)", q.count);
    q = {};
    KillTimer(hwnd, kTimerAdjacent);
    return;
  }
  if (ctx.fileList.IsEnumerating() || !IsWindowEnabled(hwnd) || ctx.controlBar.Dragging()) return;
  const int dir = q.count > 0 ? 1 : -1;
  q.count -= dir;
  if (q.count == 0) KillTimer(hwnd, kTimerAdjacent);
  perf::Log("nav", "adjacent replay dir=%d left=%d", dir, q.count);
  const std::uint32_t before = ctx.openGeneration;
  commands::GoAdjacentContainer(ctx, dir, q.repeat);
  if (ctx.openGeneration != before) {
    q.openGeneration = ctx.openGeneration;
    return;
  }
  q = {};
  KillTimer(hwnd, kTimerAdjacent);
}

void OnDeferredReenumTimer(AppContext& ctx, HWND hwnd) {
  commands::DeferredWork::DeferredReenum& d = ctx.deferred.deferredReenum;
  if (!d.pending) {
    KillTimer(hwnd, kTimerDeferredReenum);
    return;
  }
  if (ctx.openGeneration != d.openGeneration) {
    d.pending = false;
    d.keepPath.clear();
    KillTimer(hwnd, kTimerDeferredReenum);
    perf::Log("nav", "reenum deferred dropped (opened something else)");
    return;
  }
  HWND top = ctx.attach.framed && ctx.attach.frameHwnd ? ctx.attach.frameHwnd : hwnd;
  if (ctx.fileList.IsEnumerating() || !IsWindowEnabled(top) || !IsWindowEnabled(hwnd) || ctx.controlBar.Dragging())
    return;
  KillTimer(hwnd, kTimerDeferredReenum);
  const std::wstring keep = std::move(d.keepPath);
  const int recurse = d.recurse;
  d.keepPath.clear();
  d.recurse = 2;
  d.pending = false;
  perf::Log("nav", "reenum deferred run keep=%d recurse=%d", keep.empty() ? 0 : 1, recurse);
  commands::ReenumerateFolderKeeping(ctx, keep, recurse);
}

}  // namespace

LRESULT HandleTimer(AppContext* ctx, HWND hwnd, WPARAM id, LPARAM lParam) {
  if (!ctx) return id == kTimerAnimation ? 0 : DefWindowProcW(hwnd, WM_TIMER, id, lParam);
  AppContext& c = *ctx;
  switch (id) {
    case kTimerAnimation:
      if (c.animPlayer.frameCount == 0) {
        KillTimer(hwnd, kTimerAnimation);
      } else if (c.gfx.context) {
        ShowAnimationFrame(c, hwnd, c.animPlayer.OnTimer(c.gfx.context.get(), hwnd, c.gfx.deviceGeneration));
      } else if (c.animPlayer.playing || c.animPlayer.pending) {
        // The device is being re-created. The frame clock is one-shot and only a tick arms
        // the next one, so look again shortly or the animation would stay frozen.
        c.animPlayer.ArmTimer(hwnd, 100);
      }
      return 0;
    case kTimerWelcome: OnWelcomeTimer(c, hwnd); return 0;
    case kTimerControlBarFade: ControlBar::OnFadeTimer(hwnd, c.dpi); return 0;
    case kTimerWebtoonScroll:
      if (c.webtoonView.scrollAnimating && c.webtoonView.active) {
        InvalidateRect(hwnd, nullptr, FALSE);
      } else {
        KillTimer(hwnd, kTimerWebtoonScroll);
        c.webtoonView.scrollAnimating = false;
      }
      return 0;
    case kTimerSlideshow: Slideshow::Tick(c); return 0;
    case kTimerTransition: OnTransitionTimer(c, hwnd); return 0;
    case kTimerZoomUpgrade: OnZoomUpgradeTimer(c, hwnd); return 0;
    case kTimerNavButtons: NavButtons::OnFadeTimer(c); return 0;
    case kTimerResumeDwell: OnResumeDwell(c); return 0;
    case kTimerIdleCursor: HideIdleCursor(c, hwnd); return 0;
    case kTimerAutoFit: commands::AutoFitWindowToImage(c); return 0;
    case kTimerLiveScrub: OnLiveScrubTimer(c, hwnd); return 0;
    case kTimerFolderChanges: ApplyPendingFolderChanges(c, hwnd); return 0;
    case kTimerHdrOff: OnHdrOffTimer(c); return 0;
    case kTimerLoupe: OnLoupeTimer(c, hwnd); return 0;
    case kTimerListSwapped: OnListSwappedTimer(c, hwnd); return 0;
    case kTimerRegionTip: OnRegionTipTimer(c, hwnd); return 0;
    case kTimerAdjacent: OnAdjacentTimer(c, hwnd); return 0;
    case kTimerEditorReenum:
      KillTimer(hwnd, kTimerEditorReenum);
      editorlaunch::FlushPendingReenumerate(c);
      return 0;
    case kTimerRegionZoom: regionsearch::StepZoomAnimation(c); return 0;
    case kTimerPlacementSave:
      KillTimer(hwnd, kTimerPlacementSave);
      if (IsWindowVisible(hwnd)) SaveWindowPlacement(c, hwnd, "debounce");
      return 0;
    case kTimerDeferredReenum: OnDeferredReenumTimer(c, hwnd); return 0;
    case kTimerUndoBatch: commands::OnUndoBatchDone(c, 1); return 0;
    case kTimerCropProgress: regionsearch::UpdateCropProgressWatch(c); return 0;
    case kTimerFilmTick: FilmStrip::OnTickTimer(c); return 0;
    case kTimerFilmRequest: FilmStrip::OnRequestTimer(c, hwnd); return 0;
    case kTimerZoomDwell: zoomupgrade::OnSharpenTimer(c); return 0;
    case kTimerWebtoonLoad:
      if (c.webtoonView.oneShot) {
        KillTimer(hwnd, kTimerWebtoonLoad);
        c.webtoonView.oneShot = false;
      }
      if (c.webtoonView.active) WebtoonView::ProcessLoadedPages(c);
      return 0;
    default:
      if (Notification::OnTimer(hwnd, id)) return 0;
      return DefWindowProcW(hwnd, WM_TIMER, id, lParam);
  }
}

}  // namespace appwindow
