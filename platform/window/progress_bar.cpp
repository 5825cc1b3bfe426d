// The progress bar: range, position and step live in the window; the widget shows them.
#include "platform/window/progress_bar.h"

#include <QProgressBar>

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/window/dialog_core.h"
#include "platform/window/dialog_owner.h"
#include "platform/window/window_core.h"

namespace plat::detail {
namespace {

struct BarState {
  int low = 0, high = 100, pos = 0, step = 10;
};

std::mutex g_barMutex;
// Guarded by g_barMutex. An entry appears on first use and goes with WM_NCDESTROY.
std::map<HWND, BarState>& Bars() {
  static auto* bars = new std::map<HWND, BarState>();
  return *bars;
}

// Runs `fn` on the bar's state under the lock, creating a default state (0 to 100, step 10) for a
// new window. The mutex is not recursive, so `fn` must not call WithBar, Sync or Move.
template <class Fn>
auto WithBar(HWND hwnd, Fn fn) {
  std::lock_guard<std::mutex> lock(g_barMutex);
  return fn(Bars()[hwnd]);
}

void Sync(HWND hwnd) {
  auto* bar = qobject_cast<QProgressBar*>(WidgetOf(hwnd));
  if (!bar) return;
  // Works on a copy, so the lock is not held during the Qt calls. The range goes first because
  // QProgressBar ignores a value outside its current range.
  const BarState s = WithBar(hwnd, [](BarState& st) { return st; });
  bar->setRange(s.low, std::max(s.low, s.high));
  bar->setValue(s.pos);
}

// Sets the position (clamped into the range); the previous position.
LRESULT Move(HWND hwnd, long long to) {
  const LRESULT previous = WithBar(hwnd, [to](BarState& s) -> LRESULT {
    const int was = s.pos;
    // std::clamp needs an upper bound no lower than the lower one; an inverted range therefore
    // collapses to `low`.
    s.pos = static_cast<int>(std::clamp<long long>(to, s.low, std::max(s.low, s.high)));
    return was;
  });
  Sync(hwnd);
  return previous;
}

LRESULT BarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
      const int low = msg == PBM_SETRANGE ? static_cast<int>(LOWORD(static_cast<std::uintptr_t>(lParam)))
                                          : static_cast<int>(static_cast<std::intptr_t>(wParam));
      const int high = msg == PBM_SETRANGE ? static_cast<int>(HIWORD(static_cast<std::uintptr_t>(lParam)))
                                           : static_cast<int>(lParam);
      const LRESULT previous = WithBar(hwnd, [&](BarState& s) -> LRESULT {
        // The previous range is packed as the old message did it, maximum in the high word: 0 to
        // 100 gives 0x00640000. Limits beyond 16 bits are cut.
        const LRESULT was = static_cast<LRESULT>((static_cast<DWORD>(s.high & 0xFFFF) << 16) | (s.low & 0xFFFF));
        s.low = low;
        s.high = high;
        s.pos = std::clamp(s.pos, s.low, std::max(s.low, s.high));
        return was;
      });
      Sync(hwnd);
      return previous;
    }
    case PBM_SETPOS: return Move(hwnd, static_cast<int>(static_cast<std::intptr_t>(wParam)));
    case PBM_DELTAPOS: {
      const int pos = WithBar(hwnd, [](BarState& s) { return s.pos; });
      // Added in 64 bits, so a large delta cannot overflow before Move clamps it.
      return Move(hwnd, static_cast<long long>(pos) + static_cast<int>(static_cast<std::intptr_t>(wParam)));
    }
    case PBM_SETSTEP:
      return WithBar(hwnd, [&](BarState& s) -> LRESULT {
        const int was = s.step;
        s.step = static_cast<int>(static_cast<std::intptr_t>(wParam));
        return was;
      });
    case PBM_STEPIT: {
      // Past the top the position starts again at the bottom, as the system control does.
      const BarState s = WithBar(hwnd, [](BarState& st) { return st; });
      long long next = static_cast<long long>(s.pos) + s.step;
      // With range 0 to 100, position 95 and step 10, 105 becomes 0 + 5 % 100 = 5. Landing exactly
      // on 100 stays there. The max with 1 avoids a division by zero for an empty range, and a
      // negative step is stopped at `low` by Move.
      if (next > s.high) next = s.low + (next - s.high) % std::max(1, s.high - s.low);
      return Move(hwnd, next);
    }
    case PBM_GETRANGE: return WithBar(hwnd, [&](BarState& s) -> LRESULT { return wParam ? s.low : s.high; });
    case PBM_GETPOS: return WithBar(hwnd, [](BarState& s) -> LRESULT { return s.pos; });
    case WM_NCDESTROY: {
      // Drops the state so that a later window with the same handle value starts from the
      // defaults.
      std::lock_guard<std::mutex> lock(g_barMutex);
      Bars().erase(hwnd);
      break;
    }
    default: break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

LRESULT ProgressBarControlProc(HWND h, UINT m, WPARAM w, LPARAM l) { return BarProc(h, m, w, l); }

QWidget* CreateProgressBarWidget(HWND, QWidget* parent) {
  auto* bar = new QProgressBar(parent);
  bar->setTextVisible(false);
  return bar;
}

void SyncProgressBarWidget(HWND hwnd) { Sync(hwnd); }

}  // namespace plat::detail
