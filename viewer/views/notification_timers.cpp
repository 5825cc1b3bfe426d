// The notices' timers: toast and mini-title expiry (and their fade repaints), the end of the
// badges, and the end-of-list card that stays while the pointer rests on it. Expiry goes on
// while the window is minimised; only the repaints wait for the restore.
#include "core/base/perf_log.h"
#include "platform/window/window.h"
#include "viewer/views/notification.h"

namespace views {

namespace {

constexpr DWORD kMiniTitleLifeMs = 2500;

// One expiry step of a timed notice (toast or mini title).
void ExpiryStep(HWND hwnd, UINT_PTR id, std::wstring& text, DWORD now, DWORD start, DWORD life, bool& armed,
                bool paused, const char* minimizedLine) {
  const DWORD elapsed = now - start;
  if (!text.empty() && elapsed <= life) {
    if (!paused) InvalidateRect(hwnd, nullptr, FALSE);
    return;
  }
  if (paused && !text.empty()) perf::Log("notify", "%s", minimizedLine);
  text.clear();
  KillTimer(hwnd, id);
  armed = false;
  if (!paused) InvalidateRect(hwnd, nullptr, FALSE);
}

}  // namespace

bool Notification::CheckRepaintPaused(HWND hwnd) {
  HWND top = GetAncestor(hwnd, GA_ROOT);
  if (!top) top = hwnd;
  const bool paused = IsIconic(top) != FALSE;
  if (paused != repaintPaused) {
    repaintPaused = paused;
    perf::Log("notify", paused ? "overlay repaint paused (minimized)" : "overlay repaint resumed");
  }
  return paused;
}

bool Notification::OnTimer(HWND hwnd, UINT_PTR id) {
  if (id != 100 && (id < 110 || id > 113)) return false;
  Notification* n = Of(hwnd);
  if (!n) {
    KillTimer(hwnd, id);
    return true;
  }
  switch (id) {
    case 100: {
      const bool paused = n->CheckRepaintPaused(hwnd);
      ExpiryStep(hwnd, id, n->toastText, n->Now(), n->toastStart, n->toastDuration, n->toastTimerArmed, paused,
                 "toast expired while minimized");
      return true;
    }
    case 110:
    case 111:
      (id == 110 ? n->firstBadgeShown : n->lastBadgeShown) = false;
      KillTimer(hwnd, id);
      InvalidateRect(hwnd, nullptr, FALSE);
      return true;
    case 112: {
      const bool paused = n->CheckRepaintPaused(hwnd);
      ExpiryStep(hwnd, id, n->miniTitle, n->Now(), n->miniTitleStart, kMiniTitleLifeMs, n->miniTitleTimerArmed, paused,
                 "mini-title expired while minimized");
      return true;
    }
    default: {  // 113: the card stays while the pointer rests on it
      POINT pt{};
      const bool located = GetCursorPos(&pt) && ScreenToClient(hwnd, &pt);
      const plat::gfx::RectF& r = n->cardRect;
      const float x = static_cast<float>(pt.x), y = static_cast<float>(pt.y);
      if (located && n->promptShown && r.left < r.right && x >= r.left && x <= r.right && y >= r.top &&
          y <= r.bottom) {
        SetTimer(hwnd, 113, 4000, nullptr);
        return true;
      }
      n->promptShown = false;
      KillTimer(hwnd, 113);
      InvalidateRect(hwnd, nullptr, FALSE);
      return true;
    }
  }
}

}  // namespace views
