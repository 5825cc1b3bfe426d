// Popup menus over QMenu: the items live in our own record, a QMenu is made for each showing.
#include "platform/window/menu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "platform/win/last_error.h"

struct HMENU__ {
  struct Item {
    UINT flags = 0;
    UINT_PTR id = 0;
    std::wstring text;
  };
  std::vector<Item> items;
};

namespace {

std::mutex& MenusMutex() {
  static std::mutex m;
  return m;
}
std::set<HMENU>& LiveMenus() {
  static std::set<HMENU> menus;
  return menus;
}
bool Live(HMENU m) {
  std::lock_guard<std::mutex> lock(MenusMutex());
  return m && LiveMenus().count(m) != 0;
}

struct Tracking {
  HMENU menu = nullptr;
  QPointer<QMenu> qmenu;
  UINT chosen = 0;
};
thread_local Tracking* t_tracking = nullptr;
// Threads inside a popup menu's loop (GetGUIThreadInfo answers for any thread).
std::mutex g_menuThreadsMutex;
std::multiset<DWORD> g_menuThreads;
void NoteMenuLoop(bool inside) {
  std::lock_guard<std::mutex> lock(g_menuThreadsMutex);
  if (inside) g_menuThreads.insert(GetCurrentThreadId());
  else if (auto it = g_menuThreads.find(GetCurrentThreadId()); it != g_menuThreads.end()) g_menuThreads.erase(it);
}
std::function<void(HMENU, POINT)>& ShownHook() {
  static std::function<void(HMENU, POINT)> hook;
  return hook;
}

const HMENU__::Item* ItemOf(HMENU menu, UINT item, UINT flags) {
  if (!Live(menu)) return nullptr;
  if (flags & MF_BYPOSITION) return item < menu->items.size() ? &menu->items[item] : nullptr;
  for (const auto& i : menu->items)
    if (!(i.flags & MF_SEPARATOR) && i.id == item) return &i;
  return nullptr;
}

}  // namespace

HMENU CreatePopupMenu() {
  auto* m = new HMENU__;
  std::lock_guard<std::mutex> lock(MenusMutex());
  LiveMenus().insert(m);
  return m;
}

BOOL DestroyMenu(HMENU menu) {
  {
    std::lock_guard<std::mutex> lock(MenusMutex());
    if (!menu || !LiveMenus().erase(menu)) return FALSE;
  }
  delete menu;
  return TRUE;
}

BOOL IsMenu(HMENU menu) { return Live(menu) ? TRUE : FALSE; }

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text) {
  if (!Live(menu)) return FALSE;
  HMENU__::Item item;
  item.flags = flags;
  item.id = id;
  if (!(flags & (MF_SEPARATOR | MF_OWNERDRAW)) && text) item.text = text;
  if ((flags & MF_OWNERDRAW) && text) item.text = text;  // the item data of an owner-drawn item
  menu->items.push_back(std::move(item));
  return TRUE;
}

int GetMenuItemCount(HMENU menu) { return Live(menu) ? static_cast<int>(menu->items.size()) : -1; }

UINT GetMenuItemID(HMENU menu, int position) {
  if (!Live(menu) || position < 0 || static_cast<size_t>(position) >= menu->items.size()) return 0xFFFFFFFFu;
  const auto& i = menu->items[static_cast<size_t>(position)];
  return (i.flags & MF_SEPARATOR) ? 0 : static_cast<UINT>(i.id);
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  const HMENU__::Item* i = ItemOf(menu, item, flags);
  if (!i) return 0xFFFFFFFFu;
  return i->flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_OWNERDRAW);
}

int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int maxCount, UINT flags) {
  const HMENU__::Item* i = ItemOf(menu, item, flags);
  if (!i) return 0;
  if (!buffer || maxCount <= 0) return static_cast<int>(i->text.size());
  const int n = std::min<int>(static_cast<int>(i->text.size()), maxCount - 1);
  std::copy(i->text.begin(), i->text.begin() + n, buffer);
  buffer[n] = L'\0';
  return n;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  if (!Live(menu) || t_tracking) return FALSE;
  if (!QApplication::instance()) return FALSE;
  if (owner) {
    SendMessageW(owner, WM_ENTERMENULOOP, TRUE, 0);
    SendMessageW(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
  }
  QMenu qmenu;
  for (auto& item : menu->items) {
    if (item.flags & MF_SEPARATOR) {
      qmenu.addSeparator();
      continue;
    }
    QString label = QString::fromStdString(plat::WideToUtf8(item.text));
    if (item.flags & MF_OWNERDRAW) {
      // The owner tells the item's size; the layer draws its text itself.
      MEASUREITEMSTRUCT mis{ODT_MENU, 0, static_cast<UINT>(item.id), 0, 0,
                            reinterpret_cast<ULONG_PTR>(item.text.c_str())};
      if (owner) SendMessageW(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
    }
    const int tab = label.indexOf(QLatin1Char('\t'));
    QAction* action = qmenu.addAction(tab >= 0 ? label.left(tab) : label);
    if (tab >= 0) action->setShortcut(QKeySequence(label.mid(tab + 1)));
    action->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
    if (item.flags & MF_CHECKED) {
      action->setCheckable(true);
      action->setChecked(true);
    }
    action->setData(QVariant::fromValue<qulonglong>(item.id));
  }
  Tracking tracking;
  tracking.menu = menu;
  tracking.qmenu = &qmenu;
  t_tracking = &tracking;
  NoteMenuLoop(true);
  const POINT at{x, y};
  QTimer::singleShot(0, &qmenu, [menu, at] {
    if (auto& hook = ShownHook()) hook(menu, at);
  });
  QAction* picked = qmenu.exec(QPoint(x, y));
  t_tracking = nullptr;
  NoteMenuLoop(false);
  UINT chosen = tracking.chosen;
  if (!chosen && picked) chosen = static_cast<UINT>(picked->data().toULongLong());
  if (owner) SendMessageW(owner, WM_EXITMENULOOP, TRUE, 0);
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  if (chosen && owner && !(flags & TPM_NONOTIFY)) PostMessageW(owner, WM_COMMAND, chosen, 0);
  return chosen ? TRUE : FALSE;
}

BOOL GetGUIThreadInfo(DWORD threadId, GUITHREADINFO* info) {
  if (!info || info->cbSize != sizeof(GUITHREADINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD tid = threadId ? threadId : GetCurrentThreadId();
  std::lock_guard<std::mutex> lock(g_menuThreadsMutex);
  info->flags = g_menuThreads.count(tid) ? (GUI_INMENUMODE | GUI_POPUPMENUMODE) : 0;
  return TRUE;
}

BOOL EndMenu() {
  if (!t_tracking || !t_tracking->qmenu) return FALSE;
  t_tracking->qmenu->close();
  return TRUE;
}

namespace plat {

HMENU TrackedPopupMenu() { return t_tracking ? t_tracking->menu : nullptr; }

bool ChooseTrackedMenuItem(UINT id) {
  if (!t_tracking || !t_tracking->qmenu) return false;
  t_tracking->chosen = id;
  t_tracking->qmenu->close();
  return true;
}

void SetMenuShownHook(std::function<void(HMENU, POINT)> hook) { ShownHook() = std::move(hook); }

}  // namespace plat
