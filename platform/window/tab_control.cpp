// The tab control: the tabs and the selection live in the window; the widget draws them as a
// tab strip above a frame and turns the person's clicks into the parent's notifications.
#include "platform/window/tab_control.h"

#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window/dialog_core.h"
#include "platform/window/list_controls.h"
#include "platform/window/window_core.h"

namespace plat::detail {
namespace {

struct Tab {
  std::wstring text;
  LPARAM data = 0;
};

struct TabState {
  std::vector<Tab> tabs;
  // An index into tabs, or -1 exactly while there are no tabs: the first insertion selects tab 0,
  // and deleting the last tab brings back -1.
  int selected = -1;
};

std::mutex g_tabMutex;
std::map<HWND, TabState>& Tabs() {
  static auto* tabs = new std::map<HWND, TabState>();
  return *tabs;
}

// Runs fn under the lock and returns its result by value. The mutex is not recursive, so fn must
// not call Sync, Notify or WithTabs. A window without a state yet gets an empty one.
template <class Fn>
auto WithTabs(HWND hwnd, Fn fn) {
  std::lock_guard<std::mutex> lock(g_tabMutex);
  return fn(Tabs()[hwnd]);
}

// Takes each wchar_t as one whole code point, which holds where wchar_t has 32 bits, as on Linux.
QString ToQ(const std::wstring& s) { return QString::fromStdU32String(std::u32string(s.begin(), s.end())); }
int IdOf(HWND hwnd) { return static_cast<int>(GetWindowLongPtrW(hwnd, GWLP_ID)); }

// The frame the display area keeps clear of on its sides and at the bottom, in pixels at 96 DPI.
constexpr int kFrame = 4;
constexpr int kDefaultStrip = 21;

// Scales a length given at 96 DPI, rounding to the nearest pixel: 21 at 144 DPI is 31.5 and gives
// 32. A DPI of 0 counts as 96.
int AtDpi(HWND hwnd, int px96) {
  const UINT dpi = GetDpiForWindow(hwnd);
  return static_cast<int>(std::lround(px96 * (dpi ? dpi : 96) / 96.0));
}

class TabControlWidget : public QWidget {
 public:
  explicit TabControlWidget(QWidget* parent) : QWidget(parent), bar_(new QTabBar(this)) {
    bar_->setDrawBase(false);
    bar_->setExpanding(false);
    bar_->move(2, 0);
  }
  QTabBar* Bar() const { return bar_; }
  int StripHeight() const { return bar_->count() ? bar_->sizeHint().height() : 0; }

 protected:
  // The strip starts 2 in from the left, so 4 less than the full width leaves the same gap on the
  // right.
  void resizeEvent(QResizeEvent*) override { bar_->resize(std::max(0, width() - 4), bar_->sizeHint().height()); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    // The frame starts one row above the strip's lower end, so that the two join. Without tabs the
    // strip's height is 0 and the frame fills the widget.
    const int top = std::max(0, StripHeight() - 1);
    frame.rect = QRect(0, top, width(), height() - top);
    frame.shape = QTabBar::RoundedNorth;
    frame.tabBarSize = bar_->sizeHint();
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, this);
  }

 private:
  QTabBar* bar_;
};

TabControlWidget* WidgetFor(HWND hwnd) { return dynamic_cast<TabControlWidget*>(WidgetOf(hwnd)); }

// The strip's height in the window's pixels: the widget's tab bar, or a row of the default
// font's height when the window has none.
int StripPixels(HWND hwnd) {
  if (TabControlWidget* w = WidgetFor(hwnd))
    if (w->Bar()->count()) return static_cast<int>(std::lround(w->StripHeight() * PixelRatio(w)));
  return AtDpi(hwnd, kDefaultStrip);
}

// Brings the widget in line with the stored tabs. It works from a copy, so the lock is not held
// during the toolkit's calls; callers must have let go of it too. Without a widget the state
// simply waits for a later call.
void Sync(HWND hwnd) {
  TabControlWidget* w = WidgetFor(hwnd);
  if (!w) return;
  const TabState s = WithTabs(hwnd, [](TabState& st) { return st; });
  QTabBar* bar = w->Bar();
  // Changing the bar's tabs or current index emits currentChanged, which would reach Picked as if
  // the person had clicked.
  const QSignalBlocker block(bar);
  while (bar->count() > static_cast<int>(s.tabs.size())) bar->removeTab(bar->count() - 1);
  for (size_t i = 0; i < s.tabs.size(); ++i) {
    const QString text = ToQ(s.tabs[i].text);
    if (static_cast<int>(i) < bar->count()) bar->setTabText(static_cast<int>(i), text);
    else bar->addTab(text);
  }
  if (s.selected >= 0) bar->setCurrentIndex(s.selected);
  // New texts or a new font can change the height the bar asks for, and no resize event of the
  // widget need follow.
  bar->resize(std::max(0, w->width() - 4), bar->sizeHint().height());
  w->update();
}

// The header may live on the stack because SendMessageW returns only after the parent has handled
// it. Call this without the lock: the parent may well query the tabs from its handler. With no
// parent the answer is 0, which lets a selection change go ahead.
LRESULT Notify(HWND hwnd, UINT code) {
  NMHDR hdr{hwnd, static_cast<UINT_PTR>(IdOf(hwnd)), code};
  HWND parent = GetParent(hwnd);
  return parent ? SendMessageW(parent, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr)) : 0;
}

// The person picked tab `index` in the strip.
void Picked(HWND hwnd, int index) {
  if (!IsWindow(hwnd)) return;
  const int old = WithTabs(hwnd, [](TabState& s) { return s.selected; });
  if (index == old) return;
  // Asked before the new index is stored, so TCM_GETCURSEL still gives the old tab here and gives
  // the new one during TCN_SELCHANGE. A nonzero answer refuses the change, and since the strip has
  // already moved, Sync moves it back.
  if (Notify(hwnd, TCN_SELCHANGING)) {
    Sync(hwnd);  // the parent keeps the old tab
    return;
  }
  WithTabs(hwnd, [index](TabState& s) {
    // Checked here because the parent may have deleted tabs while it handled TCN_SELCHANGING.
    if (index >= 0 && index < static_cast<int>(s.tabs.size())) s.selected = index;
    return 0;
  });
  Notify(hwnd, TCN_SELCHANGE);
}

// Text is cut to fit and always terminated: with cchTextMax 4, "General" comes out as "Gen". A
// null or zero-length buffer is left alone.
void CopyOut(const Tab& tab, TCITEMW* item) {
  if ((item->mask & TCIF_TEXT) && item->pszText && item->cchTextMax > 0) {
    const size_t n = std::min(tab.text.size(), static_cast<size_t>(item->cchTextMax - 1));
    std::wmemcpy(item->pszText, tab.text.data(), n);
    item->pszText[n] = L'\0';
  }
  if (item->mask & TCIF_PARAM) item->lParam = tab.data;
}

// Fields outside the mask keep their old values; a null text with TCIF_TEXT empties the label.
void CopyIn(const TCITEMW* item, Tab& tab) {
  if (item->mask & TCIF_TEXT) tab.text = item->pszText ? item->pszText : L"";
  if (item->mask & TCIF_PARAM) tab.data = item->lParam;
}

LRESULT TabProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case TCM_GETITEMCOUNT: return WithTabs(hwnd, [](TabState& s) { return static_cast<LRESULT>(s.tabs.size()); });
    case TCM_INSERTITEMW: {
      const auto* item = reinterpret_cast<const TCITEMW*>(lParam);
      if (!item) return -1;
      const LRESULT at = WithTabs(hwnd, [&](TabState& s) {
        // An index past the end appends.
        const size_t i = std::min(s.tabs.size(), static_cast<size_t>(std::max<WPARAM>(0, wParam)));
        Tab tab;
        CopyIn(item, tab);
        s.tabs.insert(s.tabs.begin() + static_cast<std::ptrdiff_t>(i), tab);
        // The selection stays on the same tab, not the same index: with tab 1 selected, an
        // insertion at 0 or 1 makes it 2.
        if (s.selected < 0) s.selected = 0;
        else if (static_cast<int>(i) <= s.selected && s.tabs.size() > 1) ++s.selected;
        return static_cast<LRESULT>(i);
      });
      Sync(hwnd);
      return at;
    }
    case TCM_SETITEMW:
    case TCM_GETITEMW: {
      auto* item = reinterpret_cast<TCITEMW*>(lParam);
      const LRESULT ok = WithTabs(hwnd, [&](TabState& s) -> LRESULT {
        if (!item || wParam >= s.tabs.size()) return FALSE;
        if (msg == TCM_GETITEMW) CopyOut(s.tabs[wParam], item);
        else CopyIn(item, s.tabs[wParam]);
        return TRUE;
      });
      if (msg == TCM_SETITEMW && ok) Sync(hwnd);
      return ok;
    }
    case TCM_DELETEITEM:
    case TCM_DELETEALLITEMS: {
      const LRESULT ok = WithTabs(hwnd, [&](TabState& s) -> LRESULT {
        if (msg == TCM_DELETEALLITEMS) {
          s.tabs.clear();
          s.selected = -1;
          return TRUE;
        }
        if (wParam >= s.tabs.size()) return FALSE;
        s.tabs.erase(s.tabs.begin() + static_cast<std::ptrdiff_t>(wParam));
        // Deleting tab 0 while 2 is selected gives 1, still the same tab. Deleting the selected
        // tab selects the one that moves into its place, or the new last tab if it was the last.
        if (static_cast<int>(wParam) < s.selected || s.selected >= static_cast<int>(s.tabs.size())) --s.selected;
        return TRUE;
      });
      Sync(hwnd);
      return ok;
    }
    case TCM_GETCURSEL: return WithTabs(hwnd, [](TabState& s) { return static_cast<LRESULT>(s.selected); });
    case TCM_SETCURSEL: {
      const LRESULT old = WithTabs(hwnd, [wParam](TabState& s) -> LRESULT {
        // An index out of range returns -1 and leaves the selection as it was.
        if (wParam >= s.tabs.size()) return -1;
        const int before = s.selected;
        s.selected = static_cast<int>(wParam);
        return before;
      });
      // The parent is not notified of a selection set by message, as Sync blocks the bar's
      // signals.
      Sync(hwnd);
      return old;
    }
    case TCM_GETITEMRECT: {
      auto* rc = reinterpret_cast<RECT*>(lParam);
      TabControlWidget* w = WidgetFor(hwnd);
      if (!rc || !w || static_cast<int>(wParam) >= w->Bar()->count()) return FALSE;
      const double r = PixelRatio(w);
      // QRect's right and bottom lie inside the rectangle while RECT's lie just past it, hence the
      // + 1 before scaling. At a ratio of 1.5, a tab from 2 with width 50 gives left 3 and right
      // 78.
      const QRect t = w->Bar()->tabRect(static_cast<int>(wParam)).translated(w->Bar()->pos());
      *rc = RECT{static_cast<LONG>(std::lround(t.left() * r)), static_cast<LONG>(std::lround(t.top() * r)),
                 static_cast<LONG>(std::lround((t.right() + 1) * r)), static_cast<LONG>(std::lround((t.bottom() + 1) * r))};
      return TRUE;
    }
    case TCM_ADJUSTRECT: {
      auto* rc = reinterpret_cast<RECT*>(lParam);
      if (!rc) return 0;
      const int frame = AtDpi(hwnd, kFrame);
      const int strip = StripPixels(hwnd);
      // A nonzero wParam goes from display area to window, zero the other way. At 96 DPI with no
      // tabs, a window of 0, 0, 200, 100 gives a display area of 4, 25, 196, 96.
      const int sign = wParam ? -1 : 1;
      rc->left += sign * frame;
      rc->right -= sign * frame;
      rc->top += sign * (strip + frame);
      rc->bottom -= sign * frame;
      return 0;
    }
    case WM_SETFONT:
      if (QWidget* w = WidgetOf(hwnd)) {
        ApplyFontToWidget(w, reinterpret_cast<HANDLE>(wParam));
        // The bar gets the font the widget ended up with, and Sync then fits the strip to its new
        // height.
        if (auto* tabs = WidgetFor(hwnd)) tabs->Bar()->setFont(w->font());
        Sync(hwnd);
      }
      return 0;
    // Keeps the arrow keys for the tabs instead of the dialog's own navigation.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_NCDESTROY: {
      std::lock_guard<std::mutex> lock(g_tabMutex);
      // Drops the state, so that a later window with the same handle starts without tabs.
      Tabs().erase(hwnd);
      break;
    }
    default: break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

LRESULT TabControlProc(HWND h, UINT m, WPARAM w, LPARAM l) { return TabProc(h, m, w, l); }

QWidget* CreateTabControlWidget(HWND hwnd, QWidget* parent) {
  auto* w = new TabControlWidget(parent);
  // With w as the context, the connection ends with the widget. The lambda keeps only the handle,
  // which Picked checks before use.
  QObject::connect(w->Bar(), &QTabBar::currentChanged, w, [hwnd](int index) { Picked(hwnd, index); });
  return w;
}

void SyncTabControlWidget(HWND hwnd) { Sync(hwnd); }

}  // namespace plat::detail
