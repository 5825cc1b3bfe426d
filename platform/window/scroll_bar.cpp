// The standard scroll bars: their state per window and bar, and for a window with a widget a
// QScrollBar child along its right or bottom edge while the bar is in use. The bar's actions
// come to the window's procedure as WM_HSCROLL / WM_VSCROLL; the procedure answers with
// SetScrollInfo, which the bar then shows.
#include "platform/window/scroll_bar.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

#include "platform/sys/metrics.h"
#include "platform/window/window_core.h"

namespace {

struct BarState {
  int min = 0;
  int max = 0;
  UINT page = 0;
  int pos = 0;
  int track = 0;
  int thickness = 0;  // px across, at the window's DPI when its range was last set
};

std::mutex& BarsMutex() {
  static std::mutex m;
  return m;
}
std::map<std::pair<HWND, int>, BarState>& Bars() {
  static std::map<std::pair<HWND, int>, BarState> bars;
  return bars;
}

bool KnownBar(HWND hwnd, int bar) { return hwnd && IsWindow(hwnd) && (bar == SB_HORZ || bar == SB_VERT); }

// The largest position: the range's end less the page, never below the start.
int MaxPos(const BarState& s) {
  const long long top = static_cast<long long>(s.max) - (s.page > 0 ? static_cast<long long>(s.page) - 1 : 0);
  return static_cast<int>(std::max<long long>(s.min, top));
}

bool InUse(const BarState& s) {
  return s.page > 0 && static_cast<long long>(s.max) - s.min + 1 > static_cast<long long>(s.page);
}

bool StateOf(HWND hwnd, int bar, BarState& out) {
  std::lock_guard<std::mutex> lock(BarsMutex());
  const auto it = Bars().find({hwnd, bar});
  if (it == Bars().end()) return false;
  out = it->second;
  return true;
}

// The bar's width across at the window's DPI (17 px at 96, 26 at 144), read on its UI thread.
int ThicknessFor(HWND hwnd) { return std::max(1, GetSystemMetricsForDpi(SM_CXVSCROLL, GetDpiForWindow(hwnd))); }

// The width the window's bars were last set with; the 96-dpi width before any was set.
int Thickness(HWND hwnd) {
  BarState v, h;
  const bool hasV = StateOf(hwnd, SB_VERT, v), hasH = StateOf(hwnd, SB_HORZ, h);
  const int t = std::max(hasV ? v.thickness : 0, hasH ? h.thickness : 0);
  return t > 0 ? t : std::max(1, GetSystemMetrics(SM_CXVSCROLL));
}

WORD CodeOf(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: return SB_LINEDOWN;
    case QAbstractSlider::SliderSingleStepSub: return SB_LINEUP;
    case QAbstractSlider::SliderPageStepAdd: return SB_PAGEDOWN;
    case QAbstractSlider::SliderPageStepSub: return SB_PAGEUP;
    case QAbstractSlider::SliderToMinimum: return SB_TOP;
    case QAbstractSlider::SliderToMaximum: return SB_BOTTOM;
    case QAbstractSlider::SliderMove: return SB_THUMBTRACK;
    default: return SB_ENDSCROLL;
  }
}

// The two bar widgets of one window and the filter that keeps them on its edges.
class BarPair : public QObject {
 public:
  BarPair(HWND hwnd, QWidget* host) : hwnd_(hwnd), host_(host) { host->installEventFilter(this); }
  QPointer<QScrollBar> bars[2];

  QScrollBar* Bar(int which) {
    if (!bars[which] && host_) {
      auto* b = new QScrollBar(which == SB_HORZ ? Qt::Horizontal : Qt::Vertical, host_);
      b->setFocusPolicy(Qt::NoFocus);
      b->hide();
      const HWND hwnd = hwnd_;
      QObject::connect(b, &QAbstractSlider::actionTriggered, b, [hwnd, which, b](int action) {
        const WORD code = CodeOf(action);
        if (code == SB_ENDSCROLL) return;
        if (code == SB_THUMBTRACK) {
          std::lock_guard<std::mutex> lock(BarsMutex());
          Bars()[{hwnd, which}].track = b->sliderPosition();
        }
        // The window decides the new position; the bar shows what it then sets.
        SendMessageW(hwnd, which == SB_HORZ ? WM_HSCROLL : WM_VSCROLL, code, 0);
        BarState after;
        if (StateOf(hwnd, which, after)) b->setSliderPosition(after.pos);
      });
      QObject::connect(b, &QAbstractSlider::sliderReleased, b, [hwnd, which] {
        SendMessageW(hwnd, which == SB_HORZ ? WM_HSCROLL : WM_VSCROLL, SB_ENDSCROLL, 0);
      });
      bars[which] = b;
    }
    return bars[which];
  }

  void Layout() {
    if (!host_) return;
    const int t = Thickness(hwnd_);
    const bool h = bars[SB_HORZ] && bars[SB_HORZ]->isVisibleTo(host_);
    const bool v = bars[SB_VERT] && bars[SB_VERT]->isVisibleTo(host_);
    const int w = host_->width(), ht = host_->height();
    if (h) bars[SB_HORZ]->setGeometry(0, std::max(0, ht - t), std::max(0, w - (v ? t : 0)), t);
    if (v) bars[SB_VERT]->setGeometry(std::max(0, w - t), 0, t, std::max(0, ht - (h ? t : 0)));
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == host_ && event->type() == QEvent::Resize) Layout();
    return false;
  }

 private:
  HWND hwnd_;
  QPointer<QWidget> host_;
};

std::map<HWND, QPointer<BarPair>>& Pairs() {
  static std::map<HWND, QPointer<BarPair>> pairs;
  return pairs;
}

// Shows the bar's state on its widget (UI thread of the window); true when its use changed.
bool ShowOnWidget(HWND hwnd, int bar, const BarState& s) {
  QWidget* host = plat::detail::WidgetOf(hwnd);
  const DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  if (!host || !(style & (bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL))) return false;
  QPointer<BarPair>& pair = Pairs()[hwnd];
  if (!pair) pair = new BarPair(hwnd, host);
  pair->setParent(host);
  QScrollBar* b = pair->Bar(bar);
  if (!b) return false;
  const bool wasShown = b->isVisibleTo(host);
  const bool shown = InUse(s);
  b->blockSignals(true);
  b->setRange(s.min, MaxPos(s));
  b->setPageStep(static_cast<int>(std::min<UINT>(s.page, 0x7FFFFFFF)));
  b->setSingleStep(std::max(1, static_cast<int>(s.page) / 20));
  b->setValue(s.pos);
  b->setSliderPosition(s.pos);
  b->blockSignals(false);
  b->setVisible(shown);
  pair->Layout();
  return wasShown != shown;
}

}  // namespace

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL /*redraw*/) {
  if (!info || !KnownBar(hwnd, bar)) return 0;
  const int thickness = ThicknessFor(hwnd);
  BarState now;
  bool rewidened = false;  // a bar in use at a new width changes the client too
  {
    std::lock_guard<std::mutex> lock(BarsMutex());
    BarState& s = Bars()[{hwnd, bar}];
    if (info->fMask & SIF_RANGE) {
      s.min = info->nMin;
      s.max = std::max(info->nMin, info->nMax);
    }
    if (info->fMask & SIF_PAGE) s.page = info->nPage;
    const unsigned long long length = static_cast<unsigned long long>(static_cast<long long>(s.max) - s.min) + 1;
    if (s.page > length) s.page = static_cast<UINT>(length);
    if (info->fMask & SIF_POS) s.pos = info->nPos;
    s.pos = std::clamp(s.pos, s.min, MaxPos(s));
    s.track = s.pos;
    rewidened = InUse(s) && s.thickness != 0 && s.thickness != thickness;
    s.thickness = thickness;
    now = s;
  }
  // A bar that comes or goes changes the client, which the window hears as WM_SIZE.
  if (ShowOnWidget(hwnd, bar, now) || rewidened) plat::detail::NotifySizeAndMove(hwnd);
  return now.pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info) {
  if (!info || !KnownBar(hwnd, bar)) return FALSE;
  BarState s;
  StateOf(hwnd, bar, s);
  if (info->fMask & SIF_RANGE) {
    info->nMin = s.min;
    info->nMax = s.max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = s.page;
  if (info->fMask & SIF_POS) info->nPos = s.pos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = s.track;
  return TRUE;
}

namespace plat {
bool ScrollBarShown(HWND hwnd, int bar) {
  if (!KnownBar(hwnd, bar)) return false;
  BarState s;
  return StateOf(hwnd, bar, s) && InUse(s);
}
}  // namespace plat

namespace plat::detail {
void ScrollBarInset(HWND hwnd, DWORD style, RECT& client) {
  BarState s;
  const LONG t = Thickness(hwnd);
  if ((style & WS_VSCROLL) && StateOf(hwnd, SB_VERT, s) && InUse(s)) client.right = std::max<LONG>(client.left, client.right - t);
  if ((style & WS_HSCROLL) && StateOf(hwnd, SB_HORZ, s) && InUse(s)) client.bottom = std::max<LONG>(client.top, client.bottom - t);
}
}  // namespace plat::detail
