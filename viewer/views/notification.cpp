// Showing and removing notices: the toast, the badges, the end-of-list card, the mini title.
#include <unordered_map>

#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/views/notification.h"
#include "viewer/views/views_host.h"

using app::AppContext;

namespace views {

// Switches a window's notices on and off: a call looks up or is given the record, changes its
// fields, sets or kills the matching timer and invalidates the window. Drawing happens later, when
// the paint methods read those fields, and the timer ticks end what was started. The card's
// rectangles travel the other way: painting fills them, and the pointer methods here test against
// them.
DWORD Notification::Now() const { return clock ? clock() : GetTickCount(); }

namespace {

// The map holds plain pointers, so a bound record has to stay alive until Unbind removes it.
std::unordered_map<HWND, Notification*>& Bound() {
  static std::unordered_map<HWND, Notification*> map;
  return map;
}

bool Inside(const plat::gfx::RectF& r, int x, int y) {
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  // An empty rectangle contains nothing, so buttons that have not been painted yet cannot be hit;
  // edges count as inside.
  return r.left < r.right && fx >= r.left && fx <= r.right && fy >= r.top && fy <= r.bottom;
}

}  // namespace

Notification* Notification::Of(HWND hwnd) {
  if (!hwnd) return nullptr;
  auto it = Bound().find(hwnd);
  if (it != Bound().end()) return it->second;
  auto* ctx = reinterpret_cast<AppContext*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // The context answers only for its own host window; for another window the result is null.
  return ctx && views::host::Hwnd(*ctx) == hwnd ? &views::host::NotificationOf(*ctx) : nullptr;
}

void Notification::Bind(HWND hwnd, Notification* n) {
  if (hwnd && n) Bound()[hwnd] = n;
}

void Notification::Unbind(HWND hwnd) { Bound().erase(hwnd); }

void Notification::ResetSlot(int slot) {
  if (slot < 0 || slot > 2) return;
  NoticeSlot& s = slots[slot];
  s.cache.valid = false;
  s.loggedLines = 0;
  s.loggedLaid = false;
  s.loggedDpi = 0;
  aboveDimLogged[slot] = false;
}

void Notification::Show(HWND hwnd, const wchar_t* text, unsigned long durationMs, Category category) {
  if (!text) return;
  Notification* n = Of(hwnd);
  if (!n) return;
  // The hook runs before any field changes, so a toast it takes leaves the current toast and
  // showCount alone.
  if (n->redirect && n->redirect(text, durationMs, category)) return;
  // The same text again only restarts its time: its layout decision still holds.
  if (!n->toastTimerArmed || n->toastText != text) n->ResetSlot(kToastSlot);
  n->toastText = text;
  n->toastStart = n->Now();
  n->toastDuration = static_cast<uint32_t>(durationMs);
  n->toastCategory = category;
  // The 50 ms tick drives the fade and the expiry check; the duration itself is measured from
  // toastStart.
  SetTimer(hwnd, 100, 50, nullptr);
  n->toastTimerArmed = true;
  ++n->showCount;
  InvalidateRect(hwnd, nullptr, FALSE);
}

void Notification::DismissTransient(HWND hwnd) {
  Notification* n = Of(hwnd);
  if (!n) return;
  bool removed = false;
  // An ordinary toast survives the change of picture and runs out its own time.
  if (!n->toastText.empty() && n->toastCategory == Transient) {
    n->toastText.clear();
    if (n->toastTimerArmed) {
      KillTimer(hwnd, 100);
      n->toastTimerArmed = false;
    }
    removed = true;
  }
  if (n->firstBadgeShown) {
    n->firstBadgeShown = false;
    removed = true;
  }
  if (n->lastBadgeShown) {
    n->lastBadgeShown = false;
    removed = true;
  }
  if (n->promptShown) {
    n->promptShown = false;
    removed = true;
  }
  KillTimer(hwnd, 110);
  KillTimer(hwnd, 111);
  KillTimer(hwnd, 113);
  if (removed) InvalidateRect(hwnd, nullptr, FALSE);
}

int Notification::HitTestBoundaryPrompt(int x, int y) const {
  if (!promptShown) return 0;
  // Painting fills the rectangle of a button without a container too, so the name decides whether
  // it can be hit.
  if (!promptPrevName.empty() && Inside(prevButtonRect, x, y)) return -1;
  if (!promptNextName.empty() && Inside(nextButtonRect, x, y)) return 1;
  return 0;
}

bool Notification::OnPointerMove(HWND hwnd, int x, int y) {
  if (!promptShown) return false;
  // Setting a timer that is already running restarts its 4 s.
  if (Inside(cardRect, x, y) && hwnd) SetTimer(hwnd, 113, 4000, nullptr);
  const int hover = HitTestBoundaryPrompt(x, y);
  if (hover == promptHoverDir) return false;
  promptHoverDir = hover;
  if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
  return true;
}

void Notification::ShowBoundaryBadge(HWND hwnd, bool first) {
  bool& shown = first ? firstBadgeShown : lastBadgeShown;
  // A badge already on screen keeps its stacked top, so showing it again extends its 2 s without
  // moving it.
  if (!shown) {
    ResetSlot(first ? kFirstSlot : kLastSlot);
    (first ? firstBadgeTop : lastBadgeTop) = 0;
  }
  shown = true;
  if (hwnd) {
    SetTimer(hwnd, first ? 110 : 111, 2000, nullptr);
    InvalidateRect(hwnd, nullptr, FALSE);
  }
}

void Notification::ShowBoundaryPrompt(HWND hwnd, int direction, const std::wstring& prevName,
                                      const std::wstring& nextName) {
  promptShown = true;
  firstBadgeShown = false;
  lastBadgeShown = false;
  promptAtLast = direction > 0;
  // A direction of 0 counts as the first end.
  promptSelectedDir = direction > 0 ? 1 : -1;
  promptHoverDir = 0;
  promptPrevName = prevName;
  promptNextName = nextName;
  // Emptied until the next paint, so the pointer cannot hit places left by an earlier card.
  prevButtonRect = nextButtonRect = cardRect = {};
  if (!hwnd) return;
  KillTimer(hwnd, 110);
  KillTimer(hwnd, 111);
  SetTimer(hwnd, 113, 4000, nullptr);
  InvalidateRect(hwnd, nullptr, FALSE);
}

void Notification::ShowMiniTitle(HWND hwnd, const std::wstring& text) {
  if (text.empty()) return;
  miniTitle = text;
  miniTitleStart = Now();
  miniTitleTimerArmed = true;
  if (!hwnd) return;
  SetTimer(hwnd, 112, 50, nullptr);
  InvalidateRect(hwnd, nullptr, FALSE);
}

}  // namespace views
