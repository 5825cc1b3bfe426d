// The Qt half of a window: a widget whose events become window messages. Input is
// posted (it arrives through GetMessageW like Windows input); size, move, activation,
// focus and paint are sent to the procedure at once.
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QBackingStore>
#include <QCloseEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintDevice>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyleHints>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/text/text.h"
#include "platform/window/dialog_core.h"
#include "platform/window/dialog_owner.h"
#include "platform/window/drop_bridge.h"
#include "platform/window/key_translate.h"
#include "platform/window/present.h"
#include "platform/window/window_core.h"

struct HDROP__ {
  std::vector<std::wstring> files;
  POINT point{0, 0};
};

namespace plat::detail {
namespace {

unsigned ModsSnapshot(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons) {
  unsigned v = 0;
  if (mods & Qt::ShiftModifier) v |= 1;
  if (mods & Qt::ControlModifier) v |= 2;
  if (mods & Qt::AltModifier) v |= 4;
  if (buttons & Qt::LeftButton) v |= 8;
  if (buttons & Qt::RightButton) v |= 16;
  if (buttons & Qt::MiddleButton) v |= 32;
  if (buttons & Qt::XButton1) v |= 64;
  if (buttons & Qt::XButton2) v |= 128;
  return v;
}

WPARAM MkFlags(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons) {
  WPARAM v = 0;
  if (buttons & Qt::LeftButton) v |= MK_LBUTTON;
  if (buttons & Qt::RightButton) v |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) v |= MK_MBUTTON;
  if (buttons & Qt::XButton1) v |= MK_XBUTTON1;
  if (buttons & Qt::XButton2) v |= MK_XBUTTON2;
  if (mods & Qt::ShiftModifier) v |= MK_SHIFT;
  if (mods & Qt::ControlModifier) v |= MK_CONTROL;
  return v;
}

std::shared_ptr<InputExtra> ExtraFor(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons) {
  auto e = std::make_shared<InputExtra>();
  e->hasKeyState = true;
  e->keyStateMods = ModsSnapshot(mods, buttons);
  return e;
}

enum class Btn { None, Left, Right, Middle, X1, X2 };

Btn ButtonOf(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton: return Btn::Left;
    case Qt::RightButton: return Btn::Right;
    case Qt::MiddleButton: return Btn::Middle;
    case Qt::XButton1: return Btn::X1;
    case Qt::XButton2: return Btn::X2;
    default: return Btn::None;
  }
}

// Client message for (button, phase): phase 0 down, 1 up, 2 double click.
UINT ClientMsg(Btn b, int phase) {
  switch (b) {
    case Btn::Left: return WM_LBUTTONDOWN + phase;
    case Btn::Right: return WM_RBUTTONDOWN + phase;
    case Btn::Middle: return WM_MBUTTONDOWN + phase;
    case Btn::X1:
    case Btn::X2: return WM_XBUTTONDOWN + phase;
    default: return 0;
  }
}

UINT NcMsg(Btn b, int phase) {
  switch (b) {
    case Btn::Left: return WM_NCLBUTTONDOWN + phase;
    case Btn::Right: return WM_NCRBUTTONDOWN + phase;
    case Btn::Middle: return WM_NCMBUTTONDOWN + phase;
    default: return 0;
  }
}

// The press that waits for a drag before the window manager's move or size starts.
struct PendingMoveResize {
  HWND hwnd = nullptr;  // the window that had the press (told of the size-move loop)
  HWND root = nullptr;  // its top-level window, which moves
  LRESULT hit = HTNOWHERE;
  POINT press{0, 0};  // screen pixels
};

std::mutex g_pendingMutex;
PendingMoveResize g_pending;
// The top-level window whose move or size this program asked the window manager for, until
// the next press.
std::atomic<HWND> g_systemMoveRoot{nullptr};

// Tells the X window manager to end the move or size of `window` it runs: one it began after
// the button had already come up waits for a release that will not come.
void CancelSystemMoveResize(QWindow* window) {
  xcb_connection_t* c = X11Connection();
  if (!c || !window) return;
  const char* name = "_NET_WM_MOVERESIZE";
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (!atom || !screen) {
    std::free(atom);
    return;
  }
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = static_cast<xcb_window_t>(window->winId());
  ev.type = atom->atom;
  ev.data.data32[2] = 11;  // _NET_WM_MOVERESIZE_CANCEL
  ev.data.data32[3] = XCB_BUTTON_INDEX_1;
  ev.data.data32[4] = 1;  // from a normal program
  std::free(atom);
  xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&ev));
  xcb_flush(c);
}

PendingMoveResize TakePending() {
  std::lock_guard<std::mutex> lock(g_pendingMutex);
  PendingMoveResize p = g_pending;
  g_pending = PendingMoveResize{};
  return p;
}

// The pointer has gone the system's drag distance (in the screen's logical pixels) from the press.
bool PastDragDistance(POINT press, POINT now, double ratio) {
  const double distance = (std::abs(now.x - press.x) + std::abs(now.y - press.y)) / (ratio > 0 ? ratio : 1.0);
  return distance >= QGuiApplication::styleHints()->startDragDistance();
}

// The window manager's move or size of a press that became a drag; the window that had the
// press hears of it as a size-move loop.
void StartMoveResize(const PendingMoveResize& p) {
  SendOnOwnThread(p.hwnd, WM_ENTERSIZEMOVE, 0, 0);
  g_systemMoveRoot = p.root;
  StartSystemMoveResize(p.root, p.hit);
  if (IsWindow(p.hwnd)) SendOnOwnThread(p.hwnd, WM_EXITSIZEMOVE, 0, 0);
}

class WindowWidget : public QWidget {
 public:
  WindowWidget(HWND hwnd, QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags), hwnd_(hwnd) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
  }
  HWND hwnd() const { return hwnd_; }
  void Detach() { hwnd_ = nullptr; }

 protected:
  void paintEvent(QPaintEvent* e) override {
    auto obj = Lookup(hwnd_);
    if (!obj) return;
    QPainter painter(this);
    QImage front;
    {
      std::lock_guard<std::mutex> lock(TableMutex());
      front = obj->frontBuffer;
    }
    const double r = PixelRatio(this);
    // A menu bar over the top of the widget: the client starts below it.
    const int bar = isWindow() ? MenuBarPixels(hwnd_) : 0;
    if (bar > 0) painter.translate(0, bar / r);
    if (!front.isNull()) {
      painter.drawImage(QRectF(0, 0, front.width() / r, front.height() / r), front);
    } else {
      obj->eraseNeeded = true;  // nothing presented yet: the exposed area needs its background
    }
    const QRect u = e->rect();
    PaintContext ctx;
    ctx.hwnd = hwnd_;
    ctx.painter = &painter;
    ctx.rect = RECT{static_cast<LONG>(u.left() * r), std::max<LONG>(0, static_cast<LONG>(u.top() * r) - bar),
                    static_cast<LONG>((u.left() + u.width()) * r),
                    std::max<LONG>(0, static_cast<LONG>((u.top() + u.height()) * r) - bar)};
    // A repaint that only shows a newly presented frame does not ask the procedure to
    // paint again (a present never causes WM_PAINT on Windows either).
    // A frame presented before a resize is not the window's picture any more.
    int clientW = 0, clientH = 0;
    const bool sized = ClientPixelSize(hwnd_, clientW, clientH) && front.width() == clientW &&
                       front.height() == clientH;
    const bool presentOnly = obj->presentPaintPending && !obj->invalid && !front.isNull() && sized;
    obj->presentPaintPending = false;
    if (presentOnly) return;
    PaintContext* outer = CurrentPaint();
    SetCurrentPaint(&ctx);
    SendOnOwnThread(hwnd_, WM_PAINT, 0, 0);
    SetCurrentPaint(outer);
    if (auto still = Lookup(hwnd_)) still->invalid = false;
  }
  void resizeEvent(QResizeEvent*) override {
    NotifySizeAndMove(hwnd_);
    if (isWindow() && isVisible()) PrepareBackingStore();
  }
  void moveEvent(QMoveEvent*) override { NotifySizeAndMove(hwnd_); }
  void showEvent(QShowEvent*) override {
    if (isWindow()) PrepareBackingStore();
    if (QWindow* w = windowHandle(); w && !screenHooked_) {
      screenHooked_ = true;
      HWND h = hwnd_;
      QObject::connect(w, &QWindow::screenChanged, this, [this, h](QScreen*) {
        if (hwnd_ == h) NotifyDpi(h);
      });
      w->installEventFilter(this);
    }
    if (isWindow()) plat::MarkWindowClass(hwnd_);
    NotifyDpi(hwnd_);
  }
  // The toolkit sizes a top-level window's backing store at its next paint, and keeps a store
  // that has the window's size: sized as soon as the window is shown or resized, the store is
  // allocated before that paint. Its pages are not faulted in ahead: the toolkit may replace
  // the store at any time, so no other thread may write into it.
  void PrepareBackingStore() {
    QBackingStore* store = backingStore();
    const QSize wanted = size();
    if (!store || wanted.isEmpty() || store->size() == wanted) return;
    store->resize(wanted);
  }
  // The window system's report of a state change reaches the window (a request made here
  // does not): from it on, the window is in that state.
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == windowHandle() && e->type() == QEvent::WindowStateChange && e->spontaneous()) {
      if (auto obj = Lookup(hwnd_)) {
        obj->reportedState.store(static_cast<int>(windowHandle()->windowStates().toInt()));
        NotifySizeAndMove(hwnd_);
      }
    }
    return QWidget::eventFilter(watched, e);
  }
  void changeEvent(QEvent* e) override {
    if (e->type() == QEvent::WindowStateChange) {
      NotifySizeAndMove(hwnd_);
    } else if (e->type() == QEvent::ActivationChange && isWindow()) {
      auto obj = Lookup(hwnd_);
      if (obj && obj->queue) {
        auto q = obj->queue;
        // A window that waits for its modal dialog hands the activation to the dialog, so
        // keys typed after the window manager activated the owner reach the dialog.
        if (isActiveWindow() && !isEnabled()) {
          if (HWND dialog = ModalDialogOver(hwnd_)) {
            if (QWidget* d = WidgetOf(dialog)) {
              QPointer<QWidget> target(d);
              QTimer::singleShot(0, d, [target] {
                if (target && target->isVisible()) {
                  target->raise();
                  target->activateWindow();
                }
              });
            }
          }
        }
        if (isActiveWindow() && q->active != hwnd_) {
          HWND old = q->active;
          q->active = hwnd_;
          if (old && IsWindow(old)) SendActivate(old, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd_));
          SendActivate(hwnd_, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
        } else if (!isActiveWindow() && q->active == hwnd_) {
          q->active = nullptr;
          SendActivate(hwnd_, WA_INACTIVE, 0);
        }
      }
    }
    QWidget::changeEvent(e);
  }
  void focusInEvent(QFocusEvent*) override {
    auto obj = Lookup(hwnd_);
    if (!obj || !obj->queue || obj->queue->focus == hwnd_) return;
    HWND old = obj->queue->focus;
    obj->queue->focus = hwnd_;
    if (old && IsWindow(old)) SendOnOwnThread(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd_), 0);
    SendOnOwnThread(hwnd_, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  }
  void focusOutEvent(QFocusEvent*) override {
    auto obj = Lookup(hwnd_);
    if (!obj || !obj->queue || obj->queue->focus != hwnd_) return;
    // Focus left for something that is not one of our windows (a dialog, another program).
    QWidget* now = QApplication::focusWidget();
    if (now && HwndOfWidget(now)) return;  // that window's focus-in does the hand-over
    obj->queue->focus = nullptr;
    SendOnOwnThread(hwnd_, WM_KILLFOCUS, 0, 0);
  }
  // Tab and Shift+Tab are the window's keys, not the toolkit's focus chain, when the window
  // asks for them (WM_GETDLGCODE).
  bool event(QEvent* e) override {
    if (e->type() == QEvent::KeyPress && WindowTakesTab(hwnd_, *static_cast<QKeyEvent*>(e))) {
      Key(*static_cast<QKeyEvent*>(e));
      return true;
    }
    return QWidget::event(e);
  }
  void keyPressEvent(QKeyEvent* e) override { Key(*e); }
  void keyReleaseEvent(QKeyEvent* e) override { Key(*e); }
  void mousePressEvent(QMouseEvent* e) override { Mouse(*e, 0); }
  void mouseReleaseEvent(QMouseEvent* e) override { Mouse(*e, 1); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { Mouse(*e, 2); }
  void mouseMoveEvent(QMouseEvent* e) override { Move(*e); }
  void wheelEvent(QWheelEvent* e) override {
    const double r = PixelRatio(this);
    const QPointF g = e->globalPosition() * r;
    const LPARAM lp = MAKELPARAM(static_cast<int>(std::lround(g.x())), static_cast<int>(std::lround(g.y())));
    const WPARAM mk = MkFlags(e->modifiers(), e->buttons());
    const QPoint d = e->angleDelta();
    if (d.y() != 0) {
      PostInput(hwnd_, WM_MOUSEWHEEL, (static_cast<WPARAM>(static_cast<WORD>(d.y())) << 16) | mk, lp,
                ExtraFor(e->modifiers(), e->buttons()));
    }
    // Qt counts a tilt to the left as positive; the horizontal wheel message counts right.
    if (d.x() != 0) {
      PostInput(hwnd_, WM_MOUSEHWHEEL, (static_cast<WPARAM>(static_cast<WORD>(-d.x())) << 16) | mk, lp,
                ExtraFor(e->modifiers(), e->buttons()));
    }
    e->accept();
  }
  void leaveEvent(QEvent*) override {
    auto obj = Lookup(hwnd_);
    if (!obj) return;
    if (obj->trackLeave) {
      obj->trackLeave = false;
      PostInput(hwnd_, WM_MOUSELEAVE, 0, 0);
    }
    if (obj->trackLeaveNc) {
      obj->trackLeaveNc = false;
      PostInput(hwnd_, WM_NCMOUSELEAVE, 0, 0);
    }
  }
  void closeEvent(QCloseEvent* e) override {
    // The window manager's close button: the window decides through WM_CLOSE.
    e->ignore();
    if (!hwnd_) return;
    // A window manager that binds Alt+F4 itself (openbox, xfwm4) takes the key and asks for the
    // close while Alt is still held: the window gets the key as Windows delivers it, so one
    // that blocks system keys (a size being typed) keeps Alt+F4 from closing it, and the
    // default handling closes it otherwise.
    if (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier) {
      HWND target = GetFocus();
      if (!target || (target != hwnd_ && !IsChild(hwnd_, target))) target = hwnd_;
      constexpr LPARAM kF4Scan = LPARAM{0x3E} << 16;
      PostInput(target, WM_SYSKEYDOWN, VK_F4, kF4Scan | KF_ALTDOWN_BIT | 1);
      return;
    }
    PostInput(hwnd_, WM_SYSCOMMAND, SC_CLOSE, 0);
  }
  void dragEnterEvent(QDragEnterEvent* e) override {
    auto obj = Lookup(hwnd_);
    if (IDropTarget* target = plat::detail::DropTargetOf(hwnd_)) {
      dragData_ = std::make_unique<plat::detail::MimeDataObject>(e->mimeData(), e->source() != nullptr);
      DWORD effect = plat::detail::EffectsOf(e->possibleActions());
      target->DragEnter(dragData_.get(), plat::detail::KeyStateOf(e->modifiers(), e->buttons()), ScreenPoint(e->position()),
                        &effect);
      // Accepted either way, so that the moves keep coming (another spot may take the drop).
      e->setDropAction(plat::detail::ActionOf(effect));
      e->accept();
      return;
    }
    if (obj && obj->acceptFiles && e->mimeData()->hasUrls()) e->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    auto obj = Lookup(hwnd_);
    if (IDropTarget* target = plat::detail::DropTargetOf(hwnd_)) {
      DWORD effect = plat::detail::EffectsOf(e->possibleActions());
      target->DragOver(plat::detail::KeyStateOf(e->modifiers(), e->buttons()), ScreenPoint(e->position()), &effect);
      if (effect) {
        e->setDropAction(plat::detail::ActionOf(effect));
        e->accept();
      } else {
        e->ignore();
      }
      return;
    }
    if (obj && obj->acceptFiles && e->mimeData()->hasUrls()) e->acceptProposedAction();
  }
  void dragLeaveEvent(QDragLeaveEvent*) override {
    if (IDropTarget* target = plat::detail::DropTargetOf(hwnd_)) target->DragLeave();
    dragData_.reset();
  }
  void dropEvent(QDropEvent* e) override {
    auto obj = Lookup(hwnd_);
    if (IDropTarget* target = plat::detail::DropTargetOf(hwnd_)) {
      plat::detail::MimeDataObject data(e->mimeData(), e->source() != nullptr);
      DWORD effect = plat::detail::EffectsOf(e->possibleActions());
      target->Drop(&data, plat::detail::KeyStateOf(e->modifiers(), e->buttons()), ScreenPoint(e->position()), &effect);
      dragData_.reset();
      // DROPEFFECT_NONE (refused, or a move the target carries out itself): the source is told
      // nothing was taken, so it deletes nothing.
      if (effect) {
        e->setDropAction(plat::detail::ActionOf(effect));
        e->accept();
      } else {
        e->setDropAction(Qt::IgnoreAction);
        e->ignore();
      }
      return;
    }
    if (!obj || !obj->acceptFiles) return;
    auto* drop = new HDROP__;
    for (const QUrl& url : e->mimeData()->urls()) {
      if (!url.isLocalFile()) continue;
      // The path's bytes as the URL encodes them, so a name that is not UTF-8 keeps its bytes.
      const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
      if (!bytes.isEmpty()) drop->files.push_back(plat::PathFromOs(bytes.toStdString()));
    }
    if (drop->files.empty()) {
      delete drop;
      return;
    }
    const double r = PixelRatio(this);
    drop->point = POINT{static_cast<LONG>(e->position().x() * r), static_cast<LONG>(e->position().y() * r)};
    e->acceptProposedAction();
    plat::PostMessageWithDeleter(hwnd_, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0,
                                 [](UINT, WPARAM wp, LPARAM) { DragFinish(reinterpret_cast<HDROP>(wp)); });
  }

 private:
  POINTL ScreenPoint(const QPointF& local) const {
    const double r = PixelRatio(const_cast<WindowWidget*>(this));
    const QPoint g = mapToGlobal(local.toPoint());
    return POINTL{static_cast<LONG>(g.x() * r), static_cast<LONG>(g.y() * r)};
  }
  std::unique_ptr<plat::detail::MimeDataObject> dragData_;
  void Key(const QKeyEvent& e) {
    if (!hwnd_) return;
    KeyMessage km = KeyMessageFor(e);
    if (!km.message) return;
    auto extra = ExtraFor(e.modifiers(), QGuiApplication::mouseButtons());
    extra->text = std::move(km.text);
    PostInput(hwnd_, km.message, km.wParam, km.lParam, std::move(extra));
  }

  bool Captured() const {
    auto q = CurrentQueueIfAny();
    return q && q->capture && IsWindow(q->capture);
  }

  LRESULT HitTest(POINT screen) {
    if (Captured()) return HTCLIENT;
    return SendOnOwnThread(hwnd_, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
  }

  void Positions(const QMouseEvent& e, POINT& client, POINT& screen) {
    const double r = PixelRatio(this);
    const QPointF c = e.position() * r;
    const QPointF g = e.globalPosition() * r;
    const LONG bar = isWindow() ? MenuBarPixels(hwnd_) : 0;
    client = POINT{static_cast<LONG>(std::lround(c.x())), static_cast<LONG>(std::lround(c.y())) - bar};
    screen = POINT{static_cast<LONG>(std::lround(g.x())), static_cast<LONG>(std::lround(g.y()))};
    NoteCursor(screen);
  }

  // Starts the waiting move or size once the pointer has moved the drag distance with the
  // left button held; true when it started.
  bool StartPendingMoveResize(const QMouseEvent& e, POINT screen) {
    PendingMoveResize p;
    {
      std::lock_guard<std::mutex> lock(g_pendingMutex);
      if (!g_pending.root || HwndOfWidget(window()) != g_pending.root) return false;
      if (!(e.buttons() & Qt::LeftButton)) {
        g_pending = PendingMoveResize{};
        return false;
      }
      if (!PastDragDistance(g_pending.press, screen, PixelRatio(this))) return false;
      p = g_pending;
      g_pending = PendingMoveResize{};
    }
    StartMoveResize(p);
    return true;
  }

  void Move(const QMouseEvent& e) {
    if (!hwnd_) return;
    POINT client, screen;
    Positions(e, client, screen);
    if (StartPendingMoveResize(e, screen)) return;
    const LRESULT hit = HitTest(screen);
    if (!IsWindow(hwnd_)) return;
    SetHoverWindow(hwnd_);
    SendOnOwnThread(hwnd_, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd_),
                    MAKELPARAM(static_cast<int>(hit), static_cast<int>(WM_MOUSEMOVE)));
    if (hit == HTCLIENT) {
      PostInput(hwnd_, WM_MOUSEMOVE, MkFlags(e.modifiers(), e.buttons()), MAKELPARAM(client.x, client.y),
                ExtraFor(e.modifiers(), e.buttons()));
    } else {
      PostInput(hwnd_, WM_NCMOUSEMOVE, static_cast<WPARAM>(hit), MAKELPARAM(screen.x, screen.y),
                ExtraFor(e.modifiers(), e.buttons()));
    }
  }

  void Mouse(const QMouseEvent& e, int phase) {
    if (!hwnd_) return;
    const Btn b = ButtonOf(e.button());
    if (b == Btn::None) return;
    if (b == Btn::Left && phase == 1) {
      TakePending();  // a click: no move or size follows
      // The window manager's grab takes the release of its move; one that reaches the window
      // came while the move was starting, and ends it.
      HWND moving = g_systemMoveRoot.load();
      if (moving && moving == HwndOfWidget(window())) {
        g_systemMoveRoot = nullptr;
        CancelSystemMoveResize(window()->windowHandle());
      }
    } else if (phase != 1) {
      g_systemMoveRoot = nullptr;
    }
    POINT client, screen;
    Positions(e, client, screen);
    const LRESULT hit = HitTest(screen);
    auto obj = Lookup(hwnd_);
    if (!obj) return;
    auto extra = ExtraFor(e.modifiers(), e.buttons());
    if (hit != HTCLIENT && hit != HTNOWHERE && hit != HTERROR && hit != HTTRANSPARENT && NcMsg(b, phase)) {
      PostInput(hwnd_, NcMsg(b, phase), static_cast<WPARAM>(hit), MAKELPARAM(screen.x, screen.y), extra);
      return;
    }
    int p = phase;
    if (p == 2 && !(obj->cls->style & CS_DBLCLKS)) p = 0;
    WPARAM wp = MkFlags(e.modifiers(), e.buttons());
    if (b == Btn::X1 || b == Btn::X2) wp |= static_cast<WPARAM>(b == Btn::X1 ? XBUTTON1 : XBUTTON2) << 16;
    PostInput(hwnd_, ClientMsg(b, p), wp, MAKELPARAM(client.x, client.y), extra);
    // A capture outlives the button press that Qt's implicit grab covers.
    if (phase == 1 && e.buttons() == Qt::NoButton) {
      auto q = CurrentQueueIfAny();
      if (q && q->capture == hwnd_) grabMouse();
    }
  }

  HWND hwnd_;
  bool screenHooked_ = false;
};

thread_local PaintContext* t_paint = nullptr;
std::atomic<HWND> g_hover{nullptr};

}  // namespace

void SetHoverWindow(HWND hwnd) { g_hover.store(hwnd); }
HWND HoverWindow() { return g_hover.load(); }

PaintContext* CurrentPaint() { return t_paint; }
void SetCurrentPaint(PaintContext* ctx) { t_paint = ctx; }

bool QtGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && qobject_cast<QGuiApplication*>(app) && QThread::currentThread() == app->thread();
}

double PixelRatio(QWidget* widget) {
  if (!widget) return 1.0;
  const double r = widget->devicePixelRatioF();
  return r > 0 ? r : 1.0;
}

HWND HwndOfWidget(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* ww = dynamic_cast<const WindowWidget*>(w)) return ww->hwnd();
    if (HWND h = HwndProperty(w)) return h;
  }
  return nullptr;
}

QWidget* CreateWidgetFor(const std::shared_ptr<WindowObj>& obj, int x, int y, int w, int h) {
  QWidget* parentWidget = nullptr;
  Qt::WindowFlags flags;
  if (obj->style & WS_CHILD) {
    auto p = Lookup(obj->parent);
    parentWidget = p ? p->widget.data() : nullptr;
    flags = Qt::Widget;
  } else {
    if (obj->parent) {
      auto owner = Lookup(obj->parent);
      parentWidget = owner ? owner->widget.data() : nullptr;
      if (parentWidget) parentWidget = parentWidget->window();
    }
    flags = Qt::Window;
    if ((obj->style & WS_CAPTION) != WS_CAPTION) flags |= Qt::FramelessWindowHint;
    if (obj->exStyle & WS_EX_TOOLWINDOW) flags |= Qt::Tool;
    if (obj->exStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
  }
  if (obj->cls && obj->cls->system) {
    if (QWidget* control = CreateDialogClassWidget(obj->handle, obj->cls->name, obj->style, parentWidget)) {
      const double r = PixelRatio(parentWidget ? parentWidget : control);
      if (control->isWindow())
        control->setWindowTitle(QString::fromStdU32String(std::u32string(obj->text.begin(), obj->text.end())));
      const int bar = (obj->style & WS_CHILD) ? MenuBarPixels(obj->parent) : 0;
      control->move(static_cast<int>(std::lround(x / r)), static_cast<int>(std::lround((y + bar) / r)));
      control->resize(static_cast<int>(std::lround(w / r)), static_cast<int>(std::lround(h / r)));
      if (obj->style & WS_DISABLED) {
        obj->enabled = false;
        control->setEnabled(false);
      }
      return control;
    }
  }
  auto* widget = new WindowWidget(obj->handle, parentWidget, flags);
  const double r = PixelRatio(parentWidget ? parentWidget : widget);
  const int bar = (obj->style & WS_CHILD) ? MenuBarPixels(obj->parent) : 0;
  widget->setWindowTitle(QString::fromStdU32String(std::u32string(obj->text.begin(), obj->text.end())));
  widget->move(static_cast<int>(std::lround(x / r)), static_cast<int>(std::lround((y + bar) / r)));
  widget->resize(static_cast<int>(std::lround(w / r)), static_cast<int>(std::lround(h / r)));
  if (obj->acceptFiles) widget->setAcceptDrops(true);
  if (obj->style & WS_DISABLED) {
    obj->enabled = false;
    widget->setEnabled(false);
  }
  return widget;
}

void DestroyWidget(QWidget* widget) {
  if (auto* ww = dynamic_cast<WindowWidget*>(widget)) {
    ww->Detach();
  } else {
    ClearHwndProperty(widget);
  }
  widget->hide();
  widget->deleteLater();
}

void ArmSystemMoveResize(HWND hwnd, HWND root, LRESULT hit, POINT screen) {
  // A release that came before the press was handled leaves nothing to drag.
  if (!WidgetOf(root) || !(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
    TakePending();
    return;
  }
  // A press handled late, with the pointer already dragged away, starts at once.
  const QPoint cursor = QCursor::pos();
  const double r = PixelRatio(WidgetOf(root));
  const POINT now{static_cast<LONG>(std::lround(cursor.x() * r)), static_cast<LONG>(std::lround(cursor.y() * r))};
  const PendingMoveResize pending{hwnd, root, hit, screen};
  if (PastDragDistance(screen, now, r)) {
    TakePending();
    StartMoveResize(pending);
    return;
  }
  std::lock_guard<std::mutex> lock(g_pendingMutex);
  g_pending = pending;
}

void StartSystemMoveResize(HWND hwnd, LRESULT hit) {
  QWidget* w = WidgetOf(hwnd);
  if (!w) return;
  QWindow* win = w->window()->windowHandle();
  if (!win) return;
  Qt::Edges edges;
  switch (hit) {
    case HTCAPTION: win->startSystemMove(); return;
    case HTLEFT: edges = Qt::LeftEdge; break;
    case HTRIGHT: edges = Qt::RightEdge; break;
    case HTTOP: edges = Qt::TopEdge; break;
    case HTBOTTOM: edges = Qt::BottomEdge; break;
    case HTTOPLEFT: edges = Qt::TopEdge | Qt::LeftEdge; break;
    case HTTOPRIGHT: edges = Qt::TopEdge | Qt::RightEdge; break;
    case HTBOTTOMLEFT: edges = Qt::BottomEdge | Qt::LeftEdge; break;
    case HTBOTTOMRIGHT: edges = Qt::BottomEdge | Qt::RightEdge; break;
    default: return;
  }
  win->startSystemResize(edges);
}

}  // namespace plat::detail

// ---------------------------------------------------------------- dropped files

void DragAcceptFiles(HWND hwnd, BOOL accept) {
  auto obj = plat::detail::Lookup(hwnd);
  if (!obj || obj->remote) return;
  obj->acceptFiles = accept != FALSE;
  if (QWidget* w = obj->widget.data()) w->setAcceptDrops(obj->acceptFiles);
}

UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT size) {
  if (!drop) return 0;
  if (index == 0xFFFFFFFFu) return static_cast<UINT>(drop->files.size());
  if (index >= drop->files.size()) return 0;
  const std::wstring& f = drop->files[index];
  if (!buffer || size == 0) return static_cast<UINT>(f.size());
  const UINT n = std::min<UINT>(static_cast<UINT>(f.size()), size - 1);
  std::copy(f.begin(), f.begin() + n, buffer);
  buffer[n] = L'\0';
  return n;
}

BOOL DragQueryPoint(HDROP drop, POINT* point) {
  if (!drop || !point) return FALSE;
  *point = drop->point;
  return TRUE;
}

void DragFinish(HDROP drop) { delete drop; }

namespace plat {
bool WindowManagerPlacesWindows() {
  const QString name = QGuiApplication::platformName();
  return !name.isEmpty() && name != QLatin1String("offscreen") && name != QLatin1String("minimal");
}

HDROP MakeDrop(const std::vector<std::wstring>& files, POINT point) {
  auto* drop = new HDROP__;
  drop->files = files;
  drop->point = point;
  return drop;
}
}  // namespace plat
