// The choice of HDR output and the control bar's hidden setting.
#include <algorithm>
#include <string>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/window/window.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/dispatcher.h"
#include "viewer/commands/view_commands.h"
#include "viewer/commands/view_steps.h"
#include "viewer/commands/window_fit_state.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/render/gfx_device.h"
#include "viewer/views/control_bar.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/notification.h"
#include "viewer/views/views_host.h"
#include "viewer/views/window_entries.h"

using app::AppContext;

namespace commands {

using foundation::Lang;
using views::ControlBar;
using views::FilmStrip;
using views::Notification;

namespace {

// Changes two display settings on command, saves each at once and makes the window follow. For HDR
// output the device and window are updated before the message is composed, so the notification and
// the log describe the state after the change. Toggling the control bar can also start the timed
// window fit again, after clearing what the last fit remembered.
constexpr const char* kHdrModeLabel[3] = {"Menu.HdrOff", "Menu.HdrAuto", "Menu.HdrOn"};

}  // namespace

void SetHdrOutputMode(AppContext& ctx, int mode) {
  // Keeps the value a valid index into the three labels: -1 becomes 0 and 7 becomes 2.
  mode = std::clamp(mode, 0, 2);
  views::host::SettingsOf(ctx).values.HdrDisplayOutput = mode;
  views::host::SettingsOf(ctx).Save();
  views::host::GfxOf(ctx).RefreshDisplayCaps(true);
  window::UpdateHdrDecodeBoost(ctx);
  window::ApplyHdrOutputMode(ctx, true);
  commands::Invalidate(ctx);
  std::wstring text = Lang("Menu.PopupHdrOutput");
  text += L": ";
  text += Lang(kHdrModeLabel[mode]);
  text += L" \u2014 ";
  text += window::HdrStatusText(ctx);
  Notification::Show(views::host::Hwnd(ctx), text, 1800, Notification::Ordinary);
  perf::Log("hdr", "menu mode=%d capable=%d outputFp16=%d", mode, views::host::GfxOf(ctx).displayHdr ? 1 : 0,
            views::host::GfxOf(ctx).hdrOutput ? 1 : 0);
}

void CycleHdrOutputMode(AppContext& ctx) {
  const int current = views::host::SettingsOf(ctx).values.HdrDisplayOutput;
  // Auto is stored as 1 and on as 2, so the stored values run 0, 2, 1, 0; any unexpected value
  // goes to 0.
  SetHdrOutputMode(ctx, current == 0 ? 2 : current == 2 ? 1 : 0);
}

void ToggleControlBarHidden(AppContext& ctx) {
  // Without loaded settings nothing is toggled, and the save below cannot write unloaded values
  // over the stored ones.
  if (!views::host::SettingsOf(ctx).savedValid) {
    perf::Log("shell", "controlbar hide-toggle ignored (settings not loaded)");
    return;
  }
  ControlBar& bar = views::host::ControlBarOf(ctx);
  // While the bar's slider or scrubber is dragged the toggle waits.
  if (bar.Dragging()) {
    perf::Log("shell", "controlbar hide-toggle ignored (bar busy)");
    return;
  }
  vrellcore::SettingsValues& v = views::host::SettingsOf(ctx).values;
  v.ControlBarHidden = !v.ControlBarHidden;
  views::host::SettingsOf(ctx).Save();
  // The bar reads the setting through its binding on the next paint.
  commands::Invalidate(ctx);
  if (v.FilmstripLayout != 0 && v.FilmstripLayout != 2 && FilmStrip::SuppressReason(ctx) == 0 && !bar.pinned &&
      v.AutoFitWindow) {
    AutoFitMemory& memory = AutoFitState(ctx);
    // An unforced fit skips a document whose path and size match the last one fitted. An empty
    // path fails that comparison, so the same picture can be fitted again.
    memory.lastFittedPath.clear();
    memory.unmaximizePath.clear();
    const bool eligible = CanAutoFitWindow(ctx);
    // Setting a timer that is already pending restarts it, so toggles less than 120 ms apart lead
    // to one tick after the last of them.
    if (eligible && views::host::Hwnd(ctx)) SetTimer(views::host::Hwnd(ctx), window::kTimerAutoFit, 120, nullptr);
    perf::Log("autofit", "rearm why=%s eligible=%d%s", "filmstrip-dock", eligible ? 1 : 0, "");
  }
  const bool hidden = v.ControlBarHidden;
  const char* key = hidden ? "Cmd.ControlBarHidden" : "Cmd.ControlBarUnhidden";
  commands::Toast(ctx, key, hidden ? 3000 : 1500, false);
  perf::Log("shell", "controlbar hide-toggle hidden=%d pinned=%d toast=%s", hidden ? 1 : 0, bar.pinned ? 1 : 0, key);
}

}  // namespace commands
