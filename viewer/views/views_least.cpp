// The view modes' and overlays' entries the main window calls, in their "off" form until
// the view-mode subsystem is built: nothing is shown, so nothing animates or is requested.
#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/foundation/app_context.h"
#include "viewer/views/views.h"

void AnimPlayer::Stop(AnimPlayer& player, HWND hwnd) {
  if (hwnd) KillTimer(hwnd, 101);
  player.playing = false;
  player.frameCount = 0;
}

void ControlBar::OnFadeTimer(HWND hwnd, int) { KillTimer(hwnd, 104); }

void Notification::Show(HWND, const std::wstring& text, unsigned durationMs, Category category) {
  perf::Log("notify", "toast (%ums cat=%d) %s", durationMs, static_cast<int>(category), plat::WideToUtf8(text).c_str());
}

bool Notification::OnTimer(HWND hwnd, UINT_PTR id) {
  switch (id) {
    case 100:
    case 110:
    case 111:
    case 112:
    case 113:
      KillTimer(hwnd, id);
      return true;
    default:
      return false;
  }
}

void NavButtons::OnFadeTimer(AppContext& ctx) { KillTimer(ctx.hwnd, 131); }

void GridView::Exit(AppContext& ctx) { ctx.gridView.active = false; }
void GridView::Relayout(AppContext&) {}

void WebtoonView::DumpState(AppContext&) {}
void WebtoonView::ProcessLoadedPages(AppContext&) {}

int FilmStrip::SuppressReason(AppContext& ctx) {
  return ctx.settings.values.ShowFilmstrip || ctx.filmStrip.shown ? 5 : 1;
}
bool FilmStrip::IsVisible(AppContext& ctx) { return SuppressReason(ctx) == 0 && ctx.filmStrip.visible; }
bool FilmStrip::OnMouseLeave(AppContext&) { return false; }
void FilmStrip::ResetRequests(AppContext& ctx) {
  ctx.filmStrip.requestPending = false;
  if (ctx.filmStrip.requestTimer && ctx.hwnd) KillTimer(ctx.hwnd, 165);
  ctx.filmStrip.requestTimer = 0;
}
void FilmStrip::OnTickTimer(AppContext& ctx) { KillTimer(ctx.hwnd, 164); }
void FilmStrip::ArmRequestTimer(AppContext& ctx) {
  const double left = 150.0 - (perf::NowMs() - ctx.filmStrip.lastChangeMs);
  const UINT delay = left < 10.0 ? 10u : static_cast<UINT>(left);
  ctx.filmStrip.requestTimer = SetTimer(ctx.hwnd, 165, delay, nullptr);
}
void FilmStrip::RefreshMotionPreference(AppContext& ctx) { ctx.filmStrip.motionPreferenceRead = true; }
