// The canvas's click zones, the press-and-hold loupe's arming, and dropped files.
#include <vector>

#include "core/base/perf_log.h"
#include "platform/window/window.h"
#include "viewer/commands/navigation.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/view_steps.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/render/viewport.h"
#include "viewer/views/control_bar.h"
#include "viewer/views/dual_view.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/quad_view.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/window/app_window.h"
#include "viewer/window/attach_state.h"
#include "viewer/window/frame_flow.h"
#include "viewer/window/input/input_state.h"
#include "viewer/window/input/pointer.h"
#include "viewer/window/title_bar.h"
#include "viewer/window/window_host.h"

using app::AppContext;
using render::ShownPicture;

namespace window {

using views::ControlBar;
using views::FilmStrip;

// Answers whether the picture is larger than the view, runs the loupe's hold and its ending, turns
// a click into navigation or a bar toggle, and opens dropped files. The pointer handlers call the
// overflow test to choose between panning and the other canvas gestures; the grid, strip, two- and
// four-page views count as not overflowing. ArmLoupe and LoupeOff share the loupe fields of
// InputState and one timer, so every pending or active loupe has to end through code that clears
// both. ClickNavigate runs on release, once the press has proved to be a quick click.
bool ImageOverflowsView(AppContext* ctx) {
  if (!ctx || !window::host::ShownOf(*ctx).shownBitmap) return false;
  if (window::host::GridViewOf(*ctx).active || window::host::WebtoonViewOf(*ctx).active ||
      window::host::DualViewOf(*ctx).active || window::host::QuadViewOf(*ctx).active)
    return false;
  RECT rc{};
  GetClientRect(window::host::Hwnd(*ctx), &rc);
  UpdateViewInsets(*ctx);
  const commands::MeasuredSize size = commands::VisibleSourceSize(*ctx);
  return window::host::ViewportOf(*ctx).Overflows(size.width, size.height, static_cast<float>(rc.right),
                                                  static_cast<float>(rc.bottom));
}

// Refuses, leaving the input state untouched, when there is no picture, two or four pages are
// shown, a comic crop applies or the picture is tiled. The caller must set loupeLongDelay
// beforehand, since the delay is chosen from it here, and set loupeHadCapture and loupeDragAllowed
// only after a true return, since both are reset here.
bool ArmLoupe(AppContext& ctx, HWND hwnd, int x, int y) {
  window::InputState& input = window::host::InputOf(ctx);
  ShownPicture& shown = window::host::ShownOf(ctx);
  if (!shown.shownBitmap || window::host::DualViewOf(ctx).active || window::host::QuadViewOf(ctx).active) return false;
  float crop[4];
  if (ComicCropRect(ctx, crop)) return false;
  if (shown.tiledPreview.IsValid() || !shown.tiledImage.tiles.empty()) return false;
  input.loupePressPoint = input.loupePoint = POINT{x, y};
  input.loupeArmed = true;
  input.loupeActive = false;
  input.loupeDragAllowed = false;
  input.loupeHadCapture = false;
  // A release within 500 ms still counts as a navigation click, so the longer delay keeps the
  // loupe from opening inside that time.
  SetTimer(hwnd, kTimerLoupe, input.loupeLongDelay ? 500 : 300, nullptr);
  return true;
}

// Does nothing when no loupe is pending or active. It clears the drag and capture flags but leaves
// the mouse capture alone, so a caller that needs those flags copies them first and releases the
// capture itself.
void LoupeOff(AppContext& ctx, HWND hwnd) {
  window::InputState& input = window::host::InputOf(ctx);
  if (!input.loupeArmed && !input.loupeActive) return;
  KillTimer(hwnd, kTimerLoupe);
  const bool wasActive = input.loupeActive;
  input.loupeArmed = false;
  input.loupeActive = false;
  input.loupeDragAllowed = false;
  input.loupeHadCapture = false;
  if (wasActive) {
    perf::Log("view", "loupe off");
    InvalidateRect(hwnd, nullptr, FALSE);
  }
}

void ToggleBars(AppContext* ctx, HWND hwnd) {
  if (!ctx) return;
  ControlBar& bar = window::host::ControlBarOf(*ctx);
  const bool was = bar.summoned;
  bar.summoned = !was;
  // A missing setting pointer counts as not hidden. While the bar is hidden by the setting,
  // summoned still flips but no fade is started.
  const bool hidden = bar.hiddenSetting && *bar.hiddenSetting;
  if (!hidden) {
    const char* src = nullptr;
    if (was) {
      src = "unsummon";
    } else {
      bar.shown = true;
      if (bar.opacity < 1.0f) src = "summon";
    }
    if (src) {
      bar.StartTimer(hwnd, src);
      InvalidateRect(hwnd, nullptr, FALSE);
    }
  }
  // Taken from the control bar's earlier state and not from the title bar's own flag, so the two
  // agree after each toggle even if they differed before.
  window::host::TitleBarOf(*ctx).summoned = !was;
  perf::Log("shell", "click-nav zone=center bars=%s", was ? "hide" : "show");
  InvalidateRect(hwnd, nullptr, FALSE);
}

void ClickNavigate(AppContext& ctx, HWND hwnd, int x) {
  RECT rc{};
  GetClientRect(hwnd, &rc);
  const int w = rc.right - static_cast<int>(FilmStrip::RightInset(ctx));
  // With a client width of 1000 and an inset of 100, w is 900 and t is 300: x up to 299 goes back,
  // 300 to 599 toggles the bars, and 600 onwards goes forward.
  const int t = w / 3;
  if (x < t) {
    perf::Log("shell", "click-nav zone=left -> prev (idx=%d)", window::host::CurrentIndex(ctx));
    commands::NavigateBy(ctx, -1);
  } else if (x < w - t) {
    ToggleBars(&ctx, hwnd);
  } else {
    perf::Log("shell", "click-nav zone=right -> next (idx=%d)", window::host::CurrentIndex(ctx));
    commands::NavigateBy(ctx, +1);
  }
}

LRESULT OnDropFiles(AppContext* ctx, HWND, WPARAM wParam, LPARAM) {
  HDROP drop = reinterpret_cast<HDROP>(wParam);
  std::vector<std::wstring> paths;
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    const UINT length = DragQueryFileW(drop, i, nullptr, 0);
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
    // The length excludes the terminator, hence the extra element in the buffer; an empty name or
    // a short copy is skipped and the other files still open.
    if (DragQueryFileW(drop, i, buffer.data(), length + 1) == length && length > 0)
      paths.emplace_back(buffer.data(), length);
  }
  // Frees the drop handle after the last query and ahead of the early return, so it is released
  // even without a context or a usable path.
  DragFinish(drop);
  if (!ctx || paths.empty()) return 0;
  HWND top = window::host::AttachOf(*ctx).framed && window::host::AttachOf(*ctx).frameHwnd
                 ? window::host::AttachOf(*ctx).frameHwnd
                 : window::host::Hwnd(*ctx);
  SetForegroundWindow(top);
  OpenPaths(*ctx, paths);
  return 0;
}

}  // namespace window
