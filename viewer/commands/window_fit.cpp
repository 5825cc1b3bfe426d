// The main window sized to the shown picture: the size at which the picture fits without being
// enlarged and without leaving the work area, centred there.
#include <cmath>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/sys/metrics.h"
#include "platform/sys/monitors.h"
#include "platform/window/window.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/commands_host.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/window_commands.h"
#include "viewer/commands/window_fit_state.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/foundation/window_rules.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/render/viewport.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/views_host.h"
#include "viewer/views/window_entries.h"

using app::AppContext;

namespace commands {

using foundation::WindowWorkArea;
using render::TitleBarInsetFor;
using render::Viewport;

namespace {

// Sizes a hair above a whole pixel do not grow by one.
constexpr float kCeilSlack = 0.01f;

int WholePixels(float v) { return static_cast<int>(std::lround(v)); }

float TopInsetOf(AppContext& ctx) {
  return TitleBarInsetFor(views::host::Fullscreen(ctx), views::host::Framed(ctx),
                          views::host::SettingsOf(ctx).values.TitleBarPinned, views::host::Dpi(ctx));
}

}  // namespace

bool ExplorerUiMode(const AppContext& ctx) {
  return views::host::Framed(ctx) && views::host::FrameHwnd(ctx) && IsWindow(views::host::FrameHwnd(ctx));
}

HWND ShapeWindow(const AppContext& ctx) {
  return ExplorerUiMode(ctx) ? views::host::FrameHwnd(ctx) : views::host::Hwnd(ctx);
}

bool SamePath(const std::wstring& a, const std::wstring& b) { return a == b; }

bool PlacementLooksArranged(const WINDOWPLACEMENT& placement, const RECT& windowRect) {
  if (placement.showCmd != SW_SHOWNORMAL) return false;
  const RECT& n = placement.rcNormalPosition;
  return n.right - n.left != windowRect.right - windowRect.left || n.bottom - n.top != windowRect.bottom - windowRect.top;
}

bool IsWindowArranged(HWND hwnd) {
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  RECT r{};
  if (!hwnd || !GetWindowPlacement(hwnd, &wp) || !GetWindowRect(hwnd, &r)) return false;
  return PlacementLooksArranged(wp, r);
}

FitResult ComputeFitSize(const FitGeometry& g, const std::function<float(float)>& reserveFor) {
  FitResult r;
  r.topWhole = static_cast<int>(std::ceil(g.topInset));
  const float availW = static_cast<float>(g.workW) - std::ceil(g.rightInset);
  float availH = static_cast<float>(g.workH - r.topWhole) - std::ceil(g.bottomInset);
  if (availH < 1.0f) availH = 1.0f;
  if (g.displayW > availW || g.displayH > availH) r.scale = std::min(availH / g.displayH, availW / g.displayW);
  const float reserve = g.rightInset > 0.0f && reserveFor ? reserveFor(g.displayW * r.scale) : 0.0f;
  int w = static_cast<int>(std::ceil(g.displayW * r.scale + reserve - kCeilSlack));
  int h = static_cast<int>(std::ceil(g.displayH * r.scale + g.topInset + g.bottomInset - kCeilSlack));
  r.width = std::max(g.minW, std::min(w, g.workW));
  r.height = std::max(g.minH, std::min(h, g.workH));
  return r;
}

namespace {

struct Extent {
  float w = 0, h = 0;
};

// A fit needs a shown picture in a plain viewer window that is not fullscreen and shows no
// error page.
bool CanFit(AppContext& ctx) {
  return views::host::Hwnd(ctx) && !views::host::Fullscreen(ctx) && views::host::ShownOf(ctx).shownImage.IsValid() &&
         !ExplorerUiMode(ctx) && !views::host::Framed(ctx) && commands::host::ErrorPagePath(ctx).empty();
}

// The document the window was last fitted to is fitted again only when asked to.
bool AlreadyFitted(AppContext& ctx, const AutoFitMemory& memory, int docW, int docH) {
  const WindowShapeState& s = commands::host::WindowShapeOf(ctx);
  if (memory.lastFittedPath.empty() || !SamePath(memory.lastFittedPath, views::host::ShownPath(ctx)) ||
      docW != s.fittedSourceW || docH != s.fittedSourceH)
    return false;
  perf::Log("autofit", "skip same-doc idx=%d %dx%d", views::host::CurrentIndex(ctx), docW, docH);
  return true;
}

// The document's size on screen before scaling: the comic crop, then the view's rotation.
Extent DisplayExtent(AppContext& ctx, int docW, int docH) {
  float w = static_cast<float>(docW), h = static_cast<float>(docH);
  float crop[4] = {0, 0, 1, 1};
  if (window::ComicCropRect(ctx, crop)) {
    w *= crop[2] - crop[0];
    h *= crop[3] - crop[1];
  }
  const auto [displayW, displayH] = views::host::ViewportOf(ctx).RotatedExtent(w, h);
  return Extent{displayW, displayH};
}

// The picture's display size against the work area, less the title bar, the bottom strip
// and the film strip's column.
FitGeometry GeometryFor(AppContext& ctx, const Extent& display, const RECT& work) {
  FitGeometry g;
  g.displayW = display.w;
  g.displayH = display.h;
  g.topInset = TopInsetOf(ctx);
  g.bottomInset = window::BottomStripInset(ctx);
  g.workW = work.right - work.left;
  g.workH = work.bottom - work.top;
  g.rightInset = views::FilmStripRightInsetForClientWidth(ctx, static_cast<float>(g.workW));
  g.minW = MulDiv(320, views::host::Dpi(ctx), 96);
  g.minH = MulDiv(240, views::host::Dpi(ctx), 96);
  return g;
}

void RememberFit(AppContext& ctx, AutoFitMemory& memory, int docW, int docH, const FitResult& fit) {
  WindowShapeState& s = commands::host::WindowShapeOf(ctx);
  memory.lastFittedPath = views::host::ShownPath(ctx);
  s.fittedSourceW = docW;
  s.fittedSourceH = docH;
  s.fittedWindowW = fit.width;
  s.fittedWindowH = fit.height;
}

bool WindowRectIs(HWND hwnd, const RECT& target) {
  RECT after{};
  return GetWindowRect(hwnd, &after) && after.left == target.left && after.top == target.top &&
         after.right == target.right && after.bottom == target.bottom;
}

// A maximised window is restored with the target as its normal rectangle (this layer's
// placements are in screen coordinates, like the target). Whether it landed there; a window
// that stays maximised counts as landed, since its restore rectangle is what changed.
bool RestoreMaximizedTo(AppContext& ctx, HWND hwnd, const RECT& target) {
  commands::host::WasMaximized(ctx) = false;
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  if (GetWindowPlacement(hwnd, &wp)) {
    wp.showCmd = SW_SHOWNORMAL;
    wp.rcNormalPosition = target;
    SetWindowPlacement(hwnd, &wp);
  } else {
    ShowWindow(hwnd, SW_RESTORE);
  }
  bool landed = WindowRectIs(hwnd, target);
  if (IsZoomed(hwnd)) {
    commands::host::WasMaximized(ctx) = true;
    landed = true;
  }
  return landed;
}

// A snapped window gets the target as its restore rectangle first; whether it landed there.
bool PlaceArranged(HWND hwnd, const RECT& target) {
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  if (!GetWindowPlacement(hwnd, &wp)) return false;
  const RECT old = wp.rcNormalPosition;
  wp.showCmd = SW_SHOWNOACTIVATE;
  wp.rcNormalPosition = target;
  SetWindowPlacement(hwnd, &wp);
  const bool landed = WindowRectIs(hwnd, target);
  WINDOWPLACEMENT again{};
  again.length = sizeof again;
  GetWindowPlacement(hwnd, &again);
  const RECT& n = again.rcNormalPosition;
  perf::Log("autofit", "place arranged normal=%ld,%ld %ldx%ld -> %d,%d %dx%d landed=%d normal-after=%ld,%ld %ldx%ld",
            static_cast<long>(old.left), static_cast<long>(old.top), static_cast<long>(old.right - old.left),
            static_cast<long>(old.bottom - old.top), static_cast<int>(target.left), static_cast<int>(target.top),
            static_cast<int>(target.right - target.left), static_cast<int>(target.bottom - target.top),
            landed ? 1 : 0, static_cast<long>(n.left), static_cast<long>(n.top),
            static_cast<long>(n.right - n.left), static_cast<long>(n.bottom - n.top));
  return landed;
}

// Moves the window to the target, through its placement when maximised or snapped, and
// directly when that did not land it there (also when the restore of a maximised window kept
// its older normal rectangle).
void MoveWindowTo(AppContext& ctx, HWND hwnd, const RECT& target, bool maximized) {
  bool landed = false;
  if (maximized) landed = RestoreMaximizedTo(ctx, hwnd, target);
  else if (IsWindowVisible(hwnd) && IsWindowArranged(hwnd)) landed = PlaceArranged(hwnd, target);
  if (!landed)
    SetWindowPos(hwnd, nullptr, target.left, target.top, target.right - target.left, target.bottom - target.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

bool FitWindowToPicture(AppContext& ctx, bool force) {
  HWND hwnd = views::host::Hwnd(ctx);
  if (!CanFit(ctx)) return false;
  const plat::gfx::SizeF source = window::ShownSourceSize(ctx);
  if (source.width <= 0 || source.height <= 0) return false;
  const int docW = WholePixels(source.width), docH = WholePixels(source.height);
  AutoFitMemory& memory = AutoFitState(ctx);
  if (!force && AlreadyFitted(ctx, memory, docW, docH)) return false;
  const Extent display = DisplayExtent(ctx, docW, docH);
  if (display.w <= 0 || display.h <= 0) return false;
  RECT work{};
  if (!WindowWorkArea(hwnd, work)) return false;
  const FitGeometry g = GeometryFor(ctx, display, work);
  const FitResult fit =
      ComputeFitSize(g, [&ctx](float scaledW) { return views::FilmStripRightInsetForContentWidth(ctx, scaledW); });
  RememberFit(ctx, memory, docW, docH, fit);
  RECT now{};
  const bool haveRect = GetWindowRect(hwnd, &now) != FALSE;
  const bool maximized = IsZoomed(hwnd) != FALSE;
  const bool sameSize =
      !force && haveRect && now.right - now.left == fit.width && now.bottom - now.top == fit.height;
  perf::Log("autofit", "fit force=%d doc=%dx%d disp=%.0fx%.0f top=%d scale=%.4f win=%dx%d act=%s", force ? 1 : 0, docW,
            docH, static_cast<double>(display.w), static_cast<double>(display.h), fit.topWhole,
            static_cast<double>(fit.scale), fit.width, fit.height,
            sameSize ? "same" : maximized ? "unmax" : "resize");
  if (!sameSize) {
    const int x = work.left + (g.workW - fit.width) / 2;
    const int y = work.top + (g.workH - fit.height) / 2;
    MoveWindowTo(ctx, hwnd, RECT{x, y, x + fit.width, y + fit.height}, maximized);
  }
  LogViewScale(ctx, source.width, source.height, display.w, display.h);
  return !sameSize;
}

void LogViewScale(AppContext& ctx, float sourceW, float sourceH, float displayW, float displayH) {
  if (!perf::IsActive() || !views::host::Hwnd(ctx)) return;
  const float top = TopInsetOf(ctx);
  window::UpdateViewInsets(ctx);
  RECT client{};
  GetClientRect(views::host::Hwnd(ctx), &client);
  const float cw = static_cast<float>(client.right - client.left);
  const float ch = static_cast<float>(client.bottom - client.top);
  float visibleW = sourceW, visibleH = sourceH;
  float crop[4] = {0, 0, 1, 1};
  if (window::ComicCropRect(ctx, crop)) {
    visibleW *= crop[2] - crop[0];
    visibleH *= crop[3] - crop[1];
  }
  const Viewport& vp = views::host::ViewportOf(ctx);
  const float scale = vp.DisplayScale(visibleW, visibleH, cw, ch);
  const float marginW = cw - vp.rightInset - displayW * scale;
  const float marginH = ch - top - vp.bottomInset - displayH * scale;
  perf::Log("autofit", "view scale=%.4f client=%ldx%ld top=%.2f margin=%.2f,%.2f", static_cast<double>(scale),
            static_cast<long>(cw), static_cast<long>(ch), static_cast<double>(top), static_cast<double>(marginW),
            static_cast<double>(marginH));
}

}  // namespace commands
