// The tab strip: the tabs and the selection live in the window; the widget shows them and
// hands the person's picks back to the window, which tells the parent.
#include "platform/window/tab_control.h"

#include <QSignalBlocker>
#include <QTabBar>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window/dialog_core.h"
#include "platform/window/dialog_owner.h"
#include "platform/window/window_core.h"

namespace plat::detail {
namespace {

struct Tab {
  std::wstring text;
  LPARAM data = 0;
};

struct TabState {
  std::vector<Tab> tabs;
  int selected = -1;
};

std::mutex g_tabMutex;
std::map<HWND, TabState>& Tabs() {
  static auto* tabs = new std::map<HWND, TabState>();
  return *tabs;
}

template <class Fn>
auto WithTabs(HWND hwnd, Fn fn) {
  std::lock_guard<std::mutex> lock(g_tabMutex);
  return fn(Tabs()[hwnd]);
}

QString ToQ(const std::wstring& s) { return QString::fromStdU32String(std::u32string(s.begin(), s.end())); }

void Sync(HWND hwnd) {
  auto* bar = qobject_cast<QTabBar*>(WidgetOf(hwnd));
  if (!bar) return;
  const TabState s = WithTabs(hwnd, [](TabState& st) { return st; });
  const QSignalBlocker block(bar);
  while (bar->count() > static_cast<int>(s.tabs.size())) bar->removeTab(bar->count() - 1);
  for (size_t i = 0; i < s.tabs.size(); ++i) {
    if (static_cast<int>(i) < bar->count()) bar->setTabText(static_cast<int>(i), ToQ(s.tabs[i].text));
    else bar->addTab(ToQ(s.tabs[i].text));
  }
  if (s.selected >= 0) bar->setCurrentIndex(s.selected);
}

LRESULT Notify(HWND hwnd, UINT code) {
  NMHDR hdr{};
  hdr.hwndFrom = hwnd;
  hdr.idFrom = static_cast<UINT_PTR>(GetWindowLongPtrW(hwnd, GWLP_ID));
  hdr.code = code;
  HWND parent = GetParent(hwnd);
  return parent ? SendMessageW(parent, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr)) : 0;
}

void CopyText(const std::wstring& text, TCITEMW* item) {
  if (!item->pszText || item->cchTextMax <= 0) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(item->cchTextMax - 1));
  std::copy(text.begin(), text.begin() + static_cast<long>(n), item->pszText);
  item->pszText[n] = L'\0';
}

LRESULT TabProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case TCM_GETITEMCOUNT: return WithTabs(hwnd, [](TabState& s) { return static_cast<LRESULT>(s.tabs.size()); });
    case TCM_INSERTITEMW: {
      const auto* item = reinterpret_cast<const TCITEMW*>(lParam);
      if (!item) return -1;
      const LRESULT at = WithTabs(hwnd, [&](TabState& s) -> LRESULT {
        const int pos = std::clamp(static_cast<int>(wParam), 0, static_cast<int>(s.tabs.size()));
        Tab tab;
        if ((item->mask & TCIF_TEXT) && item->pszText) tab.text = item->pszText;
        if (item->mask & TCIF_PARAM) tab.data = item->lParam;
        s.tabs.insert(s.tabs.begin() + pos, std::move(tab));
        if (s.selected < 0) s.selected = 0;
        else if (pos <= s.selected && s.tabs.size() > 1) ++s.selected;
        return pos;
      });
      Sync(hwnd);
      return at;
    }
    case TCM_SETITEMW:
    case TCM_GETITEMW: {
      auto* item = reinterpret_cast<TCITEMW*>(lParam);
      if (!item) return FALSE;
      const bool ok = WithTabs(hwnd, [&](TabState& s) {
        const size_t i = wParam;
        if (i >= s.tabs.size()) return false;
        Tab& tab = s.tabs[i];
        if (msg == TCM_SETITEMW) {
          if ((item->mask & TCIF_TEXT) && item->pszText) tab.text = item->pszText;
          if (item->mask & TCIF_PARAM) tab.data = item->lParam;
        } else {
          if (item->mask & TCIF_TEXT) CopyText(tab.text, item);
          if (item->mask & TCIF_PARAM) item->lParam = tab.data;
        }
        return true;
      });
      if (ok && msg == TCM_SETITEMW) Sync(hwnd);
      return ok;
    }
    case TCM_DELETEITEM: {
      const bool ok = WithTabs(hwnd, [&](TabState& s) {
        const size_t i = wParam;
        if (i >= s.tabs.size()) return false;
        s.tabs.erase(s.tabs.begin() + static_cast<long>(i));
        if (s.tabs.empty()) s.selected = -1;
        else if (s.selected >= static_cast<int>(s.tabs.size()) || static_cast<int>(i) < s.selected) --s.selected;
        return true;
      });
      Sync(hwnd);
      return ok;
    }
    case TCM_DELETEALLITEMS:
      WithTabs(hwnd, [](TabState& s) {
        s = TabState{};
        return 0;
      });
      Sync(hwnd);
      return TRUE;
    case TCM_GETCURSEL: return WithTabs(hwnd, [](TabState& s) { return static_cast<LRESULT>(s.selected); });
    case TCM_SETCURSEL: {
      const LRESULT previous = WithTabs(hwnd, [&](TabState& s) -> LRESULT {
        const size_t i = wParam;
        if (i >= s.tabs.size()) return -1;
        const int was = s.selected;
        s.selected = static_cast<int>(i);
        return was;
      });
      Sync(hwnd);
      return previous;
    }
    case WM_LBUTTONDOWN: {
      // A pick by the person (the widget's tab change), wParam the tab.
      const int want = static_cast<int>(wParam);
      const bool valid = WithTabs(hwnd, [&](TabState& s) {
        return want >= 0 && want < static_cast<int>(s.tabs.size()) && want != s.selected;
      });
      if (!valid) {
        Sync(hwnd);
        return 0;
      }
      if (Notify(hwnd, TCN_SELCHANGING)) {
        Sync(hwnd);  // the parent refused: the old tab shows again
        return 0;
      }
      WithTabs(hwnd, [&](TabState& s) {
        s.selected = want;
        return 0;
      });
      Sync(hwnd);
      Notify(hwnd, TCN_SELCHANGE);
      return 0;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_NCDESTROY: {
      std::lock_guard<std::mutex> lock(g_tabMutex);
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
  auto* bar = new QTabBar(parent);
  bar->setDrawBase(true);
  bar->setExpanding(false);
  QObject::connect(bar, &QTabBar::currentChanged, bar, [hwnd](int index) {
    if (IsWindow(hwnd) && index >= 0) SendOnOwnThread(hwnd, WM_LBUTTONDOWN, static_cast<WPARAM>(index), 0);
  });
  return bar;
}

void SyncTabControlWidget(HWND hwnd) { Sync(hwnd); }

}  // namespace plat::detail
