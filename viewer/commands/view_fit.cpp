// The fit modes and the enlargement of pictures smaller than the window.
#include "core/base/perf_log.h"
#include "viewer/commands/dispatcher.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/view_commands.h"
#include "viewer/commands/view_steps.h"
#include "viewer/app/app_context.h"

namespace commands {

namespace {

// Toast keys by fit mode; 1 is the stored legacy "fit, enlarging small pictures".
constexpr const char* kFitModeToast[5] = {"Cmd.FitWindow", "Cmd.FitFillSmallEnlarge", "Cmd.FitOriginalSize",
                                          "Cmd.FitHeight", "Cmd.FitWidth"};

// A fit mode belongs to the single-picture view: the other view modes are left first.
void LeaveOtherViewModes(AppContext& ctx) {
  if (ctx.webtoonView.active) WebtoonView::Exit(ctx);
  DualView::TurnOff(ctx);
  if (ctx.quadView.active) {
    QuadView::ReleaseAuxPages(ctx);
    ctx.quadView.active = false;
    perf::Log("mode", "quad off (mode switch)");
    dispatch::Invalidate(ctx);
  }
}

}  // namespace

void SetFitMode(AppContext& ctx, unsigned mode) {
  dispatch::RegionZoomReset(ctx, "fit-mode");
  LeaveOtherViewModes(ctx);
  ctx.viewport.SetFitMode(mode == 2 || mode == 3 || mode == 4 ? mode : 0);
  const bool known = mode <= 4;
  if (known) ctx.settings.values.FitMode = static_cast<int>(mode);
  // The view-method store saves as well; saving here keeps the choice when it cannot.
  ctx.settings.Save();
  PersistViewMethod(ctx);
  perf::Log("view", "fit-mode %d (user)", static_cast<int>(mode));
  if (known) dispatch::Toast(ctx, kFitModeToast[mode], 1000, true);
  dispatch::Invalidate(ctx);
  zoomupgrade::Rearm(ctx, "fit-mode", 0);
  viewsteps::ZoomUpgradeCheck(ctx);
}

void ToggleFitUpscaleSmall(AppContext& ctx) {
  bool& setting = ctx.settings.values.FitUpscaleSmall;
  setting = !setting;
  ctx.settings.Save();
  if (ctx.viewport.upscaleSmall != setting) {
    ctx.viewport.upscaleSmall = setting;
    ctx.viewport.Invalidate();
  }
  perf::Log("view", "fit-upscale %d (user)", setting ? 1 : 0);
  dispatch::Toast(ctx, setting ? "Cmd.UpscaleSmallOn" : "Cmd.UpscaleSmallOff", 1000, true);
  dispatch::Invalidate(ctx);
  viewsteps::ZoomUpgradeCheck(ctx);
}

}  // namespace commands
