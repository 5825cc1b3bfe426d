// The main window's place while the continuous strip is on: fitted around a fixed strip width,
// and a rectangle of its own remembered for the mode and restored when it is left.
#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/sys/metrics.h"
#include "platform/sys/monitors.h"
#include "platform/window/window.h"
#include "viewer/foundation/window_rules.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/views_host.h"
#include "viewer/views/webtoon_view.h"

using app::AppContext;
using foundation::PullRectIntoWorkArea;
using foundation::WindowWorkArea;

namespace views {

namespace {

// Window operations are skipped in fullscreen, while attached to the explorer frame, and
// while maximised or minimised.
bool WindowFree(AppContext& ctx) {
  return views::host::Hwnd(ctx) && !views::host::Fullscreen(ctx) && !views::host::Framed(ctx) &&
         !IsZoomed(views::host::Hwnd(ctx)) && !IsIconic(views::host::Hwnd(ctx));
}

// Pulls `r` into the work area of the window's monitor with the minimum size; true when moved.
bool PullIn(AppContext& ctx, RECT& r) {
  RECT work{};
  WindowWorkArea(views::host::Hwnd(ctx), work);
  // The minimum is 320 x 240 at 96 dpi and grows with the scale: at 144 dpi it is 480 x 360.
  const int minW = MulDiv(320, views::host::Dpi(ctx), 96), minH = MulDiv(240, views::host::Dpi(ctx), 96);
  return PullRectIntoWorkArea(r, work, minW, minH, RECT{0, 0, 0, 0});
}

}  // namespace

void WebtoonView::FitWindowToWidth(AppContext& ctx) {
  const WebtoonView& v = views::host::WebtoonViewOf(ctx);
  // Width 0 means the strip follows the view width, so there is no fixed width to fit the window
  // around.
  if (v.width == 0 || !WindowFree(ctx)) return;
  RECT work{};
  if (!WindowWorkArea(views::host::Hwnd(ctx), work)) return;
  const int content = v.width + 20;
  const int reserve = static_cast<int>(FilmStrip::RightInsetForContentWidth(ctx, static_cast<float>(content)));
  const int workW = work.right - work.left, workH = work.bottom - work.top;
  // Content and reserve are centred as one block: in a 1920 px wide work area, content 820 and
  // reserve 100 leave 1000, so x lies 500 px from its left edge. The height leaves 40 px free
  // above and below.
  const int x = work.left + (workW - content - reserve) / 2;
  SetWindowPos(views::host::Hwnd(ctx), nullptr, x, work.top + 40, content + reserve, workH - 80, SWP_NOZORDER);
}

void WebtoonView::ApplyWindowRectOnEnter(AppContext& ctx) {
  WebtoonView& v = views::host::WebtoonViewOf(ctx);
  // Cleared before any return so that a rectangle from an earlier entry cannot be restored on the
  // next exit.
  v.savedRectValid = false;
  const vrellcore::SettingsValues& s = views::host::SettingsOf(ctx).values;
  if (!s.WebtoonWindowMemory || !WindowFree(ctx)) return;
  RECT current{};
  if (!GetWindowRect(views::host::Hwnd(ctx), &current)) return;
  // Kept before the window moves, and also when no strip rectangle is remembered yet, so the exit
  // can go back in both cases.
  v.savedRect = current;
  v.savedRectValid = true;
  // Only the size tells whether a rectangle was remembered; the position may be 0, or negative on
  // a monitor left of or above the primary one.
  if (s.WebtoonWindowW > 0 && s.WebtoonWindowH > 0) {
    RECT r{s.WebtoonWindowX, s.WebtoonWindowY, s.WebtoonWindowX + s.WebtoonWindowW, s.WebtoonWindowY + s.WebtoonWindowH};
    const bool pulled = PullIn(ctx, r);
    SetWindowPos(views::host::Hwnd(ctx), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    perf::Log("webtoon", "win-enter apply (%ld,%ld %ldx%ld)%s", static_cast<long>(r.left), static_cast<long>(r.top),
              static_cast<long>(r.right - r.left), static_cast<long>(r.bottom - r.top),
              pulled ? " (pulled into work area)" : "");
  } else {
    perf::Log("webtoon", "win-enter first-use (keep current rect)");
  }
}

void WebtoonView::RestoreWindowRectOnExit(AppContext& ctx) {
  WebtoonView& v = views::host::WebtoonViewOf(ctx);
  // The flag is consumed before the checks, so an exit that skips the restore, for example in
  // fullscreen, also gives up the saved rectangle.
  const bool saved = v.savedRectValid;
  v.savedRectValid = false;
  vrellcore::SettingsValues& s = views::host::SettingsOf(ctx).values;
  if (!s.WebtoonWindowMemory || !WindowFree(ctx) || !saved) return;
  // The strip's rectangle is read before the window moves back; read afterwards, the settings
  // would take the one from before the mode. If the read fails, only the saving is skipped and the
  // restore still runs.
  RECT current{};
  if (GetWindowRect(views::host::Hwnd(ctx), &current)) {
    s.WebtoonWindowX = current.left;
    s.WebtoonWindowY = current.top;
    s.WebtoonWindowW = current.right - current.left;
    s.WebtoonWindowH = current.bottom - current.top;
    views::host::SettingsOf(ctx).Save();
    perf::Log("webtoon", "win-exit flush (%ld,%ld %ldx%ld)", static_cast<long>(current.left),
              static_cast<long>(current.top), static_cast<long>(s.WebtoonWindowW), static_cast<long>(s.WebtoonWindowH));
  }
  // Pulled in as well because the monitor or its work area may have changed while the mode was on.
  RECT r = v.savedRect;
  const bool pulled = PullIn(ctx, r);
  SetWindowPos(views::host::Hwnd(ctx), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  perf::Log("webtoon", "win-exit restore (%ld,%ld %ldx%ld)%s", static_cast<long>(r.left), static_cast<long>(r.top),
            static_cast<long>(r.right - r.left), static_cast<long>(r.bottom - r.top),
            pulled ? " (pulled into work area)" : "");
}

}  // namespace views
