// The up-down control: range, position and buddy live in the window; the widget's arrows and
// the buddy's arrow keys step it, each step asked of and told to the parent.
#include "platform/window/up_down.h"

#include <QEvent>
#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cwctype>
#include <map>
#include <mutex>
#include <string>

#include "platform/window/dialog_core.h"
#include "platform/window/list_controls.h"
#include "platform/window/window_core.h"

namespace plat::detail {
namespace {

// State kept per control window, outside any widget, and the one place that messages, arrow clicks
// and buddy keys share. `low` may be above `high`: Clamp and Step order the two ends themselves.
// With UDS_SETBUDDYINT, `pos` is only the last known number, since CurrentPos replaces it with
// what the buddy's text says.
struct SpinState {
  int low = 0;
  int high = 100;
  int pos = 0;
  HWND buddy = nullptr;
};

std::mutex g_spinMutex;
// Allocated once and not deleted, so the map stays usable while static objects are destroyed at
// exit.
std::map<HWND, SpinState>& Spins() {
  static auto* spins = new std::map<HWND, SpinState>();
  return *spins;
}

// Runs `fn` on the window's entry under the lock, creating it with the defaults (0 to 100, at 0)
// on first use. The mutex is not recursive: `fn` must not call WithSpin again or send messages
// that could come back here.
template <class Fn>
auto WithSpin(HWND hwnd, Fn fn) {
  std::lock_guard<std::mutex> lock(g_spinMutex);
  return fn(Spins()[hwnd]);
}

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)); }
int IdOf(HWND hwnd) { return static_cast<int>(GetWindowLongPtrW(hwnd, GWLP_ID)); }

// Takes a long long so that a sum past int's range can be clamped. A reversed range works too: low
// 10, high 0 and v 12 give 10.
int Clamp(const SpinState& s, long long v) {
  const int lo = std::min(s.low, s.high), hi = std::max(s.low, s.high);
  return static_cast<int>(std::clamp<long long>(v, lo, hi));
}

// The buddy's text as a number: optional blanks, a sign and decimal digits, within int; false
// for anything else (empty, letters, too many digits).
bool ParseBuddy(const std::wstring& text, int& out) {
  const wchar_t* p = text.c_str();
  while (std::iswspace(static_cast<wint_t>(*p))) ++p;
  if (!*p) return false;
  wchar_t* end = nullptr;
  // wcstoll sets errno only on failure, so an old ERANGE would otherwise refuse a good number.
  errno = 0;
  const long long v = std::wcstoll(p, &end, 10);
  // "3000000000" fits a long long but not an int, and is refused here.
  if (end == p || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  while (std::iswspace(static_cast<wint_t>(*end))) ++end;
  // Trailing blanks are fine, but "12px" or "1,234" leaves characters over and is no number.
  if (*end) return false;
  out = static_cast<int>(v);
  return true;
}

// With UDS_SETBUDDYINT the buddy's number is the position; `error` tells when it is none.
int CurrentPos(HWND hwnd, bool* error) {
  // Works on a copy, so the buddy's text is read without holding the lock.
  SpinState s = WithSpin(hwnd, [](SpinState& st) { return st; });
  if (error) *error = false;
  if (!(StyleOf(hwnd) & UDS_SETBUDDYINT) || !s.buddy || !IsWindow(s.buddy)) return s.pos;
  int typed = 0;
  if (!ParseBuddy(TextOf(s.buddy), typed)) {
    if (error) *error = true;
    return s.pos;
  }
  // A typed 250 in a range of 0 to 100 counts as 100; the buddy keeps its text. The result is
  // stored, so later unreadable text falls back to it.
  const int pos = Clamp(s, typed);
  WithSpin(hwnd, [pos](SpinState& st) {
    st.pos = pos;
    return 0;
  });
  return pos;
}

void ShowInBuddy(HWND hwnd) {
  const SpinState s = WithSpin(hwnd, [](SpinState& st) { return st; });
  if (!(StyleOf(hwnd) & UDS_SETBUDDYINT) || !s.buddy || !IsWindow(s.buddy)) return;
  const std::wstring text = std::to_wstring(s.pos);
  SetWindowTextW(s.buddy, text.c_str());
}

// One step of `delta` as a person makes it.
void Step(HWND hwnd, int delta) {
  if (!IsWindow(hwnd) || !IsWindowEnabled(hwnd)) return;
  // Unreadable buddy text is no obstacle: the step then starts from the stored position.
  const int from = CurrentPos(hwnd, nullptr);
  NMUPDOWN nm{};
  nm.hdr = NMHDR{hwnd, static_cast<UINT_PTR>(IdOf(hwnd)), UDN_DELTAPOS};
  nm.iPos = from;
  nm.iDelta = delta;
  HWND parent = GetParent(hwnd);
  // The parent gets `nm` by address and may change iDelta; the step below uses the changed value,
  // while a changed iPos has no effect.
  if (parent && SendMessageW(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm))) return;
  const bool wrap = (StyleOf(hwnd) & UDS_WRAP) != 0;
  const int to = WithSpin(hwnd, [&](SpinState& s) {
    const int lo = std::min(s.low, s.high), hi = std::max(s.low, s.high);
    // In a reversed range "up" moves towards `high`: with low 10 and high 0, +1 from 5 gives 4.
    const long long want = static_cast<long long>(from) + (s.low <= s.high ? nm.iDelta : -nm.iDelta);
    // Wrapping lands on the end itself and drops the excess: in 0 to 100, 98 plus 5 gives 0, not
    // 2.
    if (wrap && want > hi) s.pos = lo;
    else if (wrap && want < lo) s.pos = hi;
    else s.pos = Clamp(s, want);
    return s.pos;
  });
  // Must come before the parent is told: a UDM_GETPOS32 from its handler reads the buddy, and the
  // old text would undo the step.
  ShowInBuddy(hwnd);
  if (parent && IsWindow(hwnd))
    SendMessageW(parent, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, to), reinterpret_cast<LPARAM>(hwnd));
}

// The Up and Down keys in the buddy, for UDS_ARROWKEYS.
class BuddyKeys : public QObject {
 public:
  BuddyKeys(HWND spin, QObject* parent) : QObject(parent), spin_(spin) {}
  bool eventFilter(QObject*, QEvent* e) override {
    // The style is read at each key press, so the filter can be installed whether or not
    // UDS_ARROWKEYS is set.
    if (e->type() != QEvent::KeyPress || !IsWindow(spin_) || !(StyleOf(spin_) & UDS_ARROWKEYS)) return false;
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key != Qt::Key_Up && key != Qt::Key_Down) return false;
    Step(spin_, key == Qt::Key_Up ? 1 : -1);
    // The key is consumed even when the parent refused the step.
    return true;
  }

 private:
  HWND spin_;
};

// The control's place beside its new buddy: inside its right (or left) edge, as high as it.
void Align(HWND hwnd, HWND buddy) {
  const DWORD style = StyleOf(hwnd);
  if (!(style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT))) return;
  HWND parent = GetParent(hwnd);
  RECT b{}, own{};
  if (!parent || !GetWindowRect(buddy, &b) || !GetWindowRect(hwnd, &own)) return;
  POINT tl{b.left, b.top}, br{b.right, b.bottom};
  // Window rectangles are in screen coordinates, while a child is placed in its parent's client
  // coordinates.
  ScreenToClient(parent, &tl);
  ScreenToClient(parent, &br);
  const UINT dpi = GetDpiForWindow(hwnd);
  int width = own.right - own.left;
  // A control without a width gets 16 pixels at 96 dpi, so 24 at 144; an unknown dpi counts as 96.
  if (width <= 0) width = static_cast<int>(std::lround(16 * (dpi ? dpi : 96) / 96.0));
  // The arrows take at most half of a narrow buddy: 10 pixels of 20.
  width = std::min<int>(width, std::max<LONG>(0, br.x - tl.x) / 2);
  const int height = br.y - tl.y;
  // With both align styles set, right wins. A buddy from 10 to 110 and a width of 16 leave the
  // buddy 10 to 94 and the arrows 94 to 110.
  if (style & UDS_ALIGNRIGHT) {
    SetWindowPos(buddy, nullptr, tl.x, tl.y, br.x - tl.x - width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(hwnd, nullptr, br.x - width, tl.y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    SetWindowPos(buddy, nullptr, tl.x + width, tl.y, br.x - tl.x - width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(hwnd, nullptr, tl.x, tl.y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

HWND SetBuddy(HWND hwnd, HWND buddy) {
  const HWND old = WithSpin(hwnd, [buddy](SpinState& s) {
    const HWND before = s.buddy;
    s.buddy = buddy;
    return before;
  });
  if (!buddy || !IsWindow(buddy)) return old;
  // The filter is a child of the buddy's widget and is deleted with it. A buddy without a widget
  // gets none.
  if (QWidget* w = WidgetOf(buddy)) w->installEventFilter(new BuddyKeys(hwnd, w));
  Align(hwnd, buddy);
  return old;
}

// The sibling created just before `hwnd`.
HWND PreviousSibling(HWND hwnd) {
  // Keeps the last child seen before `hwnd` in FindWindowExW's order; null when `hwnd` comes
  // first.
  HWND parent = GetParent(hwnd);
  HWND before = nullptr;
  for (HWND c = FindWindowExW(parent, nullptr, nullptr, nullptr); c; c = FindWindowExW(parent, c, nullptr, nullptr)) {
    if (c == hwnd) break;
    before = c;
  }
  return before;
}

LRESULT SpinProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      if ((StyleOf(hwnd) & UDS_AUTOBUDDY) && GetParent(hwnd))
        if (HWND before = PreviousSibling(hwnd)) SetBuddy(hwnd, before);
      return 0;
    case UDM_SETBUDDY: return reinterpret_cast<LRESULT>(SetBuddy(hwnd, reinterpret_cast<HWND>(wParam)));
    case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(WithSpin(hwnd, [](SpinState& s) { return s.buddy; }));
    case UDM_SETRANGE32:
      WithSpin(hwnd, [wParam, lParam](SpinState& s) {
        s.low = static_cast<int>(static_cast<LONG_PTR>(wParam));
        s.high = static_cast<int>(lParam);
        // A position of 80 becomes 50 when the range shrinks to 0 to 50. Neither the buddy's text
        // nor the parent hears of it here.
        s.pos = Clamp(s, s.pos);
        return 0;
      });
      return 0;
    case UDM_GETRANGE32: {
      const SpinState s = WithSpin(hwnd, [](SpinState& st) { return st; });
      if (auto* lo = reinterpret_cast<int*>(wParam)) *lo = s.low;
      if (auto* hi = reinterpret_cast<int*>(lParam)) *hi = s.high;
      return 0;
    }
    case UDM_SETPOS32: {
      // The answer is the stored position, without reading what was typed into the buddy.
      const int old = WithSpin(hwnd, [lParam](SpinState& s) {
        const int before = s.pos;
        s.pos = Clamp(s, static_cast<int>(lParam));
        return before;
      });
      ShowInBuddy(hwnd);
      return old;
    }
    case UDM_GETPOS32: {
      bool error = false;
      const int pos = CurrentPos(hwnd, &error);
      if (auto* out = reinterpret_cast<BOOL*>(lParam)) *out = error ? TRUE : FALSE;
      return pos;
    }
    case WM_NCDESTROY: {
      // Locks directly, because WithSpin would create an entry for a window that has none.
      std::lock_guard<std::mutex> lock(g_spinMutex);
      Spins().erase(hwnd);
      break;
    }
    default: break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

QToolButton* Arrow(QWidget* parent, Qt::ArrowType type, HWND hwnd, int delta) {
  auto* b = new QToolButton(parent);
  b->setArrowType(type);
  // Holding the button down emits `clicked` repeatedly, each one a full step with its own question
  // to the parent.
  b->setAutoRepeat(true);
  // Clicking an arrow leaves the keyboard focus where it was, such as in the buddy.
  b->setFocusPolicy(Qt::NoFocus);
  // Size hints are ignored, so the arrows can shrink to whatever size Align gives the control.
  b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  b->setObjectName(type == Qt::UpArrow ? QStringLiteral("up") : QStringLiteral("down"));
  // Captures the handle, not a pointer; Step does nothing once that window is gone.
  QObject::connect(b, &QToolButton::clicked, b, [hwnd, delta] { Step(hwnd, delta); });
  return b;
}

}  // namespace

LRESULT UpDownControlProc(HWND h, UINT m, WPARAM w, LPARAM l) { return SpinProc(h, m, w, l); }

// The widget holds no position of its own: both arrows go through Step, which also handles a
// reversed range.
QWidget* CreateUpDownWidget(HWND hwnd, QWidget* parent) {
  auto* w = new QWidget(parent);
  auto* layout = new QVBoxLayout(w);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Arrow(w, Qt::UpArrow, hwnd, 1));
  layout->addWidget(Arrow(w, Qt::DownArrow, hwnd, -1));
  return w;
}

}  // namespace plat::detail
