// The fit modes and the enlargement of pictures smaller than the window.
#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "viewer/commands/dispatcher.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/view_commands.h"
#include "viewer/commands/view_steps.h"
#include "viewer/render/viewport.h"
#include "viewer/views/dual_view.h"
#include "viewer/views/quad_view.h"
#include "viewer/views/views_host.h"
#include "viewer/views/webtoon_view.h"

namespace commands {

namespace {

// Toast keys by fit mode; 1 is the stored legacy "fit, enlarging small pictures".
constexpr const char* kFitModeToast[5] = {"Cmd.FitWindow", "Cmd.FitFillSmallEnlarge", "Cmd.FitOriginalSize",
                                          "Cmd.FitHeight", "Cmd.FitWidth"};

// A fit mode belongs to the single-picture view: the other view modes are left first.
void LeaveOtherViewModes(AppContext& ctx) {
  if (viewshost::WebtoonViewOf(ctx).active) WebtoonView::Exit(ctx);
  DualView::TurnOff(ctx);
  if (viewshost::QuadViewOf(ctx).active) {
    QuadView::ReleaseAuxPages(ctx);
    viewshost::QuadViewOf(ctx).active = false;
    perf::Log("mode", "quad off (mode switch)");
    dispatch::Invalidate(ctx);
  }
}

}  // namespace

void SetFitMode(AppContext& ctx, unsigned mode) {
  dispatch::RegionZoomReset(ctx, "fit-mode");
  LeaveOtherViewModes(ctx);
  viewshost::ViewportOf(ctx).SetFitMode(mode == 2 || mode == 3 || mode == 4 ? mode : 0);
  const bool known = mode <= 4;
  if (known) viewshost::SettingsOf(ctx).values.FitMode = static_cast<int>(mode);
  // The view-method store saves as well; saving here keeps the choice when it cannot.
  viewshost::SettingsOf(ctx).Save();
  PersistViewMethod(ctx);
  perf::Log("view", "fit-mode %d (user)", static_cast<int>(mode));
  if (known) dispatch::Toast(ctx, kFitModeToast[mode], 1000, true);
  dispatch::Invalidate(ctx);
  zoomupgrade::Rearm(ctx, "fit-mode", 0);
  viewsteps::ZoomUpgradeCheck(ctx);
}

void ToggleFitUpscaleSmall(AppContext& ctx) {
  bool& setting = viewshost::SettingsOf(ctx).values.FitUpscaleSmall;
  setting = !setting;
  viewshost::SettingsOf(ctx).Save();
  if (viewshost::ViewportOf(ctx).upscaleSmall != setting) {
    viewshost::ViewportOf(ctx).upscaleSmall = setting;
    viewshost::ViewportOf(ctx).Invalidate();
  }
  perf::Log("view", "fit-upscale %d (user)", setting ? 1 : 0);
  dispatch::Toast(ctx, setting ? "Cmd.UpscaleSmallOn" : "Cmd.UpscaleSmallOff", 1000, true);
  dispatch::Invalidate(ctx);
  viewsteps::ZoomUpgradeCheck(ctx);
}

}  // namespace commands
