// The main window's numbered timers.
#include <algorithm>

#include "core/base/image_budget.h"
#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/window/toolkit_warmup.h"
#include "platform/window/window.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/deferred_work.h"
#include "viewer/engine/engine.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/integration/editor_launch.h"
#include "viewer/output/slideshow.h"
#include "viewer/region/region_tools.h"
#include "viewer/render/gfx_device.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/render/viewport.h"
#include "viewer/views/anim_player.h"
#include "viewer/views/control_bar.h"
#include "viewer/views/dual_view.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/nav_buttons.h"
#include "viewer/views/notification.h"
#include "viewer/views/quad_view.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/views/welcome_message.h"
#include "viewer/window/app_window.h"
#include "viewer/window/attach_state.h"
#include "viewer/window/input/input_state.h"
#include "viewer/window/opening/opening_state.h"
#include "viewer/window/window_host.h"

namespace appwindow {
namespace {

bool WelcomeShowing(AppContext& ctx) {
  return !windowhost::OpeningOf(ctx).startOpenPending && windowhost::SettingsOf(ctx).values.ShowWelcomeMsg &&
         !windowhost::ShownOf(ctx).shownBitmap && windowhost::DocPath(ctx).empty() &&
         windowhost::FileListOf(ctx).Count() == 0;
}

void OnWelcomeTimer(AppContext& ctx, HWND hwnd) {
  if (WelcomeShowing(ctx)) {
    InvalidateRect(hwnd, nullptr, FALSE);
  } else {
    windowhost::WelcomeOf(ctx).SetAnimating(hwnd, false);
  }
}

void OnTransitionTimer(AppContext& ctx, HWND hwnd) {
  Slideshow& show = windowhost::SlideshowOf(ctx);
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
  std::unique_ptr<engine::Engine>& engine = windowhost::EngineOf(ctx);
  KillTimer(hwnd, kTimerZoomUpgrade);
  float upscale = 1.0f, displayScale = 1.0f;
  if (!zoomupgrade::DisplayUpscale(ctx, upscale, displayScale)) return;
  if (IsErrorPageCurrent(ctx)) {
    perf::Log("zoom-upgrade", "skip idx=%d upscale=%.2fx why=load-error-page", windowhost::CurrentIndex(ctx), upscale);
    return;
  }
  const std::uint64_t budget = UpgradeBudget();
  const vrellcore::ImageData& img = windowhost::ShownOf(ctx).shownImage;
  if (const char* why = zoomupgrade::CheckUpgradeBudget(ctx, img, budget)) {
    zoomupgrade::LogUpgradeSkip(ctx, img, upscale, false, budget, why);
    return;
  }
  zoomupgrade::lastTriggerBudget = budget;
  perf::Log("zoom-upgrade",
            "trigger idx=%d zoom=%.2f display=%.3f upscale=%.2fx decoded=%ux%u orig=%ux%u budget=%lluMB",
            windowhost::CurrentIndex(ctx), windowhost::ViewportOf(ctx).zoom, displayScale, upscale, img.width,
            img.height, img.srcWidth, img.srcHeight, static_cast<unsigned long long>(Mb(budget)));
  if (engine && windowhost::CurrentIndex(ctx) >= 0)
    engine->RequestZoomUpgradeFull(static_cast<unsigned>(windowhost::CurrentIndex(ctx)));
}

void OnResumeDwell(AppContext& ctx) {
  if (windowhost::ControlBarOf(ctx).sliderDrag) return;
  if (windowhost::ResumeDwellIndex(ctx) == windowhost::CurrentIndex(ctx)) SaveResumePosition(ctx);
  windowhost::ResumeDwellIndex(ctx) = windowhost::CurrentIndex(ctx);
}

void OnLiveScrubTimer(AppContext& ctx, HWND hwnd) {
  double& lastStepMs = windowhost::InputOf(ctx).liveScrub.lastStepMs;
  if (windowhost::ControlBarOf(ctx).sliderDrag && windowhost::SettingsOf(ctx).values.SliderLiveScrub) {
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
  std::unique_ptr<engine::Engine>& engine = windowhost::EngineOf(ctx);
  GfxDevice& gfx = windowhost::GfxOf(ctx);
  if (!engine || engine->fullUpgradeIndex.load() >= 0 || !zoomupgrade::ShownIsReduced(ctx) || !gfx.context) return;
  const vrellcore::ImageData& shown = windowhost::ShownOf(ctx).shownImage;
  const std::uint32_t limit = MaxBitmapSide(gfx.context.get());
  if (limit < shown.srcWidth || limit < shown.srcHeight) return;
  if (IsErrorPageCurrent(ctx)) {
    perf::Log("zoom-upgrade", "loupe skip idx=%d why=load-error-page", windowhost::CurrentIndex(ctx));
    InvalidateRect(hwnd, nullptr, FALSE);
    return;
  }
  const bool tiled = windowhost::ShownOf(ctx).tiledTileSize != 0 && windowhost::ShownOf(ctx).tiledPreview.IsValid();
  const vrellcore::ImageData& decoded = tiled ? windowhost::ShownOf(ctx).tiledPreview : shown;
  const std::uint64_t budget = UpgradeBudget();
  if (const char* why = zoomupgrade::CheckUpgradeBudget(ctx, decoded, budget)) {
    zoomupgrade::LogUpgradeSkip(ctx, decoded, 0.0f, true, budget, why);
    return;
  }
  zoomupgrade::lastTriggerBudget = budget;
  perf::Log("zoom-upgrade", "loupe idx=%d decoded=%ux%u orig=%ux%u", windowhost::CurrentIndex(ctx), decoded.width,
            decoded.height, decoded.srcWidth, decoded.srcHeight);
  if (windowhost::CurrentIndex(ctx) >= 0)
    engine->RequestZoomUpgradeFull(static_cast<unsigned>(windowhost::CurrentIndex(ctx)));
}

void OnLoupeTimer(AppContext& ctx, HWND hwnd) {
  appwindow::InputState& input = windowhost::InputOf(ctx);
  KillTimer(hwnd, kTimerLoupe);
  if (!input.loupeArmed || GetCapture() != hwnd) {
    input.loupeArmed = false;
    input.loupeDragAllowed = false;
    input.loupeHadCapture = false;
    return;
  }
  input.loupeArmed = false;
  input.loupeActive = true;
  // The held press becomes the loupe: it no longer drags the window, navigates on release,
  // pans or starts a plain-drag selection.
  input.loupeDragAllowed = false;
  input.loupeLongDelay = false;
  input.clickNav.armed = false;
  input.panDrag.active = false;
  input.plainDrag.candidate = false;
  perf::Log("view", "loupe on");
  RequestLoupeUpgrade(ctx, hwnd);
  InvalidateRect(hwnd, nullptr, FALSE);
}

void OnListSwappedTimer(AppContext& ctx, HWND hwnd) {
  std::unique_ptr<engine::Engine>& engine = windowhost::EngineOf(ctx);
  filelist::FileList& fileList = windowhost::FileListOf(ctx);
  if (!engine || fileList.IsEnumerating()) return;
  KillTimer(hwnd, kTimerListSwapped);
  if (fileList.AnchorIndex() < 0) engine->OnListSwapped();
}

void OnRegionTipTimer(AppContext& ctx, HWND hwnd) {
  KillTimer(hwnd, kTimerRegionTip);
  regionsearch::RegionTip& tip = windowhost::RegionTipOf(ctx);
  if (windowhost::SettingsOf(ctx).values.RegionTipDismissed || tip.showing || !windowhost::ShownOf(ctx).shownBitmap)
    return;
  if (windowhost::GridViewOf(ctx).active || windowhost::WebtoonViewOf(ctx).active ||
      windowhost::DualViewOf(ctx).active || windowhost::QuadViewOf(ctx).active)
    return;
  if (windowhost::SlideshowOf(ctx).running) return;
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
  commands::DeferredWork::AdjacentQueue& q = windowhost::DeferredOf(ctx).adjacentQueue;
  if (q.count == 0) {
    q = {};
    KillTimer(hwnd, kTimerAdjacent);
    return;
  }
  if (windowhost::OpenGeneration(ctx) != q.openGeneration) {
    perf::Log("nav", "adjacent queue dropped pending=%d (opened something else)", q.count);
    q = {};
    KillTimer(hwnd, kTimerAdjacent);
    return;
  }
  if (windowhost::FileListOf(ctx).IsEnumerating() || !IsWindowEnabled(hwnd) || windowhost::ControlBarOf(ctx).Dragging())
    return;
  const int dir = q.count > 0 ? 1 : -1;
  q.count -= dir;
  if (q.count == 0) KillTimer(hwnd, kTimerAdjacent);
  perf::Log("nav", "adjacent replay dir=%d left=%d", dir, q.count);
  const std::uint32_t before = windowhost::OpenGeneration(ctx);
  commands::GoAdjacentContainer(ctx, dir, q.repeat);
  if (windowhost::OpenGeneration(ctx) != before) {
    q.openGeneration = windowhost::OpenGeneration(ctx);
    return;
  }
  q = {};
  KillTimer(hwnd, kTimerAdjacent);
}

void OnDeferredReenumTimer(AppContext& ctx, HWND hwnd) {
  appwindow::AttachState& attach = windowhost::AttachOf(ctx);
  commands::DeferredWork::DeferredReenum& d = windowhost::DeferredOf(ctx).deferredReenum;
  if (!d.pending) {
    KillTimer(hwnd, kTimerDeferredReenum);
    return;
  }
  if (windowhost::OpenGeneration(ctx) != d.openGeneration) {
    d.pending = false;
    d.keepPath.clear();
    KillTimer(hwnd, kTimerDeferredReenum);
    perf::Log("nav", "reenum deferred dropped (opened something else)");
    return;
  }
  HWND top = attach.framed && attach.frameHwnd ? attach.frameHwnd : hwnd;
  if (windowhost::FileListOf(ctx).IsEnumerating() || !IsWindowEnabled(top) || !IsWindowEnabled(hwnd) ||
      windowhost::ControlBarOf(ctx).Dragging())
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
      if (windowhost::AnimPlayerOf(c).frameCount == 0) {
        KillTimer(hwnd, kTimerAnimation);
      } else if (windowhost::GfxOf(c).context) {
        ShowAnimationFrame(c, hwnd,
                           windowhost::AnimPlayerOf(c).OnTimer(windowhost::GfxOf(c).context.get(), hwnd,
                                                               windowhost::GfxOf(c).deviceGeneration));
      } else if (windowhost::AnimPlayerOf(c).playing || windowhost::AnimPlayerOf(c).pending) {
        // The device is being re-created. The frame clock is one-shot and only a tick arms
        // the next one, so look again shortly or the animation would stay frozen.
        windowhost::AnimPlayerOf(c).ArmTimer(hwnd, 100);
      }
      return 0;
    case kTimerWelcome: OnWelcomeTimer(c, hwnd); return 0;
    case kTimerControlBarFade:
      ControlBar::OnFadeTimer(hwnd, windowhost::Dpi(c));
      return 0;
    case kTimerWebtoonScroll:
      if (windowhost::WebtoonViewOf(c).scrollAnimating && windowhost::WebtoonViewOf(c).active) {
        InvalidateRect(hwnd, nullptr, FALSE);
      } else {
        KillTimer(hwnd, kTimerWebtoonScroll);
        windowhost::WebtoonViewOf(c).scrollAnimating = false;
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
    case kTimerToolkitWarmUp:
      KillTimer(hwnd, kTimerToolkitWarmUp);
      plat::WarmUpToolkit();
      return 0;
    case kTimerWebtoonLoad:
      if (windowhost::WebtoonViewOf(c).oneShot) {
        KillTimer(hwnd, kTimerWebtoonLoad);
        windowhost::WebtoonViewOf(c).oneShot = false;
      }
      if (windowhost::WebtoonViewOf(c).active) WebtoonView::ProcessLoadedPages(c);
      return 0;
    default:
      if (Notification::OnTimer(hwnd, id)) return 0;
      return DefWindowProcW(hwnd, WM_TIMER, id, lParam);
  }
}

}  // namespace appwindow
