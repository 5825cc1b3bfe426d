// What one press of Esc does: it undoes exactly one layer, from the most transient thing on
// the canvas to the window itself, and logs the step it took.
#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/window/window.h"
#include "viewer/commands/commands_host.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/view_steps.h"
#include "viewer/commands/window_commands.h"
#include "viewer/commands/window_fit_state.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/output/slideshow.h"
#include "viewer/region/region_escape.h"
#include "viewer/region/region_tools.h"
#include "viewer/render/viewport.h"
#include "viewer/views/adjust_panel.h"
#include "viewer/views/notification.h"
#include "viewer/views/views_host.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/views/window_entries.h"

using app::AppContext;
using output::Slideshow;

namespace commands {

using render::Viewport;
using views::Notification;
using views::UiState;
using views::WebtoonView;

namespace {

constexpr UINT_PTR kTimerBoundaryPrompt = 113;

void Step(const char* what) { perf::Log("shell", "esc %s", what); }

void Repaint(AppContext& ctx) {
  if (HWND hwnd = views::host::Hwnd(ctx)) InvalidateRect(hwnd, nullptr, FALSE);
}

// Step 0: panels, tools, the slideshow and the continuous strip's loading.
bool CloseTransient(AppContext& ctx) {
  // The order of these checks is the order in which Esc peels the layers. Each branch returns true
  // after its one step, so whatever lies below waits for the next press.
  Notification& n = views::host::NotificationOf(ctx);
  if (n.promptShown) {
    n.promptShown = false;
    n.promptHoverDir = 0;
    if (HWND hwnd = views::host::Hwnd(ctx)) KillTimer(hwnd, kTimerBoundaryPrompt);
    Repaint(ctx);
    Step("step0 arc-panel-close");
    return true;
  }
  if (views::AdjustPanelOpen(ctx)) {
    views::CloseAdjustPanel(ctx);
    perf::Log("adjust", "panel %s", "close");
    Repaint(ctx);
    Step("step0 adjust-panel-close");
    return true;
  }
  // Cancels in every mode but Idle, whereas RegionCancel in the dispatcher acts only in Adjust
  // mode.
  if (region::search::State(ctx) != region::search::RegionMode::Idle) {
    region::search::CancelSelection(ctx);
    Step("step0 region-cancel");
    return true;
  }
  if (region::ocr::LayerActive(ctx)) {
    region::ocr::DismissLayer(ctx);
    Step("step0 textlayer-dismiss");
    return true;
  }
  if (region::colorpicker::Active(ctx)) {
    // A pinned picker is first only unpinned; the next press dismisses it.
    if (region::colorpicker::Pinned(ctx)) {
      region::colorpicker::Unpin(ctx);
      perf::Log("picker", "esc unpin");
      Repaint(ctx);
    } else {
      region::colorpicker::Dismiss(ctx);
    }
    Step("step0 colorpicker-dismiss");
    return true;
  }
  if (commands::host::SlideshowOf(ctx).running) {
    Slideshow::Toggle(ctx);
    Step("step0 slideshow-stop");
    return true;
  }
  // This call both asks and acts: it stops the loading and reports whether there was any. It
  // stands last so that it runs only when nothing above used up the press.
  if (WebtoonView::StopLoading(ctx)) {
    Step("step0 webtoon-stop-loading");
    return true;
  }
  return false;
}

// All four conditions must hold: a fit-to-height view at zoom 1 with no pan still counts as
// changed, as its fitMode is 3. The comparison is exact and matches the values that ResetView
// sets.
bool ViewIsFitted(const Viewport& vp) { return vp.fitMode == 0 && vp.zoom == 1.0f && vp.panX == 0 && vp.panY == 0; }

// Step 1: one region zoom back, else a zoomed, panned or differently fitted view to its fit.
bool ResetView(AppContext& ctx) {
  // Each press takes back one region zoom. The full reset below is reached only when there was
  // none to take back.
  if (region::search::PopZoom(ctx, "esc")) {
    Step("step1 region-zoom-pop");
    return true;
  }
  // A running animation is brought to its end before the test, so the view is judged by where it
  // was heading and not by a frame in between.
  if (region::search::ZoomAnimationRunning(ctx)) region::search::SettleZoom(ctx, true);
  Viewport& vp = views::host::ViewportOf(ctx);
  if (ViewIsFitted(vp)) return false;
  region::search::ClearPendingPress(ctx);
  if (region::search::ZoomAnimationRunning(ctx)) region::search::SettleZoom(ctx, false);
  auto& stack = region::search::ZoomStack();
  if (!stack.empty()) {
    perf::Log("region", "zoom clear depth=%d why=%s", static_cast<int>(stack.size()), "esc-view-reset");
    stack.clear();
  }
  // The fit mode comes first, and zoom and pan are set after the rearm, so the reset ends at zoom
  // 1 and pan 0 whatever the earlier calls did to them.
  vp.SetFitMode(0);
  window::Rearm(ctx, "esc", 0);
  vp.SetZoom(1.0f);
  vp.SetPan(0, 0);
  vrellcore::Settings& settings = views::host::SettingsOf(ctx);
  // Settings are written only if the stored fit mode differs, so Esc on a view that was merely
  // zoomed or panned saves nothing.
  if (settings.values.FitMode != 0) {
    settings.values.FitMode = 0;
    settings.Save();
  }
  Repaint(ctx);
  commands::ZoomUpgradeCheck(ctx);
  Step("step1 view-reset");
  return true;
}

}  // namespace

// Runs the steps from the innermost layer outwards and stops after the first that had something to
// undo. ResetView is not even called when CloseTransient has used the press.
void HandleEscape(AppContext& ctx) {
  if (CloseTransient(ctx) || ResetView(ctx)) return;
  // Step 2.
  if (views::host::Fullscreen(ctx)) {
    ToggleFullscreen(ctx);
    Step("step2 fullscreen-exit");
    return;
  }
  // Step 3: the window itself.
  if (ExplorerUiMode(ctx)) {
    // With the explorer around the viewer, Esc goes back to the list and never gets as far as
    // minimizing or destroying the window.
    explorer::SetState(ctx, UiState::List, "esc");
    Step("step3 frame-list");
    return;
  }
  // Only the value 1 minimizes; any other setting goes on to destroy the window.
  if (views::host::SettingsOf(ctx).values.EscAction == 1) {
    Step("step3 minimize (escAction=1)");
    if (HWND hwnd = views::host::Hwnd(ctx)) ShowWindow(hwnd, SW_MINIMIZE);
    return;
  }
  // Logged before the call, since DestroyWindow runs the window's destroy handling before it
  // returns.
  Step("step3 destroy");
  if (HWND hwnd = views::host::Hwnd(ctx)) DestroyWindow(hwnd);
}

}  // namespace commands
