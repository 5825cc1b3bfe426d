// The view modes' and overlays' entries the main window calls, in their "off" form until
// the view-mode subsystem is built: nothing is shown, so nothing animates or is requested.
#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/foundation/app_context.h"
#include "viewer/views/views.h"

[[gnu::weak]] void ControlBar::OnFadeTimer(HWND hwnd, int) { KillTimer(hwnd, 104); }

[[gnu::weak]] void NavButtons::OnFadeTimer(AppContext& ctx) { KillTimer(ctx.hwnd, 131); }

[[gnu::weak]] void GridView::Exit(AppContext& ctx) { ctx.gridView.active = false; }
[[gnu::weak]] void GridView::Relayout(AppContext&) {}

[[gnu::weak]] void WebtoonView::DumpState(AppContext&) {}
[[gnu::weak]] void WebtoonView::ProcessLoadedPages(AppContext&) {}

[[gnu::weak]] int FilmStrip::SuppressReason(AppContext& ctx) {
  return ctx.settings.values.ShowFilmstrip || ctx.filmStrip.shown ? 5 : 1;
}
[[gnu::weak]] float FilmStrip::RightInset(AppContext&) { return 0.0f; }
[[gnu::weak]] bool FilmStrip::IsVisible(AppContext& ctx) { return SuppressReason(ctx) == 0 && ctx.filmStrip.visible; }
[[gnu::weak]] bool FilmStrip::OnMouseLeave(AppContext&) { return false; }
[[gnu::weak]] void FilmStrip::ResetRequests(AppContext& ctx) {
  ctx.filmStrip.requestPending = false;
  if (ctx.filmStrip.requestTimer && ctx.hwnd) KillTimer(ctx.hwnd, 165);
  ctx.filmStrip.requestTimer = 0;
}
[[gnu::weak]] void FilmStrip::OnTickTimer(AppContext& ctx) { KillTimer(ctx.hwnd, 164); }
[[gnu::weak]] void FilmStrip::ArmRequestTimer(AppContext& ctx) {
  const double left = 150.0 - (perf::NowMs() - ctx.filmStrip.lastChangeMs);
  const UINT delay = left < 10.0 ? 10u : static_cast<UINT>(left);
  ctx.filmStrip.requestTimer = SetTimer(ctx.hwnd, 165, delay, nullptr);
}
[[gnu::weak]] void FilmStrip::RefreshMotionPreference(AppContext& ctx) { ctx.filmStrip.motionPreferenceRead = true; }
