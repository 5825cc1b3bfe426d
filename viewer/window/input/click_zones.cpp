// The canvas's click zones, the press-and-hold loupe's arming, and dropped files.
#include <vector>

#include "core/base/perf_log.h"
#include "platform/window/window.h"
#include "viewer/app/app_context.h"
#include "viewer/commands/navigation.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/view_steps.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/window/app_window.h"
#include "viewer/window/frame_flow.h"
#include "viewer/window/input/pointer.h"

namespace appwindow {

bool ImageOverflowsView(AppContext* ctx) {
  if (!ctx || !ctx->shown.shownBitmap) return false;
  if (ctx->gridView.active || ctx->webtoonView.active || ctx->dualView.active || ctx->quadView.active) return false;
  RECT rc{};
  GetClientRect(ctx->hwnd, &rc);
  UpdateViewInsets(*ctx);
  const commands::viewsteps::MeasuredSize size = commands::viewsteps::VisibleSourceSize(*ctx);
  return ctx->viewport.Overflows(size.width, size.height, static_cast<float>(rc.right), static_cast<float>(rc.bottom));
}

bool ArmLoupe(AppContext& ctx, HWND hwnd, int x, int y) {
  if (!ctx.shown.shownBitmap || ctx.dualView.active || ctx.quadView.active) return false;
  float crop[4];
  if (ComicCropRect(ctx, crop)) return false;
  if (ctx.shown.tiledPreview.IsValid() || !ctx.shown.tiledImage.tiles.empty()) return false;
  ctx.input.loupePressPoint = ctx.input.loupePoint = POINT{x, y};
  ctx.input.loupeArmed = true;
  ctx.input.loupeActive = false;
  ctx.input.loupeDragAllowed = false;
  ctx.input.loupeHadCapture = false;
  SetTimer(hwnd, kTimerLoupe, ctx.input.loupeLongDelay ? 500 : 300, nullptr);
  return true;
}

void LoupeOff(AppContext& ctx, HWND hwnd) {
  if (!ctx.input.loupeArmed && !ctx.input.loupeActive) return;
  KillTimer(hwnd, kTimerLoupe);
  const bool wasActive = ctx.input.loupeActive;
  ctx.input.loupeArmed = false;
  ctx.input.loupeActive = false;
  ctx.input.loupeDragAllowed = false;
  ctx.input.loupeHadCapture = false;
  if (wasActive) {
    perf::Log("view", "loupe off");
    InvalidateRect(hwnd, nullptr, FALSE);
  }
}

void ToggleBars(AppContext* ctx, HWND hwnd) {
  if (!ctx) return;
  ControlBar& bar = ctx->controlBar;
  const bool was = bar.summoned;
  bar.summoned = !was;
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
  ctx->titleBar.summoned = !was;
  perf::Log("shell", "click-nav zone=center bars=%s", was ? "hide" : "show");
  InvalidateRect(hwnd, nullptr, FALSE);
}

void ClickNavigate(AppContext& ctx, HWND hwnd, int x) {
  RECT rc{};
  GetClientRect(hwnd, &rc);
  const int w = rc.right - static_cast<int>(FilmStrip::RightInset(ctx));
  const int t = w / 3;
  if (x < t) {
    perf::Log("shell", "click-nav zone=left -> prev (idx=%d)", ctx.currentIndex);
    commands::NavigateBy(ctx, -1);
  } else if (x < w - t) {
    ToggleBars(&ctx, hwnd);
  } else {
    perf::Log("shell", "click-nav zone=right -> next (idx=%d)", ctx.currentIndex);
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
    if (DragQueryFileW(drop, i, buffer.data(), length + 1) == length && length > 0)
      paths.emplace_back(buffer.data(), length);
  }
  DragFinish(drop);
  if (!ctx || paths.empty()) return 0;
  HWND top = ctx->attach.framed && ctx->attach.frameHwnd ? ctx->attach.frameHwnd : ctx->hwnd;
  SetForegroundWindow(top);
  OpenPaths(*ctx, paths);
  return 0;
}

}  // namespace appwindow
