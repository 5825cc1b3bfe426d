// Popup menus: the items live in our own record; each showing is a stack of popup widgets of
// the layer's own (one per open submenu) run in a nested event loop. Owner-drawn items are
// measured and drawn by the owner window on a device context over the popup's painter.
#include "platform/window/menu.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "platform/window/dialog_core.h"
#include "platform/win/last_error.h"
#include "platform/window/gdi_dc.h"
#include "platform/window/menu_core.h"
#include "platform/window/messages.h"
#include "platform/window/vkeys.h"

namespace {

// Keeps menu handles as heap records listed in a set of live handles, and shows them through one
// Tracking that all popups of a showing share. TrackPopupMenu and RunMenuBarLoop tell the owner,
// put a Tracking in the thread's pointer and call RunTracking, which blocks in its loop until
// Finish is called. Finish notes the chosen id, hides the popups and quits the loop; the popups
// still on the stack are deleted only after the loop has returned. The choice then goes back to
// the caller or is posted as WM_COMMAND. The functions of plat near the end act on the calling
// thread's Tracking and do nothing when there is none.
std::mutex& MenusMutex() {
  static std::mutex m;
  return m;
}
// Handles made and not yet destroyed, read and written under MenusMutex. The lookup compares
// pointer values, so a stale handle can be tested without being dereferenced.
std::set<HMENU>& LiveMenus() {
  static std::set<HMENU> menus;
  return menus;
}
// The answer holds only for the moment of the call, so code that sends a message to the owner
// tests the handle again afterwards. The mutex is not recursive: code that already holds it must
// look in the set directly, as GetSubMenu does.
bool Live(HMENU m) {
  std::lock_guard<std::mutex> lock(MenusMutex());
  return m && LiveMenus().count(m) != 0;
}

// Searches this level completely before going into submenus, so an id used twice resolves to the
// shallower item. The depth limit ends the search when menus contain each other. The result points
// into the items vector and is invalid once items are added or removed.
HMENU__::Item* FindByCommand(HMENU menu, UINT id, int depth = 0) {
  if (!Live(menu) || depth > 16) return nullptr;
  // Id 0 matches only an item with a submenu; a plain item without a command is not found this
  // way.
  for (auto& i : menu->items)
    if (!(i.type & MFT_SEPARATOR) && i.id == id && (id != 0 || i.submenu)) return &i;
  for (auto& i : menu->items)
    if (i.submenu)
      if (auto* found = FindByCommand(i.submenu, id, depth + 1)) return found;
  return nullptr;
}

// A position counts separators and refers to this menu alone, while a command is also searched for
// in the submenus. With three items, position 3 gives null.
HMENU__::Item* ItemOf(HMENU menu, UINT item, bool byPosition) {
  if (!Live(menu)) return nullptr;
  if (byPosition) return item < menu->items.size() ? &menu->items[item] : nullptr;
  return FindByCommand(menu, item);
}

bool Disabled(const HMENU__::Item& i) { return (i.state & (MF_GRAYED | MF_DISABLED)) != 0; }
bool Separator(const HMENU__::Item& i) { return (i.type & MFT_SEPARATOR) != 0; }

std::function<void(HMENU, POINT)>& ShownHook() {
  static std::function<void(HMENU, POINT)> hook;
  return hook;
}
// Gets each left button release inside a popup before the item runs; returning true consumes the
// release and keeps the menu open.
std::function<bool(int, MSG*)>& MessageFilter() {
  static std::function<bool(int, MSG*)> filter;
  return filter;
}

double ScreenRatio() {
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->devicePixelRatio() : 1.0;
}

// Device pixels of the screen per pixel at 96 dpi: the plain items' text, rows and separators
// are drawn at the screen's DPI, as the menu bar's text is.
double ScreenScale() { return GetDpiForSystem() / 96.0; }

// Channels are clamped before the cast to BYTE: 250 + 20 gives 255, where the cast alone would
// wrap 270 to 14.
COLORREF Shift(COLORREF c, int delta) {
  auto ch = [delta](int v) { return static_cast<BYTE>(std::clamp(v + delta, 0, 255)); };
  return RGB(ch(GetRValue(c)), ch(GetGValue(c)), ch(GetBValue(c)));
}
QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

class MenuPopup;

// The state of one showing. It lives on the stack of the function that opened the menu, and the
// popups hold a plain pointer to it.
struct Tracking {
  HMENU menu = nullptr;
  HWND owner = nullptr;
  // An entry turns null when its widget is deleted, so each walk over the stack tests it first.
  std::vector<QPointer<MenuPopup>> stack;  // root first
  UINT chosen = 0;
  bool done = false;
  // Null until RunTracking sets it. A Finish before that only sets `done`, which RunTracking
  // checks before it enters the loop.
  QEventLoop* loop = nullptr;
  // Inside a menu bar's loop: the bar, the open entry and the entry to open next (-1 none).
  HMENU bar = nullptr;
  int barEntry = -1;
  int switchTo = -1;
  const plat::detail::MenuBarView* barView = nullptr;

  void SwitchTo(int entry);

  void Finish(UINT id);
  MenuPopup* Top() const;
};
// One showing per thread: while this is set, TrackPopupMenu and RunMenuBarLoop refuse to start
// another. Other threads see their own pointer, so they cannot end or query this menu.
thread_local Tracking* t_tracking = nullptr;
// Threads inside a popup menu's loop (GetGUIThreadInfo answers for any thread).
std::mutex g_menuThreadsMutex;
// A thread can be listed twice: a menu bar's loop has no Tracking while it sends WM_ENTERMENULOOP,
// so the handler may run a popup menu inside it.
std::multiset<DWORD> g_menuThreads;
void NoteMenuLoop(bool inside) {
  std::lock_guard<std::mutex> lock(g_menuThreadsMutex);
  // Leaving erases through the iterator, which drops one entry; erasing by value would also drop
  // that of an outer loop still running.
  if (inside) g_menuThreads.insert(GetCurrentThreadId());
  else if (auto it = g_menuThreads.find(GetCurrentThreadId()); it != g_menuThreads.end()) g_menuThreads.erase(it);
}

constexpr int kFrame = 3;  // px of frame around the items

// One open menu level. Rows, total size and frame are in physical pixels, while Qt's events, move
// and resize use logical ones, so positions pass through ToPhysical or ToLogical at the border.
class MenuPopup : public QWidget {
 public:
  // Layout runs here and nowhere else, so rows keep the sizes of this moment even if the menu
  // changes while shown. It sends WM_MEASUREITEM, so the owner's code already runs during
  // construction.
  MenuPopup(Tracking* t, HMENU menu, MenuPopup* parentPopup)
      : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint), tracking_(t), menu_(menu), parent_(parentPopup) {
    // Closing must only hide the widget: Finish closes popups from inside their own event
    // handlers, and they are deleted later by RunTracking or CloseChild.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Without tracking, Qt reports moves only while a button is held, and hovering would not
    // highlight rows or open submenus.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    ratio_ = ScreenRatio();
    scale_ = ScreenScale();
    Layout();
  }

  HMENU Menu() const { return menu_; }
  const QImage& LastFrame() const { return frame_; }
  const std::vector<QRect>& Rows() const { return rows_; }
  double Ratio() const { return ratio_; }
  MenuPopup* ParentPopup() const { return parent_; }

  // Row of the item at a point in physical widget pixels, -1 when none.
  int RowAt(QPoint physical) const {
    // Rows start where the previous one ends and never overlap, so the first hit is the only one.
    // The frame around the items belongs to no row.
    for (size_t i = 0; i < rows_.size(); ++i)
      if (rows_[i].contains(physical)) return static_cast<int>(i);
    return -1;
  }
  int RowOfCommand(UINT id) const {
    if (!Live(menu_)) return -1;
    for (size_t i = 0; i < menu_->items.size(); ++i)
      if (!Separator(menu_->items[i]) && menu_->items[i].id == id) return static_cast<int>(i);
    return -1;
  }
  // Screen rectangle (physical px) of a row.
  QRect ScreenRow(int row) const {
    // The origin is scaled before the row is added, because rows_ is already physical: at ratio
    // 1.5 a logical origin of 100 and a row at 3 give 153.
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    const QRect r = rows_[static_cast<size_t>(row)];
    return QRect(static_cast<int>(origin.x() * ratio_) + r.x(), static_cast<int>(origin.y() * ratio_) + r.y(),
                 r.width(), r.height());
  }
  QPoint ToPhysical(QPoint logical) const {
    return QPoint(static_cast<int>(logical.x() * ratio_), static_cast<int>(logical.y() * ratio_));
  }
  // Both conversions truncate, so a round trip can lose a pixel: at ratio 1.5, logical 101 becomes
  // 151 and comes back as 100.
  QPoint ToLogical(QPoint physical) const {
    return QPoint(static_cast<int>(physical.x() / ratio_), static_cast<int>(physical.y() / ratio_));
  }

  // Takes physical screen coordinates. A popup that would cross the right edge is placed with its
  // right side at `alternativeRight`: 200 wide at x 1800 on a screen 1920 wide, with 1800 as the
  // alternative, it moves to 1600. One that would cross the bottom is shifted up, but not above
  // the top of the area.
  void ShowAt(QPoint screenPhysical, int alternativeRight) {
    QPoint at(static_cast<int>(screenPhysical.x() / ratio_), static_cast<int>(screenPhysical.y() / ratio_));
    // Rounded up so the last physical pixels are not cut: 301 at ratio 1.5 needs 201 logical
    // pixels.
    const QSize size(static_cast<int>(std::ceil(total_.width() / ratio_)),
                     static_cast<int>(std::ceil(total_.height() / ratio_)));
    if (QScreen* s = QGuiApplication::screenAt(at) ? QGuiApplication::screenAt(at) : QGuiApplication::primaryScreen()) {
      const QRect area = s->availableGeometry();
      // QRect::right() and bottom() name the last pixel inside, hence the + 1 to get the edge.
      if (at.x() + size.width() > area.right() + 1)
        at.setX(std::max(area.left(), static_cast<int>(alternativeRight / ratio_) - size.width()));
      if (at.y() + size.height() > area.bottom() + 1) at.setY(std::max(area.top(), area.bottom() + 1 - size.height()));
    }
    resize(size);
    move(at);
    show();
    setFocus();
  }

  void SetHot(int row) {
    if (row == hot_) return;
    hot_ = row;
    update();
  }

  // Does nothing when the row's submenu is already open, so moving the mouse along the row does
  // not rebuild it. WM_INITMENUPOPUP goes out before the popup is built, since the owner may fill
  // the submenu there and the rows are measured only once.
  void OpenChild(int row) {
    if (child_ && child_->Menu() == menu_->items[static_cast<size_t>(row)].submenu) return;
    CloseChild();
    const auto& item = menu_->items[static_cast<size_t>(row)];
    if (!item.submenu || Disabled(item) || !Live(item.submenu)) return;
    if (tracking_->owner)
      SendMessageW(tracking_->owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(item.submenu),
                   static_cast<LPARAM>(row));
    // The owner's handler may have ended the menu or destroyed the submenu.
    if (tracking_->done || !Live(item.submenu)) return;
    auto* child = new MenuPopup(tracking_, item.submenu, this);
    child_ = child;
    tracking_->stack.push_back(child);
    const QRect r = ScreenRow(row);
    const QPoint origin = ToPhysical(mapToGlobal(QPoint(0, 0)));
    // The child overlaps this popup's side frame and starts one frame higher than the row, so its
    // first item lines up with the row: its top is r.top() - 3 and its first item lies 3 below
    // that. If it has to open to the left, it overlaps the left frame in the same way.
    child->ShowAt(QPoint(origin.x() + total_.width() - kFrame, r.top() - kFrame), origin.x() + kFrame);
  }

  // Closes the deepest level first and takes each popup off the stack. Deletion is deferred
  // because the call can come from the child's own key handler (Left or Escape), which must still
  // return through a living object.
  void CloseChild() {
    if (!child_) return;
    child_->CloseChild();
    MenuPopup* c = child_;
    child_ = nullptr;
    auto& st = tracking_->stack;
    st.erase(std::remove_if(st.begin(), st.end(), [c](const QPointer<MenuPopup>& p) { return p == c; }), st.end());
    // Marks the close as our own; otherwise closeEvent would take it for a click elsewhere and end
    // the whole menu.
    c->closing_ = true;
    c->close();
    c->deleteLater();
  }

  void CloseQuietly() {
    closing_ = true;
    close();
  }

 protected:
  // Draws into frame_ at physical size and then copies it to the widget. The frame is kept so that
  // SaveTrackedMenuPng can read exactly what was painted.
  void paintEvent(QPaintEvent*) override {
    if (!Live(menu_)) return;
    frame_ = QImage(total_, QImage::Format_RGB32);
    COLORREF back = RGB(240, 240, 240);
    const bool themed = menu_->background && plat::BrushColor(menu_->background, back);
    frame_.fill(ToQColor(back));
    {
      // The block ends this painter before the frame's pixel ratio is changed below. Until then
      // the image has ratio 1, so drawing coordinates are physical pixels.
      QPainter p(&frame_);
      const int w = total_.width(), h = total_.height();
      // Frame: the brush colour, lit on the top and left, shaded on the right and bottom.
      const QColor light = themed ? ToQColor(Shift(back, 20)) : QColor(160, 160, 160);
      const QColor dark = themed ? ToQColor(Shift(back, -10)) : QColor(160, 160, 160);
      p.fillRect(0, 0, w, 1, light);
      p.fillRect(0, 0, 1, h, light);
      p.fillRect(0, h - 1, w, 1, dark);
      p.fillRect(w - 1, 0, 1, h, dark);
      for (size_t i = 0; i < menu_->items.size() && i < rows_.size(); ++i) {
        const auto item = menu_->items[i];  // a copy: the owner may change the menu while drawing
        const QRect r = rows_[i];
        const bool hot = static_cast<int>(i) == hot_;
        if (item.type & MFT_OWNERDRAW) {
          // Lives for this one message, so the owner may use the handle only while it handles
          // WM_DRAWITEM. The scale is 1 because the frame is already in physical pixels.
          HDC__ dc;
          dc.painter = &p;
          dc.scale = 1.0;
          dc.hwnd = tracking_->owner;
          DRAWITEMSTRUCT dis{};
          dis.CtlType = ODT_MENU;
          dis.itemID = item.id;
          dis.itemAction = ODA_DRAWENTIRE;
          if (hot) dis.itemState |= ODS_SELECTED;
          if (item.state & MF_GRAYED) dis.itemState |= ODS_GRAYED | ODS_DISABLED;
          if (item.state & MF_DISABLED) dis.itemState |= ODS_DISABLED;
          if (item.state & MF_CHECKED) dis.itemState |= ODS_CHECKED;
          dis.hwndItem = reinterpret_cast<HWND>(menu_);
          dis.hDC = &dc;
          // A RECT's right and bottom lie one past the last pixel, unlike QRect::right(), so they
          // are computed from the size.
          dis.rcItem = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
          dis.itemData = item.data;
          // Confines the owner's drawing to its row and keeps changed pens, fonts or clips from
          // reaching the next item.
          p.save();
          p.setClipRect(r);
          if (tracking_->owner) SendMessageW(tracking_->owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
          p.restore();
          continue;
        }
        if (Separator(item)) {
          p.fillRect(r.left() + 2, r.center().y(), r.width() - 4, 1, QColor(200, 200, 200));
          continue;
        }
        // A disabled row can be hot, since the mouse and the arrow keys reach it, but it is not
        // highlighted.
        if (hot && !Disabled(item)) p.fillRect(r, QColor(0, 120, 215));
        p.setPen(Disabled(item) ? QColor(128, 128, 128) : hot ? Qt::white : Qt::black);
        QFont f;
        f.setPixelSize(static_cast<int>(12 * scale_));
        p.setFont(f);
        QString label = QString::fromStdString(plat::WideToUtf8(item.text));
        // Text after a tab is drawn at the right edge: "Open\tCtrl+O" shows Open on the left and
        // Ctrl+O on the right.
        const int tab = label.indexOf(QLatin1Char('\t'));
        // Leaves a square of the row's height on the left for the check mark and half of it on the
        // right: a row 20 high has its text inset by 20 and 10.
        const QRect text = r.adjusted(r.height(), 0, -r.height() / 2, 0);
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, tab >= 0 ? label.left(tab) : label);
        if (tab >= 0) p.drawText(text, Qt::AlignVCenter | Qt::AlignRight, label.mid(tab + 1));
        if (item.state & MF_CHECKED) p.drawText(QRect(r.left(), r.top(), r.height(), r.height()), Qt::AlignCenter, "✓");
        if (item.submenu) p.drawText(QRect(r.right() - r.height(), r.top(), r.height(), r.height()), Qt::AlignCenter, "›");
      }
    }
    // With the ratio set, the image drawn at the origin covers the widget's logical size, one
    // image pixel to one device pixel.
    frame_.setDevicePixelRatio(ratio_);
    QPainter w(this);
    w.drawImage(QPoint(0, 0), frame_);
  }

  void mouseMoveEvent(QMouseEvent* e) override {
    const int row = RowAt(ToPhysical(e->position().toPoint()));
    if (row < 0) {
      // Over another entry of the menu bar the loop opens that entry's popup.
      const int entry = BarEntryAt(e->globalPosition().toPoint());
      if (entry >= 0 && entry != tracking_->barEntry) tracking_->SwitchTo(entry);
      return;
    }
    // Hovering is enough to open a row's submenu, and moving to a row without one closes the
    // submenu left open.
    SetHot(row);
    const auto& item = menu_->items[static_cast<size_t>(row)];
    if (item.submenu)
      OpenChild(row);
    else
      CloseChild();
  }

  // A press inside the popup does nothing here, as items run on release. Presses outside arrive
  // too, because a Qt popup window receives them while it is open.
  void mousePressEvent(QMouseEvent* e) override {
    if (!rect().contains(e->position().toPoint())) {
      // A press on the menu bar: its open entry closes the loop, another entry opens.
      const int entry = BarEntryAt(e->globalPosition().toPoint());
      if (entry >= 0) {
        if (entry == tracking_->barEntry)
          tracking_->Finish(0);
        else
          tracking_->SwitchTo(entry);
        return;
      }
      // A press outside every popup dismisses the menu.
      QWidget* under = QApplication::widgetAt(e->globalPosition().toPoint());
      // A press over another open level of the menu must not dismiss it.
      if (!dynamic_cast<MenuPopup*>(under)) tracking_->Finish(0);
      return;
    }
  }

  void mouseReleaseEvent(QMouseEvent* e) override {
    // Either button runs an item, but only the left one is offered to the filter.
    if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton) return;
    const QPoint local = ToPhysical(e->position().toPoint());
    if (!QRect(QPoint(0, 0), total_).contains(local)) return;
    if (e->button() == Qt::LeftButton && MessageFilter()) {
      const QPoint g = ToPhysical(e->globalPosition().toPoint());
      MSG msg{};
      msg.hwnd = tracking_->owner;
      msg.message = WM_LBUTTONUP;
      // Position inside the popup in physical pixels, x in the low word and y in the high one: (5,
      // 2) gives 0x20005. The masks keep one half from spilling into the other.
      msg.lParam = static_cast<LPARAM>((local.x() & 0xFFFF) | ((local.y() & 0xFFFF) << 16));
      msg.pt = POINT{g.x(), g.y()};
      // The filter may end the menu or cause this popup to be deleted, so no member may be touched
      // after it until the guard is checked.
      QPointer<MenuPopup> guard(this);
      if (MessageFilter()(MSGF_MENU, &msg)) {
        plat::RedrawTrackedMenus();
        return;
      }
      if (!guard || tracking_->done) return;
    }
    const int row = RowAt(local);
    if (row < 0) return;
    Activate(row);
  }

  void keyPressEvent(QKeyEvent* e) override {
    switch (e->key()) {
      case Qt::Key_Down: Step(+1); return;
      case Qt::Key_Up: Step(-1); return;
      case Qt::Key_Right:
        // Opening by keyboard also selects an item in the child, while opening by mouse leaves it
        // without a selection. On a row without a submenu the key moves along the menu bar, if
        // there is one.
        if (hot_ >= 0 && menu_->items[static_cast<size_t>(hot_)].submenu) {
          OpenChild(hot_);
          if (child_) child_->Step(+1);
        } else if (tracking_->bar) {
          tracking_->SwitchTo(tracking_->barEntry + 1);
        }
        return;
      case Qt::Key_Left:
        if (parent_)
          parent_->CloseChild();
        else if (tracking_->bar)
          tracking_->SwitchTo(tracking_->barEntry - 1);
        return;
      // Ends the menu from any depth, where Escape goes back one level at a time.
      case Qt::Key_F10:
        tracking_->Finish(0);
        return;
      case Qt::Key_Escape:
        if (parent_)
          parent_->CloseChild();
        else
          tracking_->Finish(0);
        return;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (hot_ >= 0) {
          if (menu_->items[static_cast<size_t>(hot_)].submenu) {
            OpenChild(hot_);
            if (child_) child_->Step(+1);
          } else {
            Activate(hot_);
          }
        }
        return;
      default: Mnemonic(e->text()); return;
    }
  }

  void closeEvent(QCloseEvent* e) override {
    // Closed by the toolkit (a click elsewhere): the whole menu is dismissed.
    if (!closing_ && !tracking_->done) tracking_->Finish(0);
    e->accept();
  }

 private:
  // Stacks the rows from the top frame down and gives them all the widest item's width. Two items
  // 22 and 7 high lie at y 3 and 25, and the popup is 35 high with both frames.
  void Layout() {
    rows_.clear();
    int y = kFrame, width = 0;
    for (auto& item : menu_->items) {
      int h = 0, w = 0;
      if (item.type & MFT_OWNERDRAW) {
        // The owner's sizes are used as physical pixels without scaling. If nobody fills them in,
        // the row has height 0 and cannot be hit.
        MEASUREITEMSTRUCT mis{ODT_MENU, 0, item.id, 0, 0, item.data};
        if (tracking_->owner) SendMessageW(tracking_->owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
        h = static_cast<int>(mis.itemHeight);
        w = static_cast<int>(mis.itemWidth);
      } else if (Separator(item)) {
        h = static_cast<int>(std::lround(7 * scale_));
        w = 20;
      } else {
        QFont f;
        f.setPixelSize(static_cast<int>(12 * scale_));
        const QFontMetrics m(f);
        h = std::max(m.height() + static_cast<int>(std::lround(6 * scale_)), static_cast<int>(20 * scale_));
        w = m.horizontalAdvance(QString::fromStdString(plat::WideToUtf8(item.text))) + 3 * h;
      }
      // The owner can return any UINT, and a huge one turns negative in the cast; the limits keep
      // the rows in order and the frame image of bounded size.
      h = std::clamp(h, 0, 4096);
      w = std::clamp(w, 0, 4096);
      rows_.emplace_back(kFrame, y, 0, h);
      y += h;
      width = std::max(width, w);
    }
    width = std::max(width, 40);
    for (auto& r : rows_) r.setWidth(width);
    total_ = QSize(width + 2 * kFrame, y + kFrame);
  }

  // The entry of the menu bar under a point of the screen (logical), -1 none.
  int BarEntryAt(QPoint global) const {
    if (!tracking_->bar || !tracking_->barView || !tracking_->barView->entryAt) return -1;
    const QPoint p = ToPhysical(global);
    return tracking_->barView->entryAt(POINT{p.x(), p.y()});
  }

  // A typed character: the first enabled text item whose mnemonic it is runs; otherwise the
  // owner is asked with WM_MENUCHAR (owner-drawn items have no text the menu could match).
  void Mnemonic(const QString& typed) {
    // Converted to UTF-32 so that a character outside the basic plane is one value and not two
    // surrogates.
    const std::u32string text = typed.toStdU32String();
    // Modifier keys produce no text and Ctrl combinations give control characters; neither can be
    // a mnemonic.
    if (text.empty() || text[0] < 0x20 || !Live(menu_)) return;
    const char32_t cp = text[0];
    const auto upper = [](char32_t c) { return static_cast<char32_t>(QChar::toUpper(static_cast<uint>(c))); };
    for (size_t i = 0; i < menu_->items.size(); ++i) {
      const auto& item = menu_->items[i];
      if (Separator(item) || Disabled(item) || (item.type & MFT_OWNERDRAW)) continue;
      const char32_t m = plat::detail::MenuMnemonic(item.text);
      if (m && upper(m) == upper(cp)) {
        SetHot(static_cast<int>(i));
        Activate(static_cast<int>(i));
        return;
      }
    }
    if (!tracking_->owner) return;
    // LOWORD carries a character of the basic plane, the upper half the whole code point.
    const WPARAM wp = (static_cast<WPARAM>(cp) << 32) | MAKEWPARAM(cp <= 0xFFFF ? cp : 0, MF_POPUP);
    // The owner's handler may end the menu or destroy it, hence the three tests after the call.
    QPointer<MenuPopup> guard(this);
    const LRESULT r = SendMessageW(tracking_->owner, WM_MENUCHAR, wp, reinterpret_cast<LPARAM>(menu_));
    if (!guard || tracking_->done || !Live(menu_)) return;
    // The reply carries a position in the low word and the action in the high one: MAKELRESULT(2,
    // MNC_EXECUTE) runs the third item. Positions count separators, and one past the end is
    // ignored.
    const int position = LOWORD(static_cast<DWORD>(r));
    const bool valid = position >= 0 && static_cast<size_t>(position) < menu_->items.size();
    switch (HIWORD(static_cast<DWORD>(r))) {
      case MNC_CLOSE: tracking_->Finish(0); return;
      case MNC_EXECUTE:
        if (valid) {
          SetHot(position);
          Activate(position);
        }
        return;
      case MNC_SELECT:
        if (valid) SetHot(position);
        return;
      default: return;
    }
  }

 public:
  // Moves the highlight past separators and wraps around: from the last of 5 rows, +1 gives (4 + 1
  // + 5) % 5 = 0. Disabled rows are stepped onto. At most n rows are tried, so a menu of
  // separators alone keeps its highlight, and an empty one never reaches the modulo.
  void Step(int direction) {
    const int n = static_cast<int>(menu_->items.size());
    int row = hot_;
    for (int k = 0; k < n; ++k) {
      row = (row + direction + n) % n;
      if (row < 0) row = 0;
      if (!Separator(menu_->items[static_cast<size_t>(row)])) {
        SetHot(row);
        return;
      }
    }
  }

 private:
  // Disabled items and separators leave the menu open. Id 0 cannot be told from a dismissal,
  // because Finish(0) means that nothing was chosen.
  void Activate(int row) {
    const auto& item = menu_->items[static_cast<size_t>(row)];
    if (Separator(item) || Disabled(item)) return;
    if (item.submenu) {
      OpenChild(row);
      return;
    }
    tracking_->Finish(item.id);
  }

  Tracking* tracking_;
  HMENU menu_;
  MenuPopup* parent_;
  // Clears itself when the child is deleted.
  QPointer<MenuPopup> child_;
  std::vector<QRect> rows_;  // physical px inside the popup
  QSize total_;
  // The last painted picture; null until the first paint.
  QImage frame_;
  double ratio_ = 1.0;
  double scale_ = 1.0;  // ScreenScale at the popup's making
  // Highlighted row, -1 for none.
  int hot_ = -1;
  // Set before our own code closes the popup, so closeEvent can tell that from a close by the
  // toolkit.
  bool closing_ = false;
};

// The first call decides the result and later ones are ignored. `done` is set before the popups
// close, so their close events cannot start a second finish. The popups are only hidden, as the
// caller may be running inside one of them.
void Tracking::Finish(UINT id) {
  if (done) return;
  done = true;
  chosen = id;
  for (auto it = stack.rbegin(); it != stack.rend(); ++it)
    if (*it) (*it)->CloseQuietly();
  if (loop) loop->quit();
}

// Ends this showing and leaves the entry to open next for RunMenuBarLoop. The index wraps: with 5
// entries, 5 becomes 0 and -1 becomes 4. If that is the entry already open, as in a bar with a
// single entry, the popup stays.
void Tracking::SwitchTo(int entry) {
  if (done || !bar || !Live(bar)) return;
  const int n = static_cast<int>(bar->items.size());
  if (n <= 0) return;
  switchTo = ((entry % n) + n) % n;
  if (switchTo == barEntry) {
    switchTo = -1;
    return;
  }
  const int next = switchTo;
  Finish(0);
  switchTo = next;
}

// The deepest visible popup, which is the one simulated keys go to.
MenuPopup* Tracking::Top() const {
  for (auto it = stack.rbegin(); it != stack.rend(); ++it)
    if (*it && (*it)->isVisible()) return *it;
  return nullptr;
}

// Erasing from the set decides who deletes: only the call that removed the handle goes on, so a
// submenu reachable by two paths is deleted once. The lock is released before the recursion, which
// takes it again.
void DestroyTree(HMENU menu, int depth) {
  {
    std::lock_guard<std::mutex> lock(MenusMutex());
    if (!menu || !LiveMenus().erase(menu)) return;
  }
  if (depth < 16)
    for (auto& i : menu->items)
      if (i.submenu) DestroyTree(i.submenu, depth + 1);
  delete menu;
}

}  // namespace

// The caller owns the handle until DestroyMenu, or until a menu that has it as a submenu is
// destroyed.
HMENU CreatePopupMenu() {
  auto* m = new HMENU__;
  std::lock_guard<std::mutex> lock(MenusMutex());
  LiveMenus().insert(m);
  return m;
}

BOOL DestroyMenu(HMENU menu) {
  if (!Live(menu)) return FALSE;
  DestroyTree(menu, 0);
  return TRUE;
}

BOOL IsMenu(HMENU menu) { return Live(menu) ? TRUE : FALSE; }

// Flags decide how the last two arguments are read: with MF_POPUP `id` is a submenu handle, which
// is then destroyed along with this menu, and with MF_OWNERDRAW `text` is a value kept for the
// owner and never read as a string.
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text) {
  if (!Live(menu)) return FALSE;
  HMENU__::Item item;
  item.type = flags & (MF_OWNERDRAW | MF_SEPARATOR);
  item.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
  if (flags & MF_POPUP) {
    item.submenu = reinterpret_cast<HMENU>(id);
  } else {
    item.id = static_cast<UINT>(id);
  }
  if (text && !(flags & MF_SEPARATOR)) {
    if (flags & MF_OWNERDRAW)
      item.data = reinterpret_cast<ULONG_PTR>(text);  // an owner-drawn item's data
    else
      item.text = text;
  }
  menu->items.push_back(std::move(item));
  return TRUE;
}

int GetMenuItemCount(HMENU menu) { return Live(menu) ? static_cast<int>(menu->items.size()) : -1; }

// Items with a submenu have no command and give the same value as a bad position; separators give
// 0.
UINT GetMenuItemID(HMENU menu, int position) {
  if (!Live(menu) || position < 0 || static_cast<size_t>(position) >= menu->items.size()) return 0xFFFFFFFFu;
  const auto& i = menu->items[static_cast<size_t>(position)];
  if (i.submenu) return 0xFFFFFFFFu;
  return Separator(i) ? 0 : i.id;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  const HMENU__::Item* i = ItemOf(menu, item, (flags & MF_BYPOSITION) != 0);
  if (!i) return 0xFFFFFFFFu;
  UINT s = i->state | i->type;
  if (i->submenu) s |= MF_POPUP;
  return s;
}

// Without a buffer the result is the full length. Otherwise the text is cut to leave room for the
// terminator: "Open" into a buffer of 4 gives "Ope" and returns 3.
int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int maxCount, UINT flags) {
  const HMENU__::Item* i = ItemOf(menu, item, (flags & MF_BYPOSITION) != 0);
  if (!i) return 0;
  if (!buffer || maxCount <= 0) return static_cast<int>(i->text.size());
  const int n = std::min<int>(static_cast<int>(i->text.size()), maxCount - 1);
  std::copy(i->text.begin(), i->text.begin() + n, buffer);
  buffer[n] = L'\0';
  return n;
}

// Fills only the fields named in fMask. `cch` is the buffer's size with the terminator on entry
// and the number of characters copied on return; without a buffer it returns the full length, so a
// caller can ask first and then pass that length plus one.
BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOW* info) {
  HMENU__::Item* i = ItemOf(menu, item, byPosition != FALSE);
  if (!i || !info) return FALSE;
  if (info->fMask & MIIM_FTYPE) info->fType = i->type;
  if (info->fMask & MIIM_STATE) info->fState = i->state;
  if (info->fMask & MIIM_ID) info->wID = i->id;
  if (info->fMask & MIIM_SUBMENU) info->hSubMenu = i->submenu;
  if (info->fMask & MIIM_DATA) info->dwItemData = i->data;
  if (info->fMask & MIIM_STRING) {
    if (info->dwTypeData && info->cch > 0) {
      const size_t n = std::min<size_t>(i->text.size(), info->cch - 1);
      std::copy(i->text.begin(), i->text.begin() + static_cast<std::ptrdiff_t>(n), info->dwTypeData);
      info->dwTypeData[n] = L'\0';
      info->cch = static_cast<UINT>(n);
    } else {
      info->cch = static_cast<UINT>(i->text.size());
    }
  }
  return TRUE;
}

// Type and state bits outside the masks are dropped. A replaced submenu is only unlinked and stays
// live until someone destroys it.
BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info) {
  HMENU__::Item* i = ItemOf(menu, item, byPosition != FALSE);
  if (!i || !info) return FALSE;
  if (info->fMask & MIIM_FTYPE) i->type = info->fType & (MFT_OWNERDRAW | MFT_SEPARATOR);
  if (info->fMask & MIIM_STATE) i->state = info->fState & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
  if (info->fMask & MIIM_ID) i->id = info->wID;
  if (info->fMask & MIIM_SUBMENU) i->submenu = info->hSubMenu;
  if (info->fMask & MIIM_DATA) i->data = info->dwItemData;
  if ((info->fMask & MIIM_STRING) && info->dwTypeData) i->text = info->dwTypeData;
  return TRUE;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  HMENU__::Item* i = ItemOf(menu, item, (flags & MF_BYPOSITION) != 0);
  if (!i) return 0xFFFFFFFFu;
  const DWORD previous = i->state & MF_CHECKED;
  if (flags & MF_CHECKED)
    i->state |= MF_CHECKED;
  else
    i->state &= ~MF_CHECKED;
  return previous;
}

// The mask is passed down unchanged, so MIM_APPLYTOSUBMENUS reaches every level. Popups read the
// brush as they paint, so one already open changes with its next repaint.
BOOL SetMenuInfo(HMENU menu, const MENUINFO* info) {
  if (!Live(menu) || !info) return FALSE;
  if (info->fMask & MIM_BACKGROUND) {
    menu->background = info->hbrBack;
    if (info->fMask & MIM_APPLYTOSUBMENUS)
      for (auto& i : menu->items)
        if (i.submenu) SetMenuInfo(i.submenu, info);
  }
  return TRUE;
}

BOOL GetMenuInfo(HMENU menu, MENUINFO* info) {
  if (!Live(menu) || !info) return FALSE;
  if (info->fMask & MIM_BACKGROUND) info->hbrBack = menu->background;
  return TRUE;
}

// Tries the newest popup first, as a submenu overlaps its parent. With a menu given, the answer
// comes from that menu's popup alone, -1 included; without one, a miss goes on to the popups
// below.
int MenuItemFromPoint(HWND, HMENU menu, POINT screen) {
  if (!t_tracking) return -1;
  for (auto it = t_tracking->stack.rbegin(); it != t_tracking->stack.rend(); ++it) {
    MenuPopup* p = *it;
    if (!p || !p->isVisible() || (menu && p->Menu() != menu)) continue;
    const QPoint origin = p->ToPhysical(p->mapToGlobal(QPoint(0, 0)));
    const int row = p->RowAt(QPoint(screen.x - origin.x(), screen.y - origin.y()));
    if (row >= 0 || menu) return row;
  }
  return -1;
}

namespace {
// Shows the tracking's menu at screen (x, y) and runs its loop until it ends; the choice.
UINT RunTracking(Tracking& tracking, int x, int y, int alternativeRight, bool selectFirst) {
  if (!Live(tracking.menu)) return 0;
  QEventLoop loop;
  tracking.loop = &loop;
  auto* root = new MenuPopup(&tracking, tracking.menu, nullptr);
  plat::detail::StartDialogMap();
  tracking.stack.push_back(root);
  root->ShowAt(QPoint(x, y), alternativeRight);
  if (selectFirst) root->Step(+1);
  const POINT at{x, y};
  HMENU menu = tracking.menu;
  // Runs once events are processed, so the hook finds the menu already shown and in its loop. With
  // the popup as context, the call is dropped if the popup is deleted first.
  QTimer::singleShot(0, root, [menu, at] {
    if (auto& hook = ShownHook()) hook(menu, at);
  });
  // The owner may have ended the menu while it was being measured. Quitting a loop that is not yet
  // running has no effect, so entering it then would wait with nothing left to end it.
  if (!tracking.done) loop.exec();
  tracking.loop = nullptr;
  tracking.done = true;
  // The popups have no Qt parent, so each must be deleted here, deepest first.
  for (auto it = tracking.stack.rbegin(); it != tracking.stack.rend(); ++it)
    if (MenuPopup* p = *it) {
      p->CloseQuietly();
      delete p;
    }
  tracking.stack.clear();
  return tracking.chosen;
}
}  // namespace

// Blocks until the menu ends. With TPM_RETURNCMD the result is the command id itself and no
// WM_COMMAND is posted; 0 means dismissed.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  if (!Live(menu) || t_tracking) return FALSE;
  if (!QApplication::instance()) return FALSE;
  Tracking tracking;
  tracking.menu = menu;
  tracking.owner = owner;
  // Set before the owner is told, so that EndMenu and TrackedPopupMenu already work inside its
  // handlers.
  t_tracking = &tracking;
  NoteMenuLoop(true);
  if (owner) {
    SendMessageW(owner, WM_ENTERMENULOOP, TRUE, 0);
    SendMessageW(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
  }
  const UINT chosen = RunTracking(tracking, x, y, x, false);
  // Cleared before WM_EXITMENULOOP, so the owner may open another menu from that handler.
  t_tracking = nullptr;
  NoteMenuLoop(false);
  if (owner) SendMessageW(owner, WM_EXITMENULOOP, TRUE, 0);
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  if (chosen && owner && !(flags & TPM_NONOTIFY)) PostMessageW(owner, WM_COMMAND, chosen, 0);
  return chosen ? TRUE : FALSE;
}

namespace plat::detail {

bool LiveMenu(HMENU menu) { return Live(menu); }

// A copy taken under the lock, so the caller can walk it while the menu changes.
std::vector<HMENU__::Item> MenuItems(HMENU menu) {
  std::lock_guard<std::mutex> lock(MenusMutex());
  if (!menu || !LiveMenus().count(menu)) return {};
  return menu->items;
}

// The character after the first single ampersand; a double one stands for a literal ampersand and
// is skipped. "Save && E&xit" gives x, and an ampersand at the very end gives 0.
char32_t MenuMnemonic(const std::wstring& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != L'&') continue;
    if (text[i + 1] == L'&') {
      ++i;
      continue;
    }
    return static_cast<char32_t>(text[i + 1]);
  }
  return 0;
}

bool InMenuBarLoop() { return t_tracking && t_tracking->bar; }

// Each pass shows one entry's popup with a Tracking of its own, and `switchTo` names the entry for
// the next pass or is -1 to stop. The owner gets one enter and one exit message for the whole run,
// however many entries were opened.
void RunMenuBarLoop(HWND owner, HMENU bar, int entry, bool selectFirst, const MenuBarView& view) {
  if (!Live(bar) || t_tracking || !QApplication::instance() || bar->items.empty()) return;
  NoteMenuLoop(true);
  if (owner) SendMessageW(owner, WM_ENTERMENULOOP, FALSE, 0);
  UINT chosen = 0;
  int next = entry;
  while (next >= 0 && Live(bar) && static_cast<size_t>(next) < bar->items.size()) {
    const int open = next;
    next = -1;
    HMENU popup = bar->items[static_cast<size_t>(open)].submenu;
    // An entry without a submenu has nothing to show, so reaching it ends the loop.
    if (!Live(popup)) break;
    Tracking tracking;
    tracking.menu = popup;
    tracking.owner = owner;
    tracking.bar = bar;
    tracking.barEntry = open;
    tracking.barView = &view;
    t_tracking = &tracking;
    if (owner) SendMessageW(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), MAKELPARAM(open, 0));
    if (view.highlight) view.highlight(open);
    // The popup hangs from the entry's lower left corner; near the screen's right edge it lines up
    // with the entry's right side.
    const RECT r = view.entryRect ? view.entryRect(open) : RECT{0, 0, 0, 0};
    // The owner may have ended the menu in WM_INITMENUPOPUP, in which case the popup is not built
    // at all.
    chosen = tracking.done ? 0 : RunTracking(tracking, r.left, r.bottom, r.right, selectFirst);
    t_tracking = nullptr;
    next = tracking.switchTo;
  }
  if (view.highlight) view.highlight(-1);
  NoteMenuLoop(false);
  // The owner may have been destroyed by its own handlers while the loop ran.
  if (owner && IsWindow(owner)) {
    SendMessageW(owner, WM_EXITMENULOOP, FALSE, 0);
    if (chosen) PostMessageW(owner, WM_COMMAND, chosen, 0);
  }
}

}  // namespace plat::detail

HMENU CreateMenu() {
  HMENU m = CreatePopupMenu();
  m->bar = true;
  return m;
}

HMENU GetSubMenu(HMENU menu, int position) {
  // The set is searched directly because Live would lock the same mutex again.
  std::lock_guard<std::mutex> lock(MenusMutex());
  if (!menu || !LiveMenus().count(menu) || position < 0 || static_cast<size_t>(position) >= menu->items.size())
    return nullptr;
  return menu->items[static_cast<size_t>(position)].submenu;
}

// Detaches an item without destroying its submenu. By command, only items without a submenu match,
// this level first and then the levels below.
BOOL RemoveMenu(HMENU menu, UINT item, UINT flags) {
  if (!Live(menu)) return FALSE;
  if (flags & MF_BYPOSITION) {
    if (item >= menu->items.size()) return FALSE;
    menu->items.erase(menu->items.begin() + item);
    return TRUE;
  }
  for (size_t i = 0; i < menu->items.size(); ++i)
    if (!Separator(menu->items[i]) && !menu->items[i].submenu && menu->items[i].id == item) {
      menu->items.erase(menu->items.begin() + static_cast<std::ptrdiff_t>(i));
      return TRUE;
    }
  for (auto& i : menu->items)
    if (i.submenu && RemoveMenu(i.submenu, item, flags)) return TRUE;
  return FALSE;
}

BOOL DeleteMenu(HMENU menu, UINT item, UINT flags) {
  if (!Live(menu)) return FALSE;
  HMENU sub = nullptr;
  if (flags & MF_BYPOSITION) {
    if (item >= menu->items.size()) return FALSE;
    // Read before the removal, after which the item is gone. By command only plain items are
    // removed, so there is no submenu to destroy.
    sub = menu->items[item].submenu;
  }
  if (!RemoveMenu(menu, item, flags)) return FALSE;
  if (sub) DestroyMenu(sub);
  return TRUE;
}

// Returns the former bits. MF_ENABLED is 0, so passing it clears both.
UINT EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  HMENU__::Item* i = ItemOf(menu, item, (flags & MF_BYPOSITION) != 0);
  if (!i) return 0xFFFFFFFFu;
  const UINT previous = i->state & (MF_GRAYED | MF_DISABLED);
  i->state = (i->state & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return previous;
}

// Thread id 0 means the calling thread. Of the structure only `flags` is written.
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
  if (!t_tracking || t_tracking->done) return FALSE;
  t_tracking->Finish(0);
  return TRUE;
}

namespace plat {

HMENU TrackedPopupMenu() { return t_tracking && !t_tracking->done ? t_tracking->menu : nullptr; }

HMENU ActivePopupMenu() {
  if (!t_tracking || t_tracking->done) return nullptr;
  MenuPopup* top = t_tracking->Top();
  return top ? top->Menu() : nullptr;
}

// The id is not looked up: whatever is passed becomes the result, even if no item has it.
bool ChooseTrackedMenuItem(UINT id) {
  if (!t_tracking || t_tracking->done) return false;
  t_tracking->Finish(id);
  return true;
}

void SetMenuShownHook(std::function<void(HMENU, POINT)> hook) { ShownHook() = std::move(hook); }

void SetMenuMessageFilter(std::function<bool(int, MSG*)> filter) { MessageFilter() = std::move(filter); }

// Repaints at the sizes measured when the popups were built; owner-drawn items get WM_DRAWITEM
// again, but not WM_MEASUREITEM.
void RedrawTrackedMenus() {
  if (!t_tracking) return;
  for (auto& p : t_tracking->stack)
    if (p && p->isVisible()) p->update();
}

namespace {
MenuPopup* PopupWith(UINT id, int* row) {
  if (!t_tracking || t_tracking->done) return nullptr;
  for (auto it = t_tracking->stack.rbegin(); it != t_tracking->stack.rend(); ++it) {
    MenuPopup* p = *it;
    if (!p || !p->isVisible()) continue;
    const int r = p->RowOfCommand(id);
    if (r >= 0) {
      *row = r;
      return p;
    }
  }
  return nullptr;
}
}  // namespace

bool TrackedMenuItemRect(UINT id, RECT* screen) {
  int row = -1;
  MenuPopup* p = PopupWith(id, &row);
  if (!p || !screen) return false;
  const QRect r = p->ScreenRow(row);
  *screen = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  return true;
}

// Sends the events a real mouse would cause, so highlighting, submenus and the filter all take
// part. True means that the item was found and pointed at, not that it ran.
bool PointTrackedMenuItem(UINT id, bool click) {
  int row = -1;
  QPointer<MenuPopup> p = PopupWith(id, &row);
  if (!p) return false;
  const QRect r = p->ScreenRow(row);
  const QPoint globalPhysical = r.center();
  const QPoint origin = p->ToPhysical(p->mapToGlobal(QPoint(0, 0)));
  const QPointF local = QPointF(p->ToLogical(globalPhysical - origin));
  const QPointF global = QPointF(p->ToLogical(globalPhysical));
  QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(p, &move);
  // Each event can end the menu and delete the popup, so the pointer is tested before the next
  // one.
  if (!click || !p) return true;
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(p, &press);
  if (!p) return true;
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(p, &release);
  return true;
}

// Knows only the keys listed here; letters are refused, so mnemonics cannot be tried this way.
bool PressTrackedMenuKey(UINT vk) {
  if (!t_tracking || t_tracking->done) return false;
  MenuPopup* top = t_tracking->Top();
  if (!top) return false;
  int key = 0;
  switch (vk) {
    case VK_RETURN: key = Qt::Key_Return; break;
    case VK_ESCAPE: key = Qt::Key_Escape; break;
    case VK_UP: key = Qt::Key_Up; break;
    case VK_DOWN: key = Qt::Key_Down; break;
    case VK_LEFT: key = Qt::Key_Left; break;
    case VK_RIGHT: key = Qt::Key_Right; break;
    default: return false;
  }
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(top, &press);
  return true;
}

bool PaintTrackedMenu() {
  if (!t_tracking || t_tracking->done) return false;
  MenuPopup* top = t_tracking->Top();
  if (!top) return false;
  // Renders at once through paintEvent, which fills the frame tested below.
  top->grab();
  return !top->LastFrame().isNull();
}

bool SaveTrackedMenuPng(const std::wstring& path) {
  if (!t_tracking || t_tracking->done) return false;
  MenuPopup* top = t_tracking->Top();
  if (!top) return false;
  top->grab();  // paints the popup into its frame
  QImage image = top->LastFrame();
  if (image.isNull()) return false;
  // Only this copy is changed; the popup's own frame keeps its ratio.
  image.setDevicePixelRatio(1.0);
  return image.save(QString::fromStdString(plat::WideToUtf8(path)), "PNG");
}

}  // namespace plat

namespace plat::detail {
// The open popups for the dialog map: `menu X Y W H`, then `item CMD X Y W H EN TEXT` for each
// row (separators included, with command 0), in screen pixels.
std::wstring MenuMapLines() {
  std::wstring out;
  // Tabs separate the fields and newlines the records, so both are escaped in the labels, and the
  // backslash too, to keep the result unambiguous.
  auto escaped = [](const std::wstring& t) {
    std::wstring e;
    for (wchar_t c : t) {
      if (c == L'\t') e += L"\\t";
      else if (c == L'\n') e += L"\\n";
      else if (c == L'\\') e += L"\\\\";
      else e += c;
    }
    return e;
  };
  // Popups have no parent widget, so every open level is among the top-level widgets.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* popup = dynamic_cast<MenuPopup*>(w);
    if (!popup || !popup->isVisible() || !Live(popup->Menu())) continue;
    const double r = popup->Ratio();
    const QPoint at = popup->mapToGlobal(QPoint(0, 0));
    const int x = static_cast<int>(at.x() * r), y = static_cast<int>(at.y() * r);
    out += L"menu\t" + std::to_wstring(x) + L"\t" + std::to_wstring(y) + L"\t" +
           std::to_wstring(static_cast<int>(popup->width() * r)) + L"\t" +
           std::to_wstring(static_cast<int>(popup->height() * r)) + L"\n";
    std::vector<HMENU__::Item> items;
    {
      std::lock_guard<std::mutex> lock(MenusMutex());
      items = popup->Menu()->items;
    }
    const auto& rows = popup->Rows();
    // Stops at the shorter list, as the menu may have changed since its rows were laid out.
    for (size_t i = 0; i < items.size() && i < rows.size(); ++i) {
      const QRect& row = rows[i];
      const bool enabled = !(items[i].state & (MF_GRAYED | MF_DISABLED));
      out += L"item\t" + std::to_wstring(items[i].id) + L"\t" + std::to_wstring(x + row.x()) + L"\t" +
             std::to_wstring(y + row.y()) + L"\t" + std::to_wstring(row.width()) + L"\t" + std::to_wstring(row.height()) +
             L"\t" + (enabled ? L"1" : L"0") + L"\t" + escaped(items[i].text) + L"\n";
    }
  }
  return out;
}
}  // namespace plat::detail
