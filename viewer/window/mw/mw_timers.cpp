// The main window's numbered timers.
#include <algorithm>

#include "core/base/image_budget.h"
#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "core/decode/svg_helper.h"
#include "platform/window/toolkit_warmup.h"
#include "platform/window/window.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/deferred_work.h"
#include "viewer/engine/engine.h"
#include "viewer/explorer/explorer_frame.h"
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

using app::AppContext;
using output::Slideshow;
using render::GfxDevice;
using render::MaxBitmapSide;

namespace window {

using views::ControlBar;
using views::FilmStrip;
using views::NavButtons;
using views::Notification;
using views::ShowAnimationFrame;
using views::WebtoonView;

namespace {

// True only with nothing shown, no document, an empty list and no start-up open still pending; the
// last condition keeps the message from flashing up before the first picture.
bool WelcomeShowing(AppContext& ctx) {
  return !window::host::OpeningOf(ctx).startOpenPending && window::host::SettingsOf(ctx).values.ShowWelcomeMsg &&
         !window::host::ShownOf(ctx).shownBitmap && window::host::DocPath(ctx).empty() &&
         window::host::FileListOf(ctx).Count() == 0;
}

// Each tick checks anew whether the message still applies, so the animation stops by itself once a
// picture or list arrives.
void OnWelcomeTimer(AppContext& ctx, HWND hwnd) {
  if (WelcomeShowing(ctx)) {
    InvalidateRect(hwnd, nullptr, FALSE);
  } else {
    window::host::WelcomeOf(ctx).SetAnimating(hwnd, false);
  }
}

// Drives the slideshow transition by repainting; the timer ends after 250 ms, but on a visible
// window transitionActive stays set here, so the final repaint still sees it.
void OnTransitionTimer(AppContext& ctx, HWND hwnd) {
  Slideshow& show = window::host::SlideshowOf(ctx);
  if (!show.transitionActive) {
    KillTimer(hwnd, kTimerTransition);
    return;
  }
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives 32
  // ms.
  const unsigned t = GetTickCount() - show.transitionStart;
  if (t >= 250) KillTimer(hwnd, kTimerTransition);
  // When the view sits inside another frame, it is the root that gets minimized, so the root is
  // asked.
  HWND root = GetAncestor(hwnd, GA_ROOT);
  if (!IsIconic(root ? root : hwnd)) {
    InvalidateRect(hwnd, nullptr, FALSE);
  } else if (t >= 250) {
    // A minimized window cannot be relied on to paint, so the transition is ended and its capture
    // released here.
    show.transitionActive = false;
    show.captureBitmap.reset();
    perf::Log("slideshow", "transition ended while minimized");
  }
}

// The memory a full upgrade may use: the image budget, at most 0x7FFF0000 bytes.
std::uint64_t UpgradeBudget() { return std::min<std::uint64_t>(vrellcore::ImageMemoryBudget(), 0x7FFF0000ull); }

std::uint64_t Mb(std::uint64_t bytes) { return bytes / 1048576ull; }

// Runs once per arming: it asks the engine for the full-resolution picture when the current one is
// shown enlarged. An error page or a refusal by the budget test ends the attempt with a log line.
void OnZoomUpgradeTimer(AppContext& ctx, HWND hwnd) {
  std::unique_ptr<engine::Engine>& engine = window::host::EngineOf(ctx);
  KillTimer(hwnd, kTimerZoomUpgrade);
  float upscale = 1.0f, displayScale = 1.0f;
  if (!window::DisplayUpscale(ctx, upscale, displayScale)) return;
  if (IsErrorPageCurrent(ctx)) {
    perf::Log("zoom-upgrade", "skip idx=%d upscale=%.2fx why=load-error-page", window::host::CurrentIndex(ctx),
              upscale);
    return;
  }
  const std::uint64_t budget = UpgradeBudget();
  const vrellcore::ImageData& img = window::host::ShownOf(ctx).shownImage;
  // A non-null result is the reason for refusal; null means the upgrade may go ahead.
  if (const char* why = window::CheckUpgradeBudget(ctx, img, budget)) {
    window::LogUpgradeSkip(ctx, img, upscale, false, budget, why);
    return;
  }
  window::lastTriggerBudget = budget;
  perf::Log("zoom-upgrade",
            "trigger idx=%d zoom=%.2f display=%.3f upscale=%.2fx decoded=%ux%u orig=%ux%u budget=%lluMB",
            window::host::CurrentIndex(ctx), window::host::ViewportOf(ctx).zoom, displayScale, upscale, img.width,
            img.height, img.srcWidth, img.srcHeight, static_cast<unsigned long long>(Mb(budget)));
  if (engine && window::host::CurrentIndex(ctx) >= 0)
    engine->RequestZoomUpgradeFull(static_cast<unsigned>(window::host::CurrentIndex(ctx)));
}

// Saves the position only when two successive ticks find the same index. With a 2000 ms period, a
// page reached just after one tick is recorded at the next and saved at the one after, so it must
// stay for about two to four seconds.
void OnResumeDwell(AppContext& ctx) {
  // While the slider is dragged nothing is compared or recorded, so pages passed on the way do not
  // become the reading position.
  if (window::host::ControlBarOf(ctx).sliderDrag) return;
  if (window::host::ResumeDwellIndex(ctx) == window::host::CurrentIndex(ctx)) SaveResumePosition(ctx);
  window::host::ResumeDwellIndex(ctx) = window::host::CurrentIndex(ctx);
}

void OnLiveScrubTimer(AppContext& ctx, HWND hwnd) {
  // A reference, so the time written below is kept for the next tick.
  double& lastStepMs = window::host::InputOf(ctx).liveScrub.lastStepMs;
  if (window::host::ControlBarOf(ctx).sliderDrag && window::host::SettingsOf(ctx).values.SliderLiveScrub) {
    const double now = perf::NowMs();
    // At least 16 ms must pass between steps, which caps scrubbing at about 60 steps a second even
    // if ticks come faster.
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
  std::unique_ptr<engine::Engine>& engine = window::host::EngineOf(ctx);
  GfxDevice& gfx = window::host::GfxOf(ctx);
  // A non-negative fullUpgradeIndex means an upgrade is already noted, so no second one is asked
  // for. The context is needed for the size limit below.
  if (!engine || engine->fullUpgradeIndex.load() >= 0 || !window::ShownIsReduced(ctx) || !gfx.context) return;
  const vrellcore::ImageData& shown = window::host::ShownOf(ctx).shownImage;
  const std::uint32_t limit = MaxBitmapSide(gfx.context.get());
  // Either side beyond the limit rules it out: with a limit of 16384, a source of 20000 x 3000 is
  // left reduced.
  if (limit < shown.srcWidth || limit < shown.srcHeight) return;
  if (IsErrorPageCurrent(ctx)) {
    perf::Log("zoom-upgrade", "loupe skip idx=%d why=load-error-page", window::host::CurrentIndex(ctx));
    InvalidateRect(hwnd, nullptr, FALSE);
    return;
  }
  // For a tiled picture the budget test and the log work on the valid preview, which is the
  // decoded image in that case.
  const bool tiled = window::host::ShownOf(ctx).tiledTileSize != 0 && window::host::ShownOf(ctx).tiledPreview.IsValid();
  const vrellcore::ImageData& decoded = tiled ? window::host::ShownOf(ctx).tiledPreview : shown;
  const std::uint64_t budget = UpgradeBudget();
  if (const char* why = window::CheckUpgradeBudget(ctx, decoded, budget)) {
    // The loupe has no measured upscale, so 0 is passed, and true marks the entry as coming from
    // the loupe.
    window::LogUpgradeSkip(ctx, decoded, 0.0f, true, budget, why);
    return;
  }
  window::lastTriggerBudget = budget;
  perf::Log("zoom-upgrade", "loupe idx=%d decoded=%ux%u orig=%ux%u", window::host::CurrentIndex(ctx), decoded.width,
            decoded.height, decoded.srcWidth, decoded.srcHeight);
  if (window::host::CurrentIndex(ctx) >= 0)
    engine->RequestZoomUpgradeFull(static_cast<unsigned>(window::host::CurrentIndex(ctx)));
}

// Fires once after the press has been held long enough, and turns that press into the loupe.
void OnLoupeTimer(AppContext& ctx, HWND hwnd) {
  window::InputState& input = window::host::InputOf(ctx);
  KillTimer(hwnd, kTimerLoupe);
  // Without mouse capture the press is no longer ours, so the arming is undone instead of opening
  // a loupe that no button release would close.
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

// Keeps ticking while the list is still being enumerated, because the anchor can be judged only
// afterwards. The engine is told of the swap only when the finished list has no anchor row.
void OnListSwappedTimer(AppContext& ctx, HWND hwnd) {
  std::unique_ptr<engine::Engine>& engine = window::host::EngineOf(ctx);
  filelist::FileList& fileList = window::host::FileListOf(ctx);
  if (!engine || fileList.IsEnumerating()) return;
  KillTimer(hwnd, kTimerListSwapped);
  if (fileList.AnchorIndex() < 0) engine->OnListSwapped();
}

// Shows the region tip if this is a fitting moment: a single picture on screen, no slideshow, no
// region tool in use and the tip not dismissed. The timer is stopped first, so an unfitting moment
// is not retried from here.
void OnRegionTipTimer(AppContext& ctx, HWND hwnd) {
  KillTimer(hwnd, kTimerRegionTip);
  region::search::RegionTip& tip = window::host::RegionTipOf(ctx);
  if (window::host::SettingsOf(ctx).values.RegionTipDismissed || tip.showing || !window::host::ShownOf(ctx).shownBitmap)
    return;
  if (window::host::GridViewOf(ctx).active || window::host::WebtoonViewOf(ctx).active ||
      window::host::DualViewOf(ctx).active || window::host::QuadViewOf(ctx).active)
    return;
  if (window::host::SlideshowOf(ctx).running) return;
  const region::search::RegionMode state = region::search::State(ctx);
  if (state == region::search::RegionMode::Armed || state == region::search::RegionMode::Dragging) return;
  tip.showing = true;
  tip.hovered = false;
  tip.closeHovered = false;
  // The start time is set together with the flag, before the repaint is requested, so the first
  // paint finds a valid start for its animation.
  tip.animStartMs = perf::NowMs();
  InvalidateRect(hwnd, nullptr, FALSE);
  perf::Log("region", "tip show");
}

// Replays queued moves to neighbouring containers, one per tick. The sign of count is the
// direction and its size the number of moves left: -3 runs as three moves back, passing through -2
// and -1 to 0.
void OnAdjacentTimer(AppContext& ctx, HWND hwnd) {
  commands::DeferredWork::AdjacentQueue& q = window::host::DeferredOf(ctx).adjacentQueue;
  if (q.count == 0) {
    q = {};
    KillTimer(hwnd, kTimerAdjacent);
    return;
  }
  // The user has opened something else since the moves were queued, so they no longer refer to the
  // present container.
  if (window::host::OpenGeneration(ctx) != q.openGeneration) {
    perf::Log("nav", "adjacent queue dropped pending=%d (opened something else)", q.count);
    q = {};
    KillTimer(hwnd, kTimerAdjacent);
    return;
  }
  // Not ready yet: the queue and the timer are left alone, and the next tick tries again.
  if (window::host::FileListOf(ctx).IsEnumerating() || !IsWindowEnabled(hwnd) ||
      window::host::ControlBarOf(ctx).Dragging())
    return;
  const int dir = q.count > 0 ? 1 : -1;
  q.count -= dir;
  if (q.count == 0) KillTimer(hwnd, kTimerAdjacent);
  perf::Log("nav", "adjacent replay dir=%d left=%d", dir, q.count);
  const std::uint32_t before = window::host::OpenGeneration(ctx);
  commands::GoAdjacentContainer(ctx, dir, q.repeat);
  // A successful move raises the open generation itself. The queue must adopt the new value, or
  // the next tick would take our own move for a foreign one and drop the rest.
  if (window::host::OpenGeneration(ctx) != before) {
    q.openGeneration = window::host::OpenGeneration(ctx);
    return;
  }
  // The generation did not change, so no container was opened in that direction; the remaining
  // moves would fare no better and are discarded.
  q = {};
  KillTimer(hwnd, kTimerAdjacent);
}

// Runs a postponed re-enumeration once the list is idle, the windows are enabled and no control
// bar drag is on. Until then the timer keeps ticking; opening another source cancels the request.
void OnDeferredReenumTimer(AppContext& ctx, HWND hwnd) {
  window::AttachState& attach = window::host::AttachOf(ctx);
  commands::DeferredWork::DeferredReenum& d = window::host::DeferredOf(ctx).deferredReenum;
  if (!d.pending) {
    KillTimer(hwnd, kTimerDeferredReenum);
    return;
  }
  if (window::host::OpenGeneration(ctx) != d.openGeneration) {
    d.pending = false;
    d.keepPath.clear();
    KillTimer(hwnd, kTimerDeferredReenum);
    perf::Log("nav", "reenum deferred dropped (opened something else)");
    return;
  }
  // A modal dialog may disable the frame rather than the view inside it, so both windows are
  // tested.
  HWND top = attach.framed && attach.frameHwnd ? attach.frameHwnd : hwnd;
  if (window::host::FileListOf(ctx).IsEnumerating() || !IsWindowEnabled(top) || !IsWindowEnabled(hwnd) ||
      window::host::ControlBarOf(ctx).Dragging())
    return;
  KillTimer(hwnd, kTimerDeferredReenum);
  // The request is copied out and cleared before the command runs, so a new request made during
  // that call is not wiped afterwards.
  const std::wstring keep = std::move(d.keepPath);
  const int recurse = d.recurse;
  d.keepPath.clear();
  d.recurse = 2;
  d.pending = false;
  perf::Log("nav", "reenum deferred run keep=%d recurse=%d", keep.empty() ? 0 : 1, recurse);
  commands::ReenumerateFolderKeeping(ctx, keep, recurse);
}

}  // namespace

// Routes each timer id to its handler and returns 0 for those it handled. Some handlers stop their
// timer at once and so act once per arming; the others go on until their own condition ends them.
// Without a context only the animation id is swallowed, and the rest go to the default procedure.
LRESULT HandleTimer(AppContext* ctx, HWND hwnd, WPARAM id, LPARAM lParam) {
  if (!ctx) return id == kTimerAnimation ? 0 : DefWindowProcW(hwnd, WM_TIMER, id, lParam);
  AppContext& c = *ctx;
  switch (id) {
    case kTimerAnimation:
      // No frames means no animation is loaded, so a leftover timer is stopped.
      if (window::host::AnimPlayerOf(c).frameCount == 0) {
        KillTimer(hwnd, kTimerAnimation);
      } else if (window::host::GfxOf(c).context) {
        ShowAnimationFrame(c, hwnd,
                           window::host::AnimPlayerOf(c).OnTimer(window::host::GfxOf(c).context.get(), hwnd,
                                                                 window::host::GfxOf(c).deviceGeneration));
      } else if (window::host::AnimPlayerOf(c).playing || window::host::AnimPlayerOf(c).pending) {
        // The device is being re-created. The frame clock is one-shot and only a tick arms
        // the next one, so look again shortly or the animation would stay frozen.
        window::host::AnimPlayerOf(c).ArmTimer(hwnd, 100);
      }
      return 0;
    case kTimerWelcome: OnWelcomeTimer(c, hwnd); return 0;
    case kTimerControlBarFade:
      ControlBar::OnFadeTimer(hwnd, window::host::Dpi(c));
      return 0;
    case kTimerWebtoonScroll:
      // The tick only requests a repaint. Once the view closes or scrolling ends, the flag is
      // cleared along with the timer, so no stale animation is left for the next opening.
      if (window::host::WebtoonViewOf(c).scrollAnimating && window::host::WebtoonViewOf(c).active) {
        InvalidateRect(hwnd, nullptr, FALSE);
      } else {
        KillTimer(hwnd, kTimerWebtoonScroll);
        window::host::WebtoonViewOf(c).scrollAnimating = false;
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
      integration::FlushPendingReenumerate(c);
      return 0;
    case kTimerRegionZoom:
      region::search::StepZoomAnimation(c);
      return 0;
    case kTimerPlacementSave:
      // Stopped first so that a burst of moves or sizes, each arming the timer again, ends in one
      // save. A hidden window is not saved.
      KillTimer(hwnd, kTimerPlacementSave);
      if (IsWindowVisible(hwnd)) SaveWindowPlacement(c, hwnd, "debounce");
      return 0;
    case kTimerDeferredReenum: OnDeferredReenumTimer(c, hwnd); return 0;
    case kTimerUndoBatch: commands::OnUndoBatchDone(c, 1); return 0;
    case kTimerCropProgress:
      region::search::UpdateCropProgressWatch(c);
      return 0;
    case kTimerFilmTick: FilmStrip::OnTickTimer(c); return 0;
    case kTimerFilmRequest: FilmStrip::OnRequestTimer(c, hwnd); return 0;
    case kTimerZoomDwell:
      window::OnSharpenTimer(c);
      return 0;
    // Work put off until after start-up, done once. The braces are required: the initialised
    // locals would otherwise be in scope at the later case labels, and C++ forbids jumping past
    // their initialisation.
    case kTimerToolkitWarmUp: {
      KillTimer(hwnd, kTimerToolkitWarmUp);
      const double t0 = perf::NowMs();
      plat::WarmUpToolkit();
      const double t1 = perf::NowMs();
      const int dpi = static_cast<int>(GetDpiForWindow(hwnd));
      explorer::WarmUpFonts(dpi);
      explorer::WarmUpChromeIcons(dpi);
      const double t2 = perf::NowMs();
      // A start whose icons were kept left the SVG helper for now; pictures and icons after
      // the first frame find it started.
      vrellcore::PrestartSvgRenderHelper();
      perf::Log("startup", "warm-up toolkit %.1fms explorer %.1fms helper %.1fms", t1 - t0, t2 - t1, perf::NowMs() - t2);
      return 0;
    }
    case kTimerWebtoonLoad:
      // A one-shot arming is ended before the pages are processed, so an arming made during that
      // work is not cancelled here.
      if (window::host::WebtoonViewOf(c).oneShot) {
        KillTimer(hwnd, kTimerWebtoonLoad);
        window::host::WebtoonViewOf(c).oneShot = false;
      }
      if (window::host::WebtoonViewOf(c).active) WebtoonView::ProcessLoadedPages(c);
      return 0;
    default:
      // Notifications use ids not listed above, so they are offered the tick before the default
      // procedure gets it.
      if (Notification::OnTimer(hwnd, id)) return 0;
      return DefWindowProcW(hwnd, WM_TIMER, id, lParam);
  }
}

}  // namespace window
