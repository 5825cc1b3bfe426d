// The choice of HDR output and the control bar's hidden setting.
#include <algorithm>
#include <string>

#include "core/base/perf_log.h"
#include "platform/window/window.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/dispatcher.h"
#include "viewer/commands/view_commands.h"
#include "viewer/commands/view_steps.h"
#include "viewer/app/app_context.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/views/window_entries.h"

namespace commands {

namespace {

constexpr const char* kHdrModeLabel[3] = {"Menu.HdrOff", "Menu.HdrAuto", "Menu.HdrOn"};

}  // namespace

void SetHdrOutputMode(AppContext& ctx, int mode) {
  mode = std::clamp(mode, 0, 2);
  ctx.settings.values.HdrDisplayOutput = mode;
  ctx.settings.Save();
  ctx.gfx.RefreshDisplayCaps(true);
  appwindow::UpdateHdrDecodeBoost(ctx);
  appwindow::ApplyHdrOutputMode(ctx, true);
  dispatch::Invalidate(ctx);
  std::wstring text = Lang("Menu.PopupHdrOutput");
  text += L": ";
  text += Lang(kHdrModeLabel[mode]);
  text += L" \u2014 ";
  text += appwindow::HdrStatusText(ctx);
  Notification::Show(ctx.hwnd, text, 1800, Notification::Ordinary);
  perf::Log("hdr", "menu mode=%d capable=%d outputFp16=%d", mode, ctx.gfx.displayHdr ? 1 : 0,
            ctx.gfx.hdrOutput ? 1 : 0);
}

void CycleHdrOutputMode(AppContext& ctx) {
  const int current = ctx.settings.values.HdrDisplayOutput;
  SetHdrOutputMode(ctx, current == 0 ? 2 : current == 2 ? 1 : 0);
}

void ToggleControlBarHidden(AppContext& ctx) {
  if (!ctx.settings.savedValid) {
    perf::Log("shell", "controlbar hide-toggle ignored (settings not loaded)");
    return;
  }
  ControlBar& bar = ctx.controlBar;
  // While the bar's slider or scrubber is dragged the toggle waits.
  if (bar.Dragging()) {
    perf::Log("shell", "controlbar hide-toggle ignored (bar busy)");
    return;
  }
  vrellcore::SettingsValues& v = ctx.settings.values;
  v.ControlBarHidden = !v.ControlBarHidden;
  ctx.settings.Save();
  // The bar reads the setting through its binding on the next paint.
  dispatch::Invalidate(ctx);
  if (v.FilmstripLayout != 0 && v.FilmstripLayout != 2 && FilmStrip::SuppressReason(ctx) == 0 && !bar.pinned &&
      v.AutoFitWindow) {
    AutoFitMemory& memory = AutoFitState();
    memory.lastFittedPath.clear();
    memory.unmaximizePath.clear();
    const bool eligible = CanAutoFitWindow(ctx);
    if (eligible && ctx.hwnd) SetTimer(ctx.hwnd, appwindow::kTimerAutoFit, 120, nullptr);
    perf::Log("autofit", "rearm why=%s eligible=%d%s", "filmstrip-dock", eligible ? 1 : 0, "");
  }
  const bool hidden = v.ControlBarHidden;
  const char* key = hidden ? "Cmd.ControlBarHidden" : "Cmd.ControlBarUnhidden";
  dispatch::Toast(ctx, key, hidden ? 3000 : 1500, false);
  perf::Log("shell", "controlbar hide-toggle hidden=%d pinned=%d toast=%s", hidden ? 1 : 0, bar.pinned ? 1 : 0, key);
}

}  // namespace commands
