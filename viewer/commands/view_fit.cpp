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

using app::AppContext;

namespace commands {

using views::DualView;
using views::QuadView;
using views::WebtoonView;

namespace {

// Toast keys by fit mode; 1 is the stored legacy "fit, enlarging small pictures".
constexpr const char* kFitModeToast[5] = {"Cmd.FitWindow", "Cmd.FitFillSmallEnlarge", "Cmd.FitOriginalSize",
                                          "Cmd.FitHeight", "Cmd.FitWidth"};

// A fit mode belongs to the single-picture view: the other view modes are left first.
void LeaveOtherViewModes(AppContext& ctx) {
  if (views::host::WebtoonViewOf(ctx).active) WebtoonView::Exit(ctx);
  DualView::TurnOff(ctx);
  if (views::host::QuadViewOf(ctx).active) {
    QuadView::ReleaseAuxPages(ctx);
    views::host::QuadViewOf(ctx).active = false;
    perf::Log("mode", "quad off (mode switch)");
    commands::Invalidate(ctx);
  }
}

}  // namespace

void SetFitMode(AppContext& ctx, unsigned mode) {
  commands::RegionZoomReset(ctx, "fit-mode");
  LeaveOtherViewModes(ctx);
  views::host::ViewportOf(ctx).SetFitMode(mode == 2 || mode == 3 || mode == 4 ? mode : 0);
  const bool known = mode <= 4;
  if (known) views::host::SettingsOf(ctx).values.FitMode = static_cast<int>(mode);
  // The view-method store saves as well; saving here keeps the choice when it cannot.
  views::host::SettingsOf(ctx).Save();
  PersistViewMethod(ctx);
  perf::Log("view", "fit-mode %d (user)", static_cast<int>(mode));
  if (known) commands::Toast(ctx, kFitModeToast[mode], 1000, true);
  commands::Invalidate(ctx);
  window::Rearm(ctx, "fit-mode", 0);
  commands::ZoomUpgradeCheck(ctx);
}

void ToggleFitUpscaleSmall(AppContext& ctx) {
  bool& setting = views::host::SettingsOf(ctx).values.FitUpscaleSmall;
  setting = !setting;
  views::host::SettingsOf(ctx).Save();
  if (views::host::ViewportOf(ctx).upscaleSmall != setting) {
    views::host::ViewportOf(ctx).upscaleSmall = setting;
    views::host::ViewportOf(ctx).Invalidate();
  }
  perf::Log("view", "fit-upscale %d (user)", setting ? 1 : 0);
  commands::Toast(ctx, setting ? "Cmd.UpscaleSmallOn" : "Cmd.UpscaleSmallOff", 1000, true);
  commands::Invalidate(ctx);
  commands::ZoomUpgradeCheck(ctx);
}

}  // namespace commands
