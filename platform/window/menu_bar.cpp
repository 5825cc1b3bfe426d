// A top-level window's menu bar: a QMenuBar over the top of the window's widget, above the
// client area. Its entries carry no Qt menus: a click (or F10, or Alt with an entry's
// mnemonic) runs the layer's menu bar loop, which opens the window's own popups.
#include <QAction>
#include <QEvent>
#include <QMenuBar>
#include <QPalette>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <map>
#include <mutex>

#include "platform/text/text.h"
#include "platform/window/menu_core.h"
#include "platform/window/messages.h"
#include "platform/window/window_core.h"

namespace plat::detail {
namespace {

// Drops single '&' marks and keeps "&&", which Qt shows as one '&'. "&File" becomes "File", "A &&
// B" stays as it is, and a lone '&' at the end is dropped.
QString EntryText(const std::wstring& text) {
  // Qt would make the '&' mnemonics window shortcuts of its own; the layer matches them itself.
  std::wstring shown;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'&') {
      if (i + 1 < text.size() && text[i + 1] == L'&') {
        shown += L"&&";
        ++i;
      }
      continue;
    }
    shown += text[i];
  }
  return QString::fromStdString(plat::WideToUtf8(shown));
}

// A COLORREF holds red in its low byte, so the channels are taken out one by one: RGB(255, 128, 0)
// is 0x000080FF and gives "#FF8000".
QString Hex(COLORREF c) {
  return QString::asprintf("#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
}

class MenuBarWidget;

// What is kept per top-level window, under g_barsMutex. The QPointer turns null by itself when Qt
// deletes the bar along with its parent widget, so an entry can outlive its widget.
struct BarEntry {
  HMENU menu = nullptr;
  QPointer<MenuBarWidget> widget;
  // Cached by NotePixels, so that MenuBarPixels can answer under the lock without touching the
  // widget.
  int pixels = 0;  // physical height shown
};

std::mutex g_barsMutex;
std::map<HWND, BarEntry>& Bars() {
  static std::map<HWND, BarEntry> bars;
  return bars;
}

class MenuBarWidget : public QMenuBar {
 public:
  MenuBarWidget(HWND owner, QWidget* window) : QMenuBar(window), owner_(owner) {
    // A native bar would be shown outside the window's widget, and the geometry set in Place would
    // then mean nothing.
    setNativeMenuBar(false);
    // Clicking the bar leaves the keyboard focus where it was in the window.
    setFocusPolicy(Qt::NoFocus);
    window->installEventFilter(this);
    connect(this, &QMenuBar::triggered, this, [this](QAction* a) {
      const int entry = actions().indexOf(a);
      if (entry < 0) return;
      HWND owner = owner_;
      // Opening an entry runs a nested loop until the menu closes, so it starts from the event
      // loop after Qt has finished with the click. With `this` as the context, the call is dropped
      // if the bar is deleted first.
      QTimer::singleShot(0, this, [owner, entry] { plat::OpenMenuBarEntry(owner, entry, false); });
    });
  }

  // Adds one action per menu item in the same order, so an action's index is also the item's
  // position in the menu. OpenMenuBarEntry, EntryRect and EntryAt rely on that match.
  void Rebuild(HMENU menu) {
    clear();
    for (const auto& item : MenuItems(menu)) {
      QAction* a = addAction(EntryText(item.text));
      a->setEnabled(!(item.state & (MF_GRAYED | MF_DISABLED)));
    }
    Place();
  }

  void Place() {
    QWidget* w = parentWidget();
    if (!w) return;
    // A bar without entries takes no height, so the client area begins at the window's top.
    const int h = actions().isEmpty() ? 0 : sizeHint().height();
    setGeometry(0, 0, w->width(), h);
    raise();
  }

  int LogicalHeight() const { return isVisible() || !isHidden() ? height() : 0; }

  void Highlight(int entry) {
    pressed_ = entry;
    update();
  }
  int Pressed() const { return pressed_; }

  // Entry rectangle in screen pixels.
  RECT EntryRect(int entry) const {
    // An entry out of range gives an empty rectangle rather than an error.
    const auto list = actions();
    if (entry < 0 || entry >= list.size()) return RECT{0, 0, 0, 0};
    const QRect g = actionGeometry(list[entry]);
    const QPoint at = mapToGlobal(g.topLeft());
    const double r = PixelRatio(const_cast<MenuBarWidget*>(this));
    // The right and bottom edges are scaled from the logical sum and not from a rounded width, so
    // neighbours share an edge. At ratio 1.25 an entry at x 10, 33 wide, spans 13 to 54 (12.5 and
    // 53.75 rounded), and the next one, at 43, starts at 54.
    return RECT{static_cast<LONG>(std::lround(at.x() * r)), static_cast<LONG>(std::lround(at.y() * r)),
                static_cast<LONG>(std::lround((at.x() + g.width()) * r)),
                static_cast<LONG>(std::lround((at.y() + g.height()) * r))};
  }
  int EntryAt(POINT screen) const {
    // The way back from EntryRect: physical pixels are divided by the ratio before Qt maps them. A
    // point outside the bar, or on the bar beside its entries, gives -1.
    const double r = PixelRatio(const_cast<MenuBarWidget*>(this));
    const QPoint local = mapFromGlobal(QPoint(static_cast<int>(screen.x / r), static_cast<int>(screen.y / r)));
    if (!rect().contains(local)) return -1;
    const auto list = actions();
    for (int i = 0; i < list.size(); ++i)
      if (actionGeometry(list[i]).contains(local)) return i;
    return -1;
  }

  bool Colors(plat::MenuBarColors* out) const {
    if (!colored_ || !out) return false;
    *out = colors_;
    return true;
  }

  void SetColors(const plat::MenuBarColors* c) {
    // Null clears both the style sheet and the palette, since either one left behind would keep
    // some of the old colours. GetMenuBarColors then answers false.
    colored_ = c != nullptr;
    if (c) colors_ = *c;
    if (!c) {
      setStyleSheet(QString());
      setPalette(QPalette());
      return;
    }
    QPalette p = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
      p.setColor(group, QPalette::Window, QColor(Hex(c->back)));
      p.setColor(group, QPalette::Button, QColor(Hex(c->back)));
      p.setColor(group, QPalette::Highlight, QColor(Hex(c->pressed)));
      p.setColor(group, QPalette::HighlightedText, QColor(Hex(c->text)));
    }
    p.setColor(QPalette::Active, QPalette::WindowText, QColor(Hex(c->text)));
    p.setColor(QPalette::Active, QPalette::ButtonText, QColor(Hex(c->text)));
    p.setColor(QPalette::Inactive, QPalette::WindowText, QColor(Hex(c->dim)));
    p.setColor(QPalette::Inactive, QPalette::ButtonText, QColor(Hex(c->dim)));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(Hex(c->disabled)));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(Hex(c->disabled)));
    p.setColor(QPalette::Disabled, QPalette::Window, QColor(Hex(c->back)));
    setPalette(p);
    setStyleSheet(QStringLiteral("QMenuBar { background: %1; color: %2; border: none; }"
                                 "QMenuBar:!active { color: %3; }"
                                 "QMenuBar::item { background: transparent; }"
                                 "QMenuBar::item:disabled { color: %4; }"
                                 "QMenuBar::item:selected { background: %5; }"
                                 "QMenuBar::item:pressed { background: %6; }")
                      .arg(Hex(c->back), Hex(c->text), Hex(c->dim), Hex(c->disabled), Hex(c->hover),
                           Hex(c->pressed)));
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    // Qt has already given the parent its new size when it sends Resize, so Place reads the new
    // width. The event is passed on and not swallowed.
    if (watched == parentWidget() && e->type() == QEvent::Resize) Place();
    return QMenuBar::eventFilter(watched, e);
  }

 private:
  HWND owner_;
  int pressed_ = -1;
  bool colored_ = false;
  plat::MenuBarColors colors_{};
};

MenuBarWidget* BarWidget(HWND hwnd) {
  // The lock covers the look-up but not the use of the returned pointer. Callers that may run
  // other code meanwhile, as OpenMenuBarEntry does, hold it in a QPointer.
  std::lock_guard<std::mutex> lock(g_barsMutex);
  auto it = Bars().find(hwnd);
  return it == Bars().end() ? nullptr : it->second.widget.data();
}

HMENU BarMenu(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_barsMutex);
  auto it = Bars().find(hwnd);
  return it == Bars().end() ? nullptr : it->second.menu;
}

void NotePixels(HWND hwnd) {
  // BarWidget takes g_barsMutex itself and the mutex is not recursive, so the height is worked out
  // before the lock below. A bar 22 high at ratio 1.5 is noted as 33.
  MenuBarWidget* bar = BarWidget(hwnd);
  int px = 0;
  if (bar && !bar->isHidden()) px = static_cast<int>(std::lround(bar->height() * PixelRatio(bar)));
  std::lock_guard<std::mutex> lock(g_barsMutex);
  auto it = Bars().find(hwnd);
  if (it != Bars().end()) it->second.pixels = px;
}

// Moves the window's children by `delta` logical pixels, so that they keep their client
// positions when the bar comes or goes.
void ShiftChildren(QWidget* window, QWidget* bar, int delta) {
  if (!window || delta == 0) return;
  for (QObject* o : window->children()) {
    auto* child = qobject_cast<QWidget*>(o);
    // Child objects that are windows of their own are placed on the screen and not in the client
    // area, so they stay. When a bar of 22 appears, a child at y 10 moves to 32; when it goes,
    // delta is -22 and the child returns to 10.
    if (!child || child == bar || child->isWindow()) continue;
    child->move(child->x(), child->y() + delta);
  }
}

}  // namespace

int MenuBarPixels(HWND hwnd) {
  if (!hwnd) return 0;
  std::lock_guard<std::mutex> lock(g_barsMutex);
  auto it = Bars().find(hwnd);
  return it == Bars().end() ? 0 : it->second.pixels;
}

void ForgetMenuBar(HWND hwnd) {
  HMENU menu = nullptr;
  {
    // The entry leaves the map and the lock is released before DestroyMenu runs, so code reached
    // from there can look up bars without blocking on this mutex.
    std::lock_guard<std::mutex> lock(g_barsMutex);
    auto it = Bars().find(hwnd);
    if (it == Bars().end()) return;
    menu = it->second.menu;
    Bars().erase(it);
  }
  // As on the system, a window's menu goes with the window.
  if (menu) DestroyMenu(menu);
}

int ParentMenuBarPixels(HWND child) {
  auto obj = Lookup(child);
  // A window that is no child, or has no parent, has nothing above its client area to allow for.
  if (!obj || !(obj->style & WS_CHILD) || !obj->parent) return 0;
  return MenuBarPixels(obj->parent);
}

bool OpenMenuBarFromKey(HWND root, char32_t mnemonic, bool f10) {
  HMENU bar = BarMenu(root);
  // While a bar loop runs the key is refused, which leaves it to the caller instead of nesting a
  // second loop.
  if (!bar || !BarWidget(root) || InMenuBarLoop()) return false;
  const auto items = MenuItems(bar);
  int entry = -1;
  if (f10) {
    entry = items.empty() ? -1 : 0;
  } else {
    // Both characters are compared in upper case, so Alt+f finds "&File". The first matching entry
    // wins, and items without a mnemonic (0) are passed over.
    const auto upper = [](char32_t c) { return static_cast<char32_t>(QChar::toUpper(static_cast<uint>(c))); };
    for (size_t i = 0; i < items.size() && entry < 0; ++i) {
      const char32_t m = MenuMnemonic(items[i].text);
      if (m && upper(m) == upper(mnemonic)) entry = static_cast<int>(i);
    }
  }
  if (entry < 0) return false;
  // Returns after the menu loop has ended, not when the popup appears. Opening from the keyboard
  // selects the popup's first item.
  return plat::OpenMenuBarEntry(root, entry, true);
}

}  // namespace plat::detail

using namespace plat::detail;

BOOL SetMenu(HWND hwnd, HMENU menu) {
  auto obj = Lookup(hwnd);
  if (!obj || obj->remote || (obj->style & WS_CHILD)) return FALSE;
  // A bar must be a live menu made by CreateMenu; one from CreatePopupMenu has `bar` false and is
  // refused before anything changes.
  if (menu && (!LiveMenu(menu) || !menu->bar)) return FALSE;
  QWidget* w = obj->widget.data();
  MenuBarWidget* bar = BarWidget(hwnd);
  // The old height is read before the bar is hidden or rebuilt. The children move by the
  // difference: from no bar to 22 gives +22, and a new menu of equal height gives 0 and moves
  // nothing.
  const int before = bar && !bar->isHidden() ? bar->height() : 0;
  if (!menu) {
    if (bar) {
      // deleteLater leaves the widget among the window's children until the event loop runs, so it
      // is hidden now, and ShiftChildren below still has to skip it.
      bar->hide();
      bar->deleteLater();
    }
    std::lock_guard<std::mutex> lock(g_barsMutex);
    Bars().erase(hwnd);
  } else {
    if (!bar && w) bar = new MenuBarWidget(hwnd, w);
    {
      std::lock_guard<std::mutex> lock(g_barsMutex);
      BarEntry& e = Bars()[hwnd];
      // The menu that was set before is replaced here without being destroyed, so it stays with
      // the caller.
      e.menu = menu;
      e.widget = bar;
    }
    if (bar) {
      bar->Rebuild(menu);
      bar->show();
    }
  }
  const int after = menu && bar ? bar->height() : 0;
  if (w) ShiftChildren(w, bar, after - before);
  // The height is noted before the window hears of its new size, so handlers that ask
  // MenuBarPixels get the new value.
  NotePixels(hwnd);
  NotifySizeAndMove(hwnd);
  if (w) w->update();
  return TRUE;
}

HMENU GetMenu(HWND hwnd) { return BarMenu(hwnd); }

BOOL DrawMenuBar(HWND hwnd) {
  HMENU menu = BarMenu(hwnd);
  if (!menu) return FALSE;
  MenuBarWidget* bar = BarWidget(hwnd);
  if (!bar) return TRUE;
  const int before = bar->height();
  bar->Rebuild(menu);
  const int after = bar->height();
  // Most redraws keep the height. The children move and the window is notified just when the
  // entries made the bar higher or lower.
  if (after != before) {
    ShiftChildren(bar->parentWidget(), bar, after - before);
    NotePixels(hwnd);
    NotifySizeAndMove(hwnd);
  }
  return TRUE;
}

BOOL GetMenuBarInfo(HWND hwnd, LONG idObject, LONG idItem, MENUBARINFO* info) {
  if (!info || info->cbSize != sizeof(MENUBARINFO) || idObject != OBJID_MENU) return FALSE;
  HMENU menu = BarMenu(hwnd);
  MenuBarWidget* bar = BarWidget(hwnd);
  if (!menu || !bar || bar->isHidden()) return FALSE;
  info->hMenu = menu;
  info->hwndMenu = nullptr;
  info->fBarFocused = bar->Pressed() >= 0 ? TRUE : FALSE;
  info->fFocused = FALSE;
  if (idItem == 0) {
    const QPoint at = bar->mapToGlobal(QPoint(0, 0));
    const double r = PixelRatio(bar);
    info->rcBar = RECT{static_cast<LONG>(std::lround(at.x() * r)), static_cast<LONG>(std::lround(at.y() * r)),
                       static_cast<LONG>(std::lround((at.x() + bar->width()) * r)),
                       static_cast<LONG>(std::lround((at.y() + bar->height()) * r))};
    return TRUE;
  }
  // Item numbers start at 1 here, since 0 stands for the whole bar: with three entries, 1 to 3 are
  // accepted and item 2 reads entry 1.
  if (idItem < 0 || idItem > static_cast<LONG>(bar->actions().size())) return FALSE;
  info->rcBar = bar->EntryRect(static_cast<int>(idItem - 1));
  info->fFocused = bar->Pressed() == idItem - 1 ? TRUE : FALSE;
  return TRUE;
}

namespace plat {

bool SetMenuBarColors(HWND hwnd, const MenuBarColors* colors) {
  MenuBarWidget* bar = BarWidget(hwnd);
  if (!bar) return false;
  bar->SetColors(colors);
  return true;
}

bool GetMenuBarColors(HWND hwnd, MenuBarColors* colors) {
  MenuBarWidget* bar = BarWidget(hwnd);
  return bar && bar->Colors(colors);
}

bool OpenMenuBarEntry(HWND hwnd, int entry, bool selectFirst) {
  HMENU menu = BarMenu(hwnd);
  // Handlers running inside the loop may destroy the window and its bar. The QPointer copies in
  // the callbacks below turn null then, and the callbacks answer with an empty rectangle, -1 or
  // nothing.
  QPointer<MenuBarWidget> bar = BarWidget(hwnd);
  if (!menu || !bar || entry < 0 || static_cast<size_t>(entry) >= MenuItems(menu).size()) return false;
  // One menu loop at a time on a thread: neither a second bar loop nor a bar over a tracked popup
  // is started.
  if (InMenuBarLoop() || TrackedPopupMenu()) return false;
  MenuBarView view;
  view.entryRect = [bar](int i) { return bar ? bar->EntryRect(i) : RECT{0, 0, 0, 0}; };
  view.entryAt = [bar](POINT p) { return bar ? bar->EntryAt(p) : -1; };
  view.highlight = [bar](int i) {
    if (bar) bar->Highlight(i);
  };
  // Blocks until the menu closes, so true means that the loop has run, not that an item was
  // chosen.
  RunMenuBarLoop(hwnd, menu, entry, selectFirst, view);
  return true;
}

}  // namespace plat
