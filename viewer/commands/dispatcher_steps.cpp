// The steps several commands share: ending the region tool's selection and zoom history,
// dismissing the text and colour layers, re-arming the window's autofit, toasts, setting
// toggles and the zoom-upgrade check.
#include <string>

#include "core/base/archive_path.h"
#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/registry/registry.h"
#include "platform/window/window.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/dispatcher.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/window_fit_state.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/region/region_tools.h"
#include "viewer/views/adjust_panel.h"
#include "viewer/views/notification.h"
#include "viewer/views/views_host.h"
#include "viewer/views/window_entries.h"

using app::AppContext;

namespace commands {

using foundation::Lang;
using views::AdjustPanelState;
using views::Notification;

void RegionCancel(AppContext& ctx) {
  if (region::search::State(ctx) == region::search::RegionMode::Adjust) region::search::CancelSelection(ctx);
}

void RegionZoomReset(AppContext& ctx, const char* why) {
  // The settle ends the animation at its target and stops its timer.
  if (region::search::ZoomAnimationRunning(ctx)) region::search::SettleZoom(ctx, false);
  auto& stack = region::search::ZoomStack();
  if (!stack.empty()) {
    perf::Log("region", "zoom clear depth=%d why=%s", static_cast<int>(stack.size()), why ? why : "");
    stack.clear();
  }
}

void RegionReset(AppContext& ctx, const char* why) {
  RegionCancel(ctx);
  RegionZoomReset(ctx, why);
}

void DismissLayers(AppContext& ctx) {
  region::ocr::DismissLayer(ctx);
  region::colorpicker::Dismiss(ctx);
}

void RearmAutoFit(AppContext& ctx, const char* why) { RearmWindowAutoFit(ctx, why ? why : ""); }

void Invalidate(AppContext& ctx) {
  if (HWND hwnd = views::host::Hwnd(ctx)) InvalidateRect(hwnd, nullptr, FALSE);
}

void Toast(AppContext& ctx, const char* key, unsigned durationMs, bool transient) {
  Notification::Show(views::host::Hwnd(ctx), Lang(key), durationMs,
                     transient ? Notification::Transient : Notification::Ordinary);
}

void ToastText(AppContext& ctx, const std::wstring& text, unsigned durationMs) {
  Notification::Show(views::host::Hwnd(ctx), text, durationMs, Notification::Ordinary);
}

bool ToggleSetting(AppContext& ctx, bool& value) {
  value = !value;
  views::host::SettingsOf(ctx).Save();
  return value;
}

void StoreSetting(AppContext& ctx, int& field, int value) {
  field = value;
  views::host::SettingsOf(ctx).Save();
}

bool InExplorerUiMode(AppContext& ctx) {
  const HWND frame = views::host::FrameHwnd(ctx);
  return views::host::Framed(ctx) && frame && IsWindow(frame);
}

std::wstring TargetPathOutsideArchive(const std::wstring& path) {
  std::wstring archive;
  return archivepath::SplitEntryPath(path, &archive, nullptr) ? archive : path;
}

}  // namespace commands

namespace views {

// The adjust panel's open flag and its hover and drag rows: flipped by its command, closed
// by Escape, read by the panel once it is drawn.
bool AdjustPanelOpen(AppContext& ctx) { return views::host::AdjustPanelOf(ctx).open; }

void CloseAdjustPanel(AppContext& ctx) {
  AdjustPanelState& panel = views::host::AdjustPanelOf(ctx);
  panel.open = false;
  panel.hoveredSlider = -1;
  panel.draggedSlider = -1;
}

}  // namespace views
