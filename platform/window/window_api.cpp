// Window classes, the table of live windows, creation and destruction, window data,
// visibility and geometry.
#include <unistd.h>

#include <algorithm>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cwctype>
#include <map>
#include <utility>
#include <vector>

#include "platform/ipc/copydata.h"
#include "platform/ipc/session_wire.h"
#include "platform/sys/monitors.h"
#include "platform/win/last_error.h"
#include "platform/window/dialog_core.h"
#include "platform/window/drag_drop.h"
#include "platform/window/window_core.h"

namespace plat::detail {
namespace {

// Holds the windows, the classes and the counters for handles and atoms, all guarded by the one
// mutex `m`. Functions whose names end in Locked expect the caller to hold it; Lookup, ChildrenOf
// and the public calls take it themselves. It is a plain std::mutex, so calling one of those with
// the lock held would deadlock. Code that has to send messages copies handles out, releases the
// lock and only then sends.
struct Tables {
  std::mutex m;
  std::map<std::uintptr_t, std::shared_ptr<WindowObj>> windows;  // ordered by creation
  std::vector<std::shared_ptr<ClassObj>> classes;
  // Handles grow by 0x10 and are not reused after a window goes: the first is 0x10000, the next
  // 0x10010. As the map is sorted by this number, walking it forward visits the oldest window
  // first, which FindWindowW and FindWindowExW rely on.
  std::uintptr_t nextHandle = 0x10000;
  ATOM nextAtom = 0xC000;
};

Tables& T() {
  static Tables* t = new Tables;  // outlives every thread that may still look a handle up
  return *t;
}

// The standard control classes and the dialog class (platform/window/dialog_*.cpp).
void EnsureSystemClassesLocked() {
  // A plain bool is enough because callers hold the table lock. Atoms are given in list order, so
  // STATIC gets 0xC000 and the dialog class, fifteenth in the list, 0xC00E. RegisterClassImpl
  // looks a name up before it takes an atom, so application classes start at 0xC00F.
  static bool done = false;
  if (done) return;
  done = true;
  const struct {
    const wchar_t* name;
    WNDPROC proc;
    int wndExtra;
  } kClasses[] = {
      {L"STATIC", &StaticControlProc, 0},
      {L"BUTTON", &ButtonControlProc, 0},
      {L"EDIT", &EditControlProc, 0},
      {L"LISTBOX", &ListBoxControlProc, 0},
      {L"COMBOBOX", &ComboBoxControlProc, 0},
      {L"SysListView32", &ListViewControlProc, 0},
      {L"SysDateTimePick32", &DatePickerControlProc, 0},
      {L"SysTreeView32", &TreeViewControlProc, 0},
      {L"tooltips_class32", &TooltipControlProc, 0},
      {L"SysTabControl32", &TabControlProc, 0},
      {L"msctls_updown32", &UpDownControlProc, 0},
      {L"SysLink", &LinkControlProc, 0},
      {L"msctls_progress32", &ProgressBarControlProc, 0},
      {L"ToolbarWindow32", &ToolbarControlProc, 0},
      {kDialogClassName, &DialogClassProc, static_cast<int>(3 * sizeof(LONG_PTR))},
  };
  for (const auto& k : kClasses) {
    auto c = std::make_shared<ClassObj>();
    c->name = k.name;
    c->atom = T().nextAtom++;
    c->proc = k.proc;
    c->wndExtra = k.wndExtra;
    // Marks the class as built in; UnregisterClassW refuses such a class as if it did not exist.
    c->system = true;
    T().classes.push_back(c);
  }
}

// The last known cursor position, x in the high 32 bits and y in the low 32. One atomic value
// means a reader on another thread gets an x and a y that belong together.
std::atomic<long long> g_cursor{0};

}  // namespace

std::mutex& TableMutex() { return T().m; }

// Compares code unit by code unit through towlower, so the result for letters outside ASCII
// depends on the C locale. TextEqualsNoCase uses it for window titles as well.
bool ClassNameEquals(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
  }
  return true;
}

// The caller must hold the table lock. A null or unknown handle gives nullptr. The returned
// pointer shares ownership, so the object stays readable even after FinalizeWindow has taken its
// handle out of the table.
std::shared_ptr<WindowObj> LookupLocked(HWND hwnd) {
  auto it = T().windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
  return it == T().windows.end() ? nullptr : it->second;
}

// The lock is released on return, so the window may be destroyed while the caller still holds the
// object. That is why code here looks the handle up again, or calls IsWindow, after each message
// whose handler could have destroyed the window: holding the object does not prove that the window
// still exists.
std::shared_ptr<WindowObj> Lookup(HWND hwnd) {
  if (!hwnd) return nullptr;
  std::lock_guard<std::mutex> lock(T().m);
  return LookupLocked(hwnd);
}

size_t LiveWindowCountLocked() { return T().windows.size(); }

std::vector<std::shared_ptr<WindowObj>> AllWindowsLocked() {
  std::vector<std::shared_ptr<WindowObj>> all;
  all.reserve(T().windows.size());
  for (auto& [k, v] : T().windows) all.push_back(v);
  return all;
}

// Accepts a name or an atom passed as a small integer in the pointer. The built-in classes are
// entered first, so an application that registers "button" finds the name taken whatever it calls
// first. Names match without regard to case.
std::shared_ptr<ClassObj> FindClassLocked(LPCWSTR name) {
  EnsureSystemClassesLocked();
  if (!name) return nullptr;
  if (IS_INTRESOURCE(name)) {
    const ATOM atom = static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(name));
    for (auto& c : T().classes) {
      if (c->atom == atom) return c;
    }
    return nullptr;
  }
  for (auto& c : T().classes) {
    if (ClassNameEquals(c->name, name)) return c;
  }
  return nullptr;
}

// The table's reference is what keeps a window alive between calls; RemoveHandleLocked drops it.
// `obj->handle` and the map key are the same number and must stay so, since lists built from the
// table hand out `obj->handle` for later look-ups.
HWND NewHandleLocked(const std::shared_ptr<WindowObj>& obj) {
  const std::uintptr_t v = T().nextHandle;
  T().nextHandle += 0x10;
  obj->handle = reinterpret_cast<HWND>(v);
  T().windows[v] = obj;
  return obj->handle;
}

void RemoveHandleLocked(HWND hwnd) { T().windows.erase(reinterpret_cast<std::uintptr_t>(hwnd)); }

// The low half goes through int32_t to get its sign back: a stored 0xFFFFFFFD reads as y = -3,
// where a plain widening would give 4294967293.
POINT LastKnownCursor() {
  const long long v = g_cursor.load();
  return POINT{static_cast<LONG>(v >> 32), static_cast<LONG>(static_cast<std::int32_t>(v & 0xFFFFFFFF))};
}

void NoteCursor(POINT p) {
  // y is cast to unsigned 32 bits before it is widened. A y of -3 then fills only the low half
  // with 0xFFFFFFFD; sign-extended it would set all the upper bits too and overwrite x.
  g_cursor.store((static_cast<long long>(p.x) << 32) | static_cast<std::uint32_t>(p.y));
}

// Takes over `info`, which must not be null, and gives a window of another process a local handle.
// The new object gets no class, queue or widget here, so functions that use those must test
// `remote` first, as GetClassNameW does.
HWND CreateRemoteStandIn(std::unique_ptr<RemoteInfo> info) {
  std::lock_guard<std::mutex> lock(T().m);
  // One stand-in per remote window, so repeated look-ups compare equal.
  for (auto& [k, obj] : T().windows) {
    if (obj->remote && obj->remote->pid == info->pid && obj->remote->remoteId == info->remoteId &&
        obj->remote->canCall == info->canCall && obj->remote->sessionLink == info->sessionLink &&
        ClassNameEquals(obj->remote->className, info->className)) {
      obj->remote->socketPath = info->socketPath;
      return obj->handle;
    }
  }
  auto obj = std::make_shared<WindowObj>();
  obj->remote = std::move(info);
  obj->visible = true;
  return NewHandleLocked(obj);
}

namespace {

// The first test matters: without it, a window with no queue and a thread with no queue would
// compare equal, null to null, and the thread would pass for the owner.
bool IsOwnerThread(const std::shared_ptr<WindowObj>& obj) { return obj->queue && obj->queue == CurrentQueueIfAny(); }

// Runs `fn` on the window's thread (directly when already there).
template <class Fn>
LRESULT OnOwner(HWND hwnd, Fn fn) {
  // Stays 0 when the call could not be run on the owner's thread, so ShowWindow and SetWindowPos
  // then return FALSE. `fn` is copied into the lambda, so callers should capture by value, as they
  // do here.
  LRESULT r = 0;
  if (!RunOnOwnerThread(hwnd, [fn]() -> LRESULT { return fn(); }, SMTO_NORMAL, 0xFFFFFFFFu, &r)) return 0;
  return r;
}

// `parent` holds the parent of a WS_CHILD window and the owner of a top-level one. With
// `childWindows` true this lists children, with false owned windows. Windows already being
// destroyed are left out. The result is a copy made under the lock, so the caller may send
// messages while going through it.
std::vector<HWND> ChildrenOf(HWND parent, bool childWindows) {
  std::vector<HWND> out;
  std::lock_guard<std::mutex> lock(T().m);
  for (auto& [k, obj] : T().windows) {
    if (obj->parent == parent && !obj->destroying && ((obj->style & WS_CHILD) != 0) == childWindows) {
      out.push_back(obj->handle);
    }
  }
  return out;
}

// Works in physical pixels while Qt counts logical ones: a widget 400 wide at a ratio of 1.5 gives
// 600. The menu bar and the scroll bars lie inside the widget and are taken off. A window without
// a widget has neither, and its client is as large as its window rectangle.
RECT ClientRectOf(const std::shared_ptr<WindowObj>& obj) {
  if (QWidget* w = obj->widget.data()) {
    const double r = PixelRatio(w);
    RECT c{0, 0, static_cast<LONG>(std::lround(w->width() * r)), static_cast<LONG>(std::lround(w->height() * r))};
    // A menu bar takes the top of a top-level window's widget.
    if (!(obj->style & WS_CHILD)) c.bottom = std::max<LONG>(0, c.bottom - MenuBarPixels(obj->handle));
    ScrollBarInset(obj->handle, obj->style, c);
    return c;
  }
  return RECT{0, 0, obj->windowRect.right - obj->windowRect.left, obj->windowRect.bottom - obj->windowRect.top};
}

// Gives the screen position, in physical pixels, of the client area's top left corner, below the
// menu bar if there is one. It may call Lookup and itself, so the table lock must not be held.
POINT ClientOriginOnScreen(const std::shared_ptr<WindowObj>& obj) {
  if (QWidget* w = obj->widget.data()) {
    const double r = PixelRatio(w);
    const QPoint g = w->mapToGlobal(QPoint(0, 0));
    const LONG bar = (obj->style & WS_CHILD) ? 0 : MenuBarPixels(obj->handle);
    return POINT{static_cast<LONG>(std::lround(g.x() * r)), static_cast<LONG>(std::lround(g.y() * r)) + bar};
  }
  // Without a widget, a child's rectangle is relative to its parent's client area, so the origins
  // add up along the chain: a child at (10, 20) in a parent whose client starts at (300, 200)
  // comes out at (310, 220).
  POINT p{obj->windowRect.left, obj->windowRect.top};
  if ((obj->style & WS_CHILD) && obj->parent) {
    if (auto parent = Lookup(obj->parent)) {
      POINT o = ClientOriginOnScreen(parent);
      p.x += o.x;
      p.y += o.y;
    }
  }
  return p;
}

// The window rectangle in screen coordinates.
RECT WindowRectOnScreen(const std::shared_ptr<WindowObj>& obj) {
  if (QWidget* w = obj->widget.data()) {
    const double r = PixelRatio(w);
    if (w->isWindow()) {
      // The right and bottom edges come from left + width and top + height, because QRect::right()
      // is one less than that. For left 10 and width 100 at a ratio of 1.5 the edges are 15 and
      // 165.
      const QRect f = w->frameGeometry();
      return RECT{static_cast<LONG>(std::lround(f.left() * r)), static_cast<LONG>(std::lround(f.top() * r)),
                  static_cast<LONG>(std::lround((f.left() + f.width()) * r)),
                  static_cast<LONG>(std::lround((f.top() + f.height()) * r))};
    }
    POINT o = ClientOriginOnScreen(obj);
    // The whole widget: the scroll bars belong to the window, not to its client.
    const RECT c{0, 0, static_cast<LONG>(std::lround(w->width() * r)), static_cast<LONG>(std::lround(w->height() * r))};
    return RECT{o.x, o.y, o.x + c.right, o.y + c.bottom};
  }
  POINT o = ClientOriginOnScreen(obj);
  return RECT{o.x, o.y, o.x + (obj->windowRect.right - obj->windowRect.left),
              o.y + (obj->windowRect.bottom - obj->windowRect.top)};
}

// The window rectangle in the coordinates SetWindowPos takes (screen, or the parent's
// client area for a child).
RECT WindowRectForPos(const std::shared_ptr<WindowObj>& obj) {
  if (QWidget* w = obj->widget.data()) {
    const double r = PixelRatio(w);
    const QRect g = w->isWindow() ? w->frameGeometry() : w->geometry();
    // Qt places a child from the top of the parent's widget, menu bar included, while SetWindowPos
    // counts from the client area below it. At a ratio of 1, a child widget at y 50 under a 30
    // pixel bar is reported at 20. ApplyGeometry adds the bar back, so the two must change
    // together.
    const LONG bar = w->isWindow() ? 0 : ParentMenuBarPixels(obj->handle);
    return RECT{static_cast<LONG>(std::lround(g.left() * r)), static_cast<LONG>(std::lround(g.top() * r)) - bar,
                static_cast<LONG>(std::lround((g.left() + g.width()) * r)),
                static_cast<LONG>(std::lround((g.top() + g.height()) * r)) - bar};
  }
  return obj->windowRect;
}

// True while the window manager is to frame a top-level window that it has never framed yet:
// its frame's size is not known, so a window rectangle cannot be turned into a client size.
bool FrameAwaited(const std::shared_ptr<WindowObj>& obj, QWidget* w) {
  // Once `frameSeen` is set the window no longer counts as waiting, even if its frame and client
  // sizes are equal again later. Asking has this side effect: the first call that finds a frame
  // larger than the widget sets the flag.
  if (!w->isWindow() || (obj->style & WS_CHILD) || obj->frameSeen) return false;
  if (w->frameGeometry().size() != w->size()) {
    obj->frameSeen = true;
    return false;
  }
  return !w->windowFlags().testFlag(Qt::FramelessWindowHint) && plat::WindowManagerPlacesWindows();
}

// Sizes a widget by its window rectangle (physical pixels): a top-level window's client is the
// rectangle less the frame; without a frame known yet the whole size is kept for later.
void ResizeByWindowRect(const std::shared_ptr<WindowObj>& obj, QWidget* w, int cx, int cy) {
  const double r = PixelRatio(w);
  int extraW = 0, extraH = 0;
  if (FrameAwaited(obj, w)) {
    // The client gets the full asked size for now, and ApplyAwaitedFrame takes the frame off once
    // it is known. A value of -1 in these fields means that no size is waiting.
    obj->frameSizeAskedW = cx;
    obj->frameSizeAskedH = cy;
  } else {
    obj->frameSizeAskedW = obj->frameSizeAskedH = -1;
    if (w->isWindow()) {
      extraW = w->frameGeometry().width() - w->width();
      extraH = w->frameGeometry().height() - w->height();
    }
  }
  // The frame is measured in Qt's logical pixels, so it is subtracted after the division. An asked
  // width of 800 at a ratio of 2 with 10 logical pixels of frame gives 400 - 10 = 390. A rectangle
  // smaller than its frame ends at 0, not below.
  w->resize(std::max(0, static_cast<int>(std::lround(cx / r)) - extraW),
            std::max(0, static_cast<int>(std::lround(cy / r)) - extraH));
}

// The frame of a window sized before it had one has been reported: its client takes the
// asked rectangle less that frame.
void ApplyAwaitedFrame(const std::shared_ptr<WindowObj>& obj, QWidget* w) {
  if (obj->frameSizeAskedW < 0 || FrameAwaited(obj, w)) return;
  const int cx = obj->frameSizeAskedW, cy = obj->frameSizeAskedH;
  // The stored size is used up even when it is not applied: a maximized, minimized or full-screen
  // window keeps the size of that state, and the old request must not come back later.
  obj->frameSizeAskedW = obj->frameSizeAskedH = -1;
  if (!obj->maximized && !obj->minimized && !w->isFullScreen()) ResizeByWindowRect(obj, w, cx, cy);
}

// A top-level window without a caption whose window rectangle is its monitor's whole
// rectangle is a full-screen window, as Windows takes such a window. A window manager places
// and sizes it over the whole monitor, panels and all, only in its full-screen state.
bool CoversItsMonitor(const std::shared_ptr<WindowObj>& obj, const RECT& r) {
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared. A
  // window with only WS_BORDER has no caption and can still count as full-screen. Empty rectangles
  // are turned away before a monitor is looked for.
  if ((obj->style & WS_CHILD) || (obj->style & WS_CAPTION) == WS_CAPTION || r.right <= r.left || r.bottom <= r.top)
    return false;
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  HMONITOR monitor = MonitorFromRect(&r, MONITOR_DEFAULTTONULL);
  if (!monitor || !GetMonitorInfoW(monitor, &mi)) return false;
  const RECT& m = mi.rcMonitor;
  // All four edges must match the full monitor rectangle, not its work area: on a 1920x1080
  // monitor a window of 1920x1079 stays an ordinary one.
  return m.left == r.left && m.top == r.top && m.right == r.right && m.bottom == r.bottom;
}

// Under a window manager the widget takes the full-screen state when the rectangle it is given
// covers its monitor and leaves it when the rectangle no longer does. True when the manager
// places the window: while it is full-screen, and when it leaves for the rectangle it had
// before, which the manager gives back itself, frame and all.
bool SyncFullScreenState(const std::shared_ptr<WindowObj>& obj, QWidget* w, const RECT& r) {
  if (!w->isWindow() || !plat::WindowManagerPlacesWindows()) return false;
  // Keeps the window rectangle from just before full-screen, by handle. It is per thread, since a
  // window's geometry is applied on the thread that owns it.
  static thread_local std::map<HWND, RECT> before;
  const bool full = CoversItsMonitor(obj, r);
  const Qt::WindowStates st = w->windowState();
  // No change of state is needed. A window that stays full-screen returns true, so ApplyGeometry
  // leaves the widget alone; an ordinary one returns false and is moved and sized as usual.
  if (full == st.testFlag(Qt::WindowFullScreen)) return full;
  // Must be noted before setWindowState, after which the widget may already report the full-screen
  // geometry.
  if (full) before[obj->handle] = WindowRectOnScreen(obj);
  w->setWindowState(full ? (st | Qt::WindowFullScreen) : (st & ~Qt::WindowFullScreen));
  if (full) return true;
  const auto was = before.find(obj->handle);
  // Only an exact match lets the manager's own restore stand. If the window entered from
  // 100,100,500,400 and leaves for 100,100,640,480, the answer is false and ApplyGeometry moves
  // and sizes the widget itself.
  const bool back = was != before.end() && was->second.left == r.left && was->second.top == r.top &&
                    was->second.right == r.right && was->second.bottom == r.bottom;
  // What a window put back in the wrong place took its place from.
  const RECT noted = was != before.end() ? was->second : RECT{-1, -1, -1, -1};
  const QRect f = w->frameGeometry(), g = w->geometry();
  LayerLog("window", "full-screen leave asked=%d,%d,%d,%d noted=%d,%d,%d,%d back=%d frame=%d,%d client=%d,%d",
           static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right), static_cast<int>(r.bottom),
           static_cast<int>(noted.left), static_cast<int>(noted.top), static_cast<int>(noted.right),
           static_cast<int>(noted.bottom), back ? 1 : 0, f.left(), f.top(), g.left(), g.top());
  if (was != before.end()) before.erase(was);
  return back;
}

// Sets position, size or both, from physical pixels in the coordinates of SetWindowPos. The full
// target rectangle is built even when only one part changes, because the full-screen test needs
// it: 100,100,500,400 sized to 640x480 becomes 100,100,740,580. The lock is not held around the Qt
// calls, since their events may lead back into functions that take it.
void ApplyGeometry(const std::shared_ptr<WindowObj>& obj, int x, int y, int cx, int cy, bool move, bool size) {
  RECT asked{};
  {
    std::lock_guard<std::mutex> lock(T().m);
    asked = obj->windowRect;
  }
  const LONG w0 = asked.right - asked.left, h0 = asked.bottom - asked.top;
  if (move) asked.left = x, asked.top = y;
  asked.right = asked.left + (size ? cx : w0);
  asked.bottom = asked.top + (size ? cy : h0);
  if (QWidget* w = obj->widget.data(); w && !SyncFullScreenState(obj, w, asked)) {
    const double r = PixelRatio(w);
    const int bar = w->isWindow() ? 0 : ParentMenuBarPixels(obj->handle);
    if (move) w->move(static_cast<int>(std::lround(x / r)), static_cast<int>(std::lround((y + bar) / r)));
    if (size) ResizeByWindowRect(obj, w, cx, cy);
  }
  std::lock_guard<std::mutex> lock(T().m);
  // Recorded even when there is no widget or the window manager places it, so the next partial
  // change starts from the rectangle last asked for.
  obj->windowRect = asked;
}

// The flags `visible`, `minimized` and `maximized` are the source, and these style bits only
// mirror them for callers that read GWL_STYLE. Code that changes a flag should call this
// afterwards.
void SyncStateBits(const std::shared_ptr<WindowObj>& obj) {
  std::lock_guard<std::mutex> lock(T().m);
  obj->style &= ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
  if (obj->visible) obj->style |= WS_VISIBLE;
  if (obj->minimized) obj->style |= WS_MINIMIZE;
  if (obj->maximized) obj->style |= WS_MAXIMIZE;
}

// Ends a window after its last message: queued messages and the thread's focus, capture and active
// handles go first, then the table entry, then the widget. The handle leaves the table before the
// widget is destroyed, so events raised by that destruction find no window. A second call finds no
// entry and does nothing.
void FinalizeWindow(HWND hwnd) {
  auto obj = Lookup(hwnd);
  if (!obj) return;
  PurgeWindowMessages(obj->queue, hwnd);
  plat::ipc::WindowDestroyed(hwnd);
  // Focus, capture and active window are fields of the owner's queue, so they are touched only
  // when this runs on that thread.
  if (auto q = obj->queue; q && q == CurrentQueueIfAny()) {
    if (q->focus == hwnd) q->focus = nullptr;
    if (q->capture == hwnd) q->capture = nullptr;
    if (q->active == hwnd) q->active = nullptr;
  }
  QWidget* w = obj->widget.data();
  ForgetMenuBar(hwnd);
  {
    std::lock_guard<std::mutex> lock(T().m);
    RemoveHandleLocked(hwnd);
    obj->frontBuffer = QImage();
  }
  if (w) DestroyWidget(w);
}

// WM_DESTROY goes to the parent first and then down the tree. The children are listed after the
// parent's handler has run, so those it destroyed itself are not visited. Marking a child makes a
// DestroyWindow call from its own handler return at once instead of starting a second round.
void SendDestroyTree(HWND hwnd) {
  SendOnOwnThread(hwnd, WM_DESTROY, 0, 0);
  for (HWND child : ChildrenOf(hwnd, true)) {
    if (auto c = Lookup(child)) c->destroying = true;
    SendDestroyTree(child);
  }
}

// WM_NCDESTROY goes from the bottom up, and each window is finalized right after it, so a child is
// gone before its parent. The first loop takes children that SendDestroyTree did not mark, such as
// one created by a WM_DESTROY handler.
void SendNcDestroyTree(HWND hwnd) {
  for (HWND child : ChildrenOf(hwnd, true)) SendNcDestroyTree(child);
  // Children were marked destroying; ChildrenOf skips them, so find them again by parent.
  std::vector<HWND> marked;
  {
    std::lock_guard<std::mutex> lock(T().m);
    for (auto& [k, obj] : T().windows) {
      if (obj->parent == hwnd && (obj->style & WS_CHILD) && obj->destroying) marked.push_back(obj->handle);
    }
  }
  for (HWND child : marked) SendNcDestroyTree(child);
  // A handler run for a child may already have brought this window to its end, and it must not get
  // WM_NCDESTROY twice.
  if (!Lookup(hwnd)) return;
  SendOnOwnThread(hwnd, WM_NCDESTROY, 0, 0);
  FinalizeWindow(hwnd);
}

}  // namespace

// Null for an unknown handle and for a window without a widget, such as a message-only window or
// one created off the GUI thread.
QWidget* WidgetOf(HWND hwnd) {
  auto obj = Lookup(hwnd);
  return obj ? obj->widget.data() : nullptr;
}

}  // namespace plat::detail

using namespace plat::detail;

// ---------------------------------------------------------------- classes

static ATOM RegisterClassImpl(const ClassObj& src) {
  if (src.name.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The look-up and the insertion share one lock, so two threads registering the same name cannot
  // both succeed.
  std::lock_guard<std::mutex> lock(TableMutex());
  if (FindClassLocked(src.name.c_str())) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto c = std::make_shared<ClassObj>(src);
  c->atom = T().nextAtom++;
  T().classes.push_back(c);
  return c->atom;
}

// The class name must be a string, not an atom. Negative extra sizes are raised to 0, because
// CreateWindowExW converts the window size to size_t, where -1 would become a huge allocation. The
// menu name is not kept, and GetClassInfoExW reports it as null.
ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  ClassObj c;
  c.name = wc->lpszClassName;
  c.style = wc->style;
  c.proc = wc->lpfnWndProc;
  c.clsExtra = std::max(0, wc->cbClsExtra);
  c.wndExtra = std::max(0, wc->cbWndExtra);
  c.instance = wc->hInstance;
  c.icon = wc->hIcon;
  c.iconSmall = wc->hIconSm;
  c.cursor = wc->hCursor;
  c.background = wc->hbrBackground;
  return RegisterClassImpl(c);
}

ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSEXW ex{sizeof(WNDCLASSEXW), wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance,
                 wc->hIcon, wc->hCursor, wc->hbrBackground, wc->lpszMenuName, wc->lpszClassName, nullptr};
  return RegisterClassExW(&ex);
}

// Classes are kept for the whole process, so the instance is ignored. One remaining window of the
// class, on whichever thread, blocks the removal.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
  std::lock_guard<std::mutex> lock(TableMutex());
  auto c = FindClassLocked(className);
  if (!c || c->system) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return FALSE;
  }
  for (auto& [k, obj] : T().windows) {
    if (obj->cls == c) {
      SetLastError(ERROR_ACCESS_DENIED);  // windows of the class still exist
      return FALSE;
    }
  }
  T().classes.erase(std::remove(T().classes.begin(), T().classes.end(), c), T().classes.end());
  return TRUE;
}

// Returns the atom, which is nonzero, as the success value. The class name put in the result is
// the caller's own pointer, not a copy, so it stays valid only as long as the caller's string
// does.
BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, WNDCLASSEXW* out) {
  std::lock_guard<std::mutex> lock(TableMutex());
  auto c = FindClassLocked(className);
  if (!c || !out) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return FALSE;
  }
  *out = WNDCLASSEXW{sizeof(WNDCLASSEXW), c->style, c->proc, c->clsExtra, c->wndExtra, c->instance, c->icon,
                     c->cursor, c->background, nullptr, className, c->iconSmall};
  return c->atom;
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int maxCount) {
  auto obj = Lookup(hwnd);
  if (!obj || !buffer || maxCount <= 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  const std::wstring name = obj->remote ? obj->remote->className : obj->cls->name;
  // One place is kept for the terminator: "BUTTON" in a buffer of 4 gives "BUT" and a return value
  // of 3.
  const int n = std::min<int>(static_cast<int>(name.size()), maxCount - 1);
  std::copy(name.begin(), name.begin() + n, buffer);
  buffer[n] = L'\0';
  return n;
}

// ---------------------------------------------------------------- creation

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  // The order is fixed: find the class, settle style and size, enter the handle, make the widget,
  // send WM_NCCREATE, WM_NCCALCSIZE and WM_CREATE, report size and position, announce the window
  // to other processes, and show it last. Handlers can destroy the window along the way, hence the
  // IsWindow checks.
  std::shared_ptr<ClassObj> cls;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    cls = FindClassLocked(className);
  }
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  // HWND_MESSAGE is a marker, not a window, so it is replaced by null before the parent is looked
  // up. Dropping WS_CHILD also keeps such a window from failing the test that a child has a
  // parent.
  const bool messageOnly = parent == HWND_MESSAGE;
  if (messageOnly) {
    parent = nullptr;
    style &= ~(WS_VISIBLE | WS_CHILD);
  }
  std::shared_ptr<WindowObj> parentObj;
  if (parent) {
    parentObj = Lookup(parent);
    if (!parentObj || parentObj->remote) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
  }
  if ((style & WS_CHILD) && !parentObj) {
    SetLastError(ERROR_INVALID_PARAMETER);  // a child needs a parent
    return nullptr;
  }
  const bool child = (style & WS_CHILD) != 0;
  // CW_USEDEFAULT in x replaces y as well, and in width it replaces height, whatever was passed
  // there. A top-level window then starts at 100,100 with 800x600, a child at 0,0 with no size.
  if (x == CW_USEDEFAULT) x = child ? 0 : 100, y = child ? 0 : 100;
  if (width == CW_USEDEFAULT) width = child ? 0 : 800, height = child ? 0 : 600;
  width = std::max(0, width);
  height = std::max(0, height);

  auto obj = std::make_shared<WindowObj>();
  obj->cls = cls;
  // Ties the window to the creating thread. IsOwnerThread compares against this queue, so only
  // that thread may destroy the window or change its parent.
  obj->queue = CurrentQueue();
  obj->proc = cls->proc;
  // The window starts without WS_VISIBLE. The ShowWindow call at the end makes it visible, after
  // the creation messages.
  obj->style = style & ~WS_VISIBLE;
  obj->exStyle = exStyle;
  obj->instance = instance;
  obj->parent = parent;
  obj->messageOnly = messageOnly;
  // For a child the menu argument carries its control id instead of a menu.
  obj->id = child ? reinterpret_cast<LONG_PTR>(menu) : 0;
  obj->text = windowName ? windowName : L"";
  obj->extra.assign(static_cast<size_t>(cls->wndExtra), 0);
  obj->windowRect = RECT{x, y, x + width, y + height};
  obj->acceptFiles = (exStyle & WS_EX_ACCEPTFILES) != 0;
  HWND hwnd;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    // The handle must be in the table before the widget is made and the first message sent,
    // because window procedures receive it and look it up.
    hwnd = NewHandleLocked(obj);
  }
  // Without a widget the window lives on its `windowRect` alone. That is the case for message-only
  // windows, for those made off the GUI thread and for children of a parent that has no widget.
  if (!messageOnly && QtGuiThread() && (!parentObj || !child || parentObj->widget)) {
    obj->widget = CreateWidgetFor(obj, x, y, width, height);
    // The size asked for a top-level window is its window rectangle's.
    if (QWidget* w = obj->widget.data(); w && !child) ResizeByWindowRect(obj, w, width, height);
  }

  // The fields run in the order of the structure, with height before width and y before x. The
  // style passed on still contains WS_VISIBLE if the caller asked for it, unlike `obj->style`.
  CREATESTRUCTW cs{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style),
                   windowName, className, exStyle};
  // WM_GETMINMAXINFO thus reaches a top-level window before WM_NCCREATE, so a window procedure
  // must cope with it before it has stored any data of its own.
  if (!child) ApplyMinTrackSize(hwnd, width, height);
  if (!SendOnOwnThread(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    if (IsWindow(hwnd)) {
      // A window refused at WM_NCCREATE has not seen WM_CREATE, so it gets WM_NCDESTROY without
      // WM_DESTROY.
      SendOnOwnThread(hwnd, WM_NCDESTROY, 0, 0);
      FinalizeWindow(hwnd);
    }
    SetLastError(ERROR_CANCELLED);
    return nullptr;
  }
  RECT ncRect = obj->windowRect;
  SendOnOwnThread(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&ncRect));
  // Only -1 refuses the window here; a return of 0 lets it go on, the reverse of WM_NCCREATE. By
  // now the full destruction sequence applies, so DestroyWindow does the clean-up.
  if (SendOnOwnThread(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    SetLastError(ERROR_CANCELLED);
    return nullptr;
  }
  // A WM_CREATE handler may destroy its own window and still return 0.
  if (!IsWindow(hwnd)) return nullptr;
  NotifySizeAndMove(hwnd);
  if (!child && !messageOnly) {
    obj->classSocket = true;
    plat::ipc::WindowCreated(hwnd, cls->name);
  }
  if (style & WS_VISIBLE) {
    // With both bits set, WS_MAXIMIZE wins over WS_MINIMIZE.
    ShowWindow(hwnd, (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : SW_SHOW);
  }
  return hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
  auto obj = Lookup(hwnd);
  if (!obj) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (obj->remote || !IsOwnerThread(obj)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // A handler that calls DestroyWindow again for a window already on its way out gets TRUE, and
  // the running call finishes the work.
  if (obj->destroying) return TRUE;
  RevokeDragDrop(hwnd);
  obj->destroying = true;
  // Owned windows go first, as their owner's destruction takes them along.
  for (HWND owned : ChildrenOf(hwnd, false)) {
    if (!plat::IsRemoteWindow(owned)) DestroyWindow(owned);
  }
  // The handler hears of the hiding before the widget disappears. A window that was not visible
  // gets no WM_SHOWWINDOW.
  if (obj->visible) {
    SendOnOwnThread(hwnd, WM_SHOWWINDOW, FALSE, 0);
    obj->visible = false;
    if (QWidget* w = obj->widget.data()) w->hide();
  }
  auto q = obj->queue;
  // Has to come before the tree is taken down: IsChild follows parent links through the table and
  // could no longer find the capturing child afterwards. `q` is not null here, as the owner check
  // has passed.
  if (q->capture == hwnd || (q->capture && IsChild(hwnd, q->capture))) ReleaseCapture();
  SendDestroyTree(hwnd);
  SendNcDestroyTree(hwnd);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  auto obj = Lookup(hwnd);
  if (!obj) return FALSE;
  // A window across a session link exists while the link is open.
  if (obj->remote && obj->remote->sessionLink) return plat::ipc::SessionLinkOpen(obj->remote->sessionLink) ? TRUE : FALSE;
  return TRUE;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

// ---------------------------------------------------------------- window data

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  std::lock_guard<std::mutex> lock(TableMutex());
  auto obj = LookupLocked(hwnd);
  if (!obj || obj->remote) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(obj->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(obj->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(obj->parent);
    case GWLP_ID: return obj->id;
    case GWL_STYLE: return static_cast<LONG_PTR>(obj->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(obj->exStyle);
    case GWLP_USERDATA: return obj->userData;
    default: break;
  }
  // Window bytes are addressed by offset and the whole value must fit. With 24 extra bytes and an
  // 8 byte LONG_PTR, index 16 is the last one accepted, as 20 + 8 = 28 is past the end. memcpy is
  // used because an offset need not be aligned.
  if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= obj->extra.size()) {
    LONG_PTR v;
    std::memcpy(&v, obj->extra.data() + index, sizeof v);
    return v;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

namespace {

// GWLP_HWNDPARENT of a top-level window: its owner, which the window manager keeps it above.
LONG_PTR SetOwner(HWND hwnd, HWND owner) {
  auto obj = Lookup(hwnd);
  if (!obj || obj->remote) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // A previous owner of null also returns 0, so the error is cleared first to let the caller tell
  // that from a failure.
  SetLastError(0);
  // For a child the call changes nothing and only returns its parent; SetParent is the way to move
  // it.
  if (obj->style & WS_CHILD) return reinterpret_cast<LONG_PTR>(obj->parent);
  auto ownerObj = owner ? Lookup(owner) : nullptr;
  HWND old = nullptr;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    old = obj->parent;
    // An owner handle that is not a live window clears the owner instead of failing.
    obj->parent = ownerObj ? owner : nullptr;
  }
  QWidget* w = obj->widget.data();
  if (w && IsOwnerThread(obj)) {
    QWidget* ow = ownerObj ? ownerObj->widget.data() : nullptr;
    // Qt has no QWindow for a widget until its native window is made. Until then only the stored
    // owner changes.
    if (QWindow* handle = w->windowHandle())
      handle->setTransientParent(ow && ow->window() ? ow->window()->windowHandle() : nullptr);
  }
  return reinterpret_cast<LONG_PTR>(old);
}

}  // namespace

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  // Handled before the lock is taken, because SetOwner locks the same mutex through Lookup.
  if (index == GWLP_HWNDPARENT) return SetOwner(hwnd, reinterpret_cast<HWND>(value));
  std::unique_lock<std::mutex> lock(TableMutex());
  auto obj = LookupLocked(hwnd);
  if (!obj || obj->remote) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  SetLastError(0);
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(obj->proc);
      obj->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(obj->instance);
      obj->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_ID:
      old = obj->id;
      obj->id = value;
      return old;
    case GWL_STYLE:
      old = static_cast<LONG_PTR>(obj->style);
      // The state bits follow the window itself, not this call.
      obj->style = (static_cast<DWORD>(value) & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE)) |
                   (obj->style & (WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE));
      // Released first, so the list view code runs without the table lock and can look the window
      // up itself.
      lock.unlock();
      // A list view shows its report or its list as its view bits say.
      ListViewStyleChanged(hwnd, static_cast<DWORD>(old));
      return old;
    case GWL_EXSTYLE:
      old = static_cast<LONG_PTR>(obj->exStyle);
      obj->exStyle = static_cast<DWORD>(value);
      return old;
    case GWLP_USERDATA:
      old = obj->userData;
      obj->userData = value;
      return old;
    default: break;
  }
  // The same bounds as in GetWindowLongPtrW. The old bytes are read before they are overwritten,
  // since they are the return value.
  if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= obj->extra.size()) {
    std::memcpy(&old, obj->extra.data() + index, sizeof old);
    std::memcpy(obj->extra.data() + index, &value, sizeof value);
    return old;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

LONG GetWindowLongW(HWND hwnd, int index) { return static_cast<LONG>(GetWindowLongPtrW(hwnd, index)); }
LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
  LONG_PTR v = value;
  // Styles are bit masks and must not be sign-extended: WS_POPUP is 0x80000000, negative as a
  // LONG, and goes through DWORD to stay 0x80000000 in 64 bits instead of 0xFFFFFFFF80000000.
  // Other indexes keep their sign, so -1 stays -1.
  if (index == GWL_STYLE || index == GWL_EXSTYLE) v = static_cast<LONG_PTR>(static_cast<DWORD>(value));
  return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, v));
}

// Turns a property name or atom into one kind of key: atom 5 becomes "#5", so the string "#5"
// reaches the same entry. Strings are kept as they are, and here case counts. The callers have
// ruled out null.
static std::wstring PropKey(LPCWSTR name) {
  if (IS_INTRESOURCE(name)) return L"#" + std::to_wstring(reinterpret_cast<std::uintptr_t>(name));
  return name;
}

BOOL SetPropW(HWND hwnd, LPCWSTR name, HANDLE data) {
  if (!name) return FALSE;
  std::lock_guard<std::mutex> lock(TableMutex());
  auto obj = LookupLocked(hwnd);
  if (!obj || obj->remote) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Setting a name again replaces the old handle without releasing it. The window does not own
  // what is stored here.
  obj->props[PropKey(name)] = data;
  return TRUE;
}

HANDLE GetPropW(HWND hwnd, LPCWSTR name) {
  if (!name) return nullptr;
  std::lock_guard<std::mutex> lock(TableMutex());
  auto obj = LookupLocked(hwnd);
  if (!obj) return nullptr;
  auto it = obj->props.find(PropKey(name));
  return it == obj->props.end() ? nullptr : it->second;
}

// Hands the stored handle back so that the caller can release what it refers to. Null means that
// nothing was stored, or that null was.
HANDLE RemovePropW(HWND hwnd, LPCWSTR name) {
  if (!name) return nullptr;
  std::lock_guard<std::mutex> lock(TableMutex());
  auto obj = LookupLocked(hwnd);
  if (!obj) return nullptr;
  auto it = obj->props.find(PropKey(name));
  if (it == obj->props.end()) return nullptr;
  HANDLE h = it->second;
  obj->props.erase(it);
  return h;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  auto obj = Lookup(hwnd);
  if (!obj || obj->remote) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The text goes through the window procedure, so a control or a subclass can react to it or
  // refuse it; null is sent as an empty string.
  return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : L"")) ? TRUE : FALSE;
}

// Reads the stored text under the lock instead of sending a message, so it does not wait for the
// window's thread. Text that does not fit is cut, and the terminator is written in each case where
// the buffer has room for it.
int GetWindowTextW(HWND hwnd, LPWSTR buffer, int maxCount) {
  if (!buffer || maxCount <= 0) return 0;
  std::lock_guard<std::mutex> lock(TableMutex());
  auto obj = LookupLocked(hwnd);
  if (!obj || obj->remote) {
    buffer[0] = L'\0';
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  const int n = std::min<int>(static_cast<int>(obj->text.size()), maxCount - 1);
  std::copy(obj->text.begin(), obj->text.begin() + n, buffer);
  buffer[n] = L'\0';
  return n;
}

// Counts without the terminator, so a buffer for GetWindowTextW needs one more.
int GetWindowTextLengthW(HWND hwnd) {
  std::lock_guard<std::mutex> lock(TableMutex());
  auto obj = LookupLocked(hwnd);
  return obj ? static_cast<int>(obj->text.size()) : 0;
}

// `b` is turned into a std::wstring on the way and must not be null; both callers test for that
// first.
static bool TextEqualsNoCase(const std::wstring& a, LPCWSTR b) { return ClassNameEquals(a, b); }

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    std::shared_ptr<ClassObj> cls;
    if (className) {
      cls = FindClassLocked(className);
    }
    // The most recently created matching window of this process comes first.
    if (!className || cls) {
      for (auto it = T().windows.rbegin(); it != T().windows.rend(); ++it) {
        auto& obj = it->second;
        if (obj->remote || obj->messageOnly || (obj->style & WS_CHILD) || obj->destroying) continue;
        if (cls && obj->cls != cls) continue;
        if (windowName && !TextEqualsNoCase(obj->text, windowName)) continue;
        return obj->handle;
      }
    }
  }
  if (className && !IS_INTRESOURCE(className)) return plat::ipc::FindRemoteWindow(className, windowName);
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName) {
  const bool messageOnly = parent == HWND_MESSAGE;
  std::lock_guard<std::mutex> lock(TableMutex());
  std::shared_ptr<ClassObj> cls;
  if (className) {
    cls = FindClassLocked(className);
    if (!cls) return nullptr;
  }
  // Skips up to and including `childAfter`, then returns the first match, so passing each result
  // back in lists all matches from oldest to newest. If `childAfter` is not in the table, the flag
  // stays false and the result is null.
  bool passed = childAfter == nullptr;
  for (auto& [k, obj] : T().windows) {
    if (!passed) {
      passed = obj->handle == childAfter;
      continue;
    }
    if (obj->remote || obj->destroying) continue;
    if (messageOnly) {
      if (!obj->messageOnly) continue;
    } else if (parent) {
      if (obj->parent != parent || !(obj->style & WS_CHILD)) continue;
    } else if (obj->messageOnly || (obj->style & WS_CHILD)) {
      continue;
    }
    if (cls && obj->cls != cls) continue;
    if (windowName && !TextEqualsNoCase(obj->text, windowName)) continue;
    return obj->handle;
  }
  return nullptr;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
  auto obj = Lookup(hwnd);
  if (!obj) {
    if (processId) *processId = 0;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (obj->remote) {
    if (processId) *processId = obj->remote->pid;
    return obj->remote->pid;  // the peer's main thread carries the process id on Linux
  }
  if (processId) *processId = static_cast<DWORD>(::getpid());
  return obj->queue ? obj->queue->tid : 0;
}

// For a top-level window this returns the owner, as both share the `parent` field. GetAncestor
// with GA_PARENT returns null there instead.
HWND GetParent(HWND hwnd) {
  auto obj = Lookup(hwnd);
  if (!obj) return nullptr;
  return obj->parent;
}

HWND SetParent(HWND child, HWND newParent) {
  auto obj = Lookup(child);
  if (!obj || obj->remote || !IsOwnerThread(obj)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  std::shared_ptr<WindowObj> p;
  if (newParent) {
    p = Lookup(newParent);
    // A window cannot go under itself or one of its own descendants, since that would close the
    // parent chain into a loop.
    if (!p || p->remote || newParent == child || IsChild(child, newParent)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  HWND old = obj->parent;
  // Taken while the old parent is still set, because the old parent's menu bar enters into it. The
  // numbers are kept and read in the new parent's coordinates: a child at (10, 20) ends up at (10,
  // 20) of the new client area.
  const RECT before = WindowRectForPos(obj);
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    obj->parent = newParent;
  }
  if (QWidget* w = obj->widget.data()) {
    // QWidget::setParent hides the widget, so its visibility is noted here and restored after the
    // move.
    const bool visible = w->isVisible();
    QWidget* pw = p ? p->widget.data() : nullptr;
    if (pw && (obj->style & WS_CHILD)) {
      w->setParent(pw, Qt::Widget);
    } else {
      Qt::WindowFlags f = Qt::Window;
      if ((obj->style & WS_CAPTION) != WS_CAPTION) f |= Qt::FramelessWindowHint;
      w->setParent(nullptr, f);
    }
    const double r = PixelRatio(w);
    const int bar = (pw && (obj->style & WS_CHILD)) ? MenuBarPixels(newParent) : 0;
    w->move(static_cast<int>(before.left / r), static_cast<int>((before.top + bar) / r));
    if (visible) w->show();
  }
  // A child is reached only through its top-level window: it stops listening on its class's
  // socket until it is top-level again.
  const bool nowChild = newParent && (obj->style & WS_CHILD);
  if (nowChild && obj->classSocket) {
    obj->classSocket = false;
    plat::ipc::WindowDestroyed(child);
  } else if (!nowChild && !obj->classSocket && !obj->messageOnly && obj->cls) {
    obj->classSocket = true;
    plat::ipc::WindowCreated(child, obj->cls->name);
  }
  NotifySizeAndMove(child);
  return old;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  auto obj = Lookup(hwnd);
  if (!obj) return nullptr;
  if (flags == GA_PARENT) return (obj->style & WS_CHILD) ? obj->parent : nullptr;
  HWND cur = hwnd;
  // SetOwner does not look for loops among owners, so the step limit is what ends the climb if two
  // windows own each other. GA_ROOT stops at the first window that is not a child, while
  // GA_ROOTOWNER goes on through the owners.
  for (int guard = 0; guard < 256; ++guard) {
    auto o = Lookup(cur);
    if (!o) break;
    const bool up = (o->style & WS_CHILD) ? o->parent != nullptr : (flags == GA_ROOTOWNER && o->parent != nullptr);
    if (!up) break;
    cur = o->parent;
  }
  return cur;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  auto obj = Lookup(hwnd);
  if (!obj || cmd != GW_OWNER || (obj->style & WS_CHILD)) return nullptr;
  return obj->parent;
}

BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return FALSE;
  // The handles are collected first and the lock is dropped, so the callback may create or destroy
  // windows. Each handle is tested again just before its turn, as an earlier callback may have
  // destroyed it.
  std::vector<HWND> handles;
  {
    std::lock_guard<std::mutex> lock(T().m);
    for (auto& obj : AllWindowsLocked())
      if (obj->queue && obj->queue->tid == threadId && !(obj->style & WS_CHILD) && !obj->messageOnly)
        handles.push_back(obj->handle);
  }
  if (handles.empty()) return FALSE;
  for (HWND h : handles)
    if (IsWindow(h) && !proc(h, lParam)) break;
  return TRUE;
}

BOOL IsChild(HWND parent, HWND hwnd) {
  if (!parent || !hwnd) return FALSE;
  std::lock_guard<std::mutex> lock(TableMutex());
  auto obj = LookupLocked(hwnd);
  // Only links of WS_CHILD windows are followed, so an owned top-level window is not a child of
  // its owner, nor is a window its own child.
  for (int guard = 0; obj && guard < 256 && (obj->style & WS_CHILD); ++guard) {
    if (obj->parent == parent) return TRUE;
    obj = LookupLocked(obj->parent);
  }
  return FALSE;
}

// Returns whether the window was disabled before, not whether the call worked. WM_ENABLE is sent
// only when the state really changes.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  auto obj = Lookup(hwnd);
  if (!obj || obj->remote) return FALSE;
  const bool wasDisabled = !obj->enabled;
  if (obj->enabled != (enable != FALSE)) {
    obj->enabled = enable != FALSE;
    {
      std::lock_guard<std::mutex> lock(TableMutex());
      if (obj->enabled) {
        obj->style &= ~WS_DISABLED;
      } else {
        obj->style |= WS_DISABLED;
      }
    }
    if (QWidget* w = obj->widget.data(); w && IsOwnerThread(obj)) {
      // Qt disables the windows a widget owns along with it, which also takes their focus
      // child away; a disabled owner leaves its owned windows (a modal dialog over it, whose
      // initialisation may have chosen its focus while hidden) as they were.
      std::vector<std::pair<QPointer<QWidget>, QPointer<QWidget>>> owned;
      if (!obj->enabled) {
        for (HWND h : ChildrenOf(hwnd, false)) {
          auto o = Lookup(h);
          if (QWidget* ow = o ? o->widget.data() : nullptr; ow && o->enabled) owned.emplace_back(ow, ow->focusWidget());
        }
      }
      w->setEnabled(obj->enabled);
      // Only windows that were enabled by their own flag are in this list, so one the program had
      // disabled stays disabled. The entries are QPointers because handlers run by the change may
      // delete a widget. Focus is restored only if it moved and the old widget still belongs to
      // the window.
      for (auto& [ow, focus] : owned) {
        if (!ow) continue;
        ow->setEnabled(true);
        if (focus && focus != ow->focusWidget() && ow->isAncestorOf(focus)) focus->setFocus(Qt::OtherFocusReason);
      }
    }
    SendMessageW(hwnd, WM_ENABLE, obj->enabled, 0);
  }
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  auto obj = Lookup(hwnd);
  return obj && obj->enabled ? TRUE : FALSE;
}

// ---------------------------------------------------------------- visibility and state

static LRESULT ShowOnOwner(HWND hwnd, int cmd) {
  auto obj = Lookup(hwnd);
  if (!obj) return FALSE;
  const bool wasVisible = obj->visible;
  QWidget* w = obj->widget.data();
  const bool show = cmd != SW_HIDE;
  // Sent before anything changes, and only when the visibility will change. The handler may
  // destroy the window, so it is looked up again right after.
  if (show != wasVisible) SendOnOwnThread(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  if (!Lookup(hwnd)) return wasVisible;
  // Remembers whether a window was maximized when it was minimized. Maximize, minimize, SW_RESTORE
  // gives a maximized window again, while SW_SHOWNORMAL in the last step gives a normal one.
  // Minimizing a window that is already minimized leaves the note as it is.
  static thread_local std::map<HWND, bool> maxBeforeMin;
  switch (cmd) {
    case SW_HIDE:
      obj->visible = false;
      if (w) w->hide();
      break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
      if (!obj->minimized) maxBeforeMin[hwnd] = obj->maximized;
      obj->visible = true;
      obj->minimized = true;
      if (w) w->showMinimized();
      break;
    case SW_SHOWMAXIMIZED:
      obj->visible = true;
      obj->minimized = false;
      obj->maximized = true;
      if (w) w->showMaximized();
      break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
      obj->visible = true;
      if (obj->minimized) {
        obj->minimized = false;
        // Restoring a minimised window brings back the state it was minimised from.
        const bool wasMax = cmd == SW_RESTORE && maxBeforeMin[hwnd];
        obj->maximized = wasMax;
        if (w) wasMax ? w->showMaximized() : w->showNormal();
      } else {
        obj->maximized = false;
        if (w) w->showNormal();
      }
      maxBeforeMin.erase(hwnd);
      break;
    default:  // SW_SHOW, SW_SHOWNA, SW_SHOWNOACTIVATE
      obj->visible = true;
      if (w) {
        // Set on each such call, to true or false, so an earlier SW_SHOWNA does not keep a later
        // SW_SHOW from activating the window.
        w->setAttribute(Qt::WA_ShowWithoutActivating, cmd == SW_SHOWNA || cmd == SW_SHOWNOACTIVATE);
        if (obj->minimized) {
          w->showMinimized();
        } else if (obj->maximized) {
          w->showMaximized();
        } else {
          w->show();
        }
      }
      break;
  }
  SyncStateBits(obj);
  NotifySizeAndMove(hwnd);
  // A window without a widget gets no paint request from Qt when it appears, so the whole of it is
  // marked for painting here.
  if (obj->visible && !obj->widget) InvalidateRect(hwnd, nullptr, TRUE);
  return wasVisible ? TRUE : FALSE;
}

BOOL ShowWindow(HWND hwnd, int cmd) {
  auto obj = Lookup(hwnd);
  if (!obj) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (obj->remote) {
    LRESULT r = 0;
    plat::ipc::RemoteRequest(*obj->remote, plat::ipc::kOpShowWindow, cmd, &r);
    return r ? TRUE : FALSE;
  }
  return static_cast<BOOL>(OnOwner(hwnd, [hwnd, cmd] { return ShowOnOwner(hwnd, cmd); }));
}

BOOL IsWindowVisible(HWND hwnd) {
  auto obj = Lookup(hwnd);
  if (!obj) return FALSE;
  if (obj->remote) return TRUE;
  // Visible only when every ancestor is visible too.
  for (auto o = obj; o; o = (o->style & WS_CHILD) ? Lookup(o->parent) : nullptr) {
    if (!o->visible) return FALSE;
  }
  return TRUE;
}

BOOL IsIconic(HWND hwnd) {
  auto obj = Lookup(hwnd);
  if (!obj) return FALSE;
  if (obj->remote) {
    LRESULT r = 0;
    plat::ipc::RemoteRequest(*obj->remote, plat::ipc::kOpIsIconic, 0, &r);
    return r ? TRUE : FALSE;
  }
  return obj->minimized ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
  auto obj = Lookup(hwnd);
  // A window minimized from the maximized state has both flags set and counts as iconic, not
  // zoomed.
  return obj && !obj->remote && obj->maximized && !obj->minimized ? TRUE : FALSE;
}

// The window last activated through ActivateOnOwner. GetForegroundWindow falls back on it off the
// GUI thread or when Qt knows no active window; it is atomic because such callers may be on
// another thread.
static std::atomic<HWND> g_foreground{nullptr};

static LRESULT ActivateOnOwner(HWND hwnd) {
  auto obj = Lookup(hwnd);
  if (!obj) return FALSE;
  auto q = obj->queue;
  HWND old = q->active;
  if (QWidget* w = obj->widget.data()) {
    QWidget* top = w->window();
    // The offscreen platform has no stacking order (and says so on every raise).
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) top->raise();
    top->activateWindow();
  }
  g_foreground.store(hwnd);
  if (old != hwnd) {
    // Set before the messages, so a handler that calls GetActiveWindow already sees the new
    // window. The old window hears of its loss before the new one hears of its gain, and
    // activating the window that is already active sends neither.
    q->active = hwnd;
    if (old && IsWindow(old)) SendActivate(old, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
    SendActivate(hwnd, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
  }
  return TRUE;
}

BOOL AllowSetForegroundWindow(DWORD) { return TRUE; }

BOOL SetForegroundWindow(HWND hwnd) {
  auto obj = Lookup(hwnd);
  if (!obj) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (obj->remote) {
    LRESULT r = 0;
    plat::ipc::RemoteRequest(*obj->remote, plat::ipc::kOpSetForeground, 0, &r);
    return r ? TRUE : FALSE;
  }
  // Only a top-level window can be active, so a child stands for the window it lies in.
  HWND root = GetAncestor(hwnd, GA_ROOT);
  return static_cast<BOOL>(OnOwner(root, [root] { return ActivateOnOwner(root); }));
}

HWND GetForegroundWindow() {
  if (QtGuiThread()) {
    if (QWidget* w = QApplication::activeWindow()) {
      if (HWND h = HwndOfWidget(w)) return h;
    }
  }
  HWND h = g_foreground.load();
  return IsWindow(h) ? h : nullptr;
}

// Answers for the calling thread only: a thread without a queue, or whose active window is gone,
// gets null.
HWND GetActiveWindow() {
  auto q = CurrentQueueIfAny();
  return q && IsWindow(q->active) ? q->active : nullptr;
}

HWND SetActiveWindow(HWND hwnd) {
  HWND old = GetActiveWindow();
  auto obj = Lookup(hwnd);
  if (!obj || !IsOwnerThread(obj)) return nullptr;
  ActivateOnOwner(GetAncestor(hwnd, GA_ROOT));
  return old;
}

BOOL BringWindowToTop(HWND hwnd) {
  auto obj = Lookup(hwnd);
  if (!obj || obj->remote) return FALSE;
  if (QWidget* w = obj->widget.data(); w && IsOwnerThread(obj)) w->raise();
  return TRUE;
}

// ---------------------------------------------------------------- geometry

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  auto obj = Lookup(hwnd);
  if (!obj || obj->remote || !rect) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = ClientRectOf(obj);
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  auto obj = Lookup(hwnd);
  if (!obj || obj->remote || !rect) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = WindowRectOnScreen(obj);
  return TRUE;
}

static LRESULT SetPosOnOwner(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  auto obj = Lookup(hwnd);
  if (!obj) return FALSE;
  // The WM_WINDOWPOSCHANGING handler may rewrite this structure, flags included, so the code below
  // reads `wp` and no longer the arguments. For a part that is not to change, the current values
  // are filled in to give the handler a true rectangle.
  WINDOWPOS wp{hwnd, insertAfter, x, y, cx, cy, flags};
  const RECT cur = WindowRectForPos(obj);
  if (flags & SWP_NOMOVE) wp.x = cur.left, wp.y = cur.top;
  if (flags & SWP_NOSIZE) wp.cx = cur.right - cur.left, wp.cy = cur.bottom - cur.top;
  if (!(flags & SWP_NOSENDCHANGING)) SendOnOwnThread(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
  if (!Lookup(hwnd)) return FALSE;
  if (!(wp.flags & SWP_NOZORDER) && (wp.hwndInsertAfter == HWND_TOPMOST || wp.hwndInsertAfter == HWND_NOTOPMOST)) {
    const bool top = wp.hwndInsertAfter == HWND_TOPMOST;
    {
      std::lock_guard<std::mutex> lock(TableMutex());
      obj->exStyle = top ? (obj->exStyle | WS_EX_TOPMOST) : (obj->exStyle & ~WS_EX_TOPMOST);
    }
    if (QWidget* w = obj->widget.data(); w && w->isWindow() &&
                                          w->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != top) {
      const bool visible = w->isVisible();
      w->setWindowFlag(Qt::WindowStaysOnTopHint, top);
      if (visible) w->show();  // changing window flags hides a top-level widget
    }
  }
  const bool move = !(wp.flags & SWP_NOMOVE);
  const bool size = !(wp.flags & SWP_NOSIZE);
  // Sizes are raised to at least 0 here, after the handler has had its say, so a negative size
  // from it is caught as well.
  if (move || size) ApplyGeometry(obj, wp.x, wp.y, std::max(0, wp.cx), std::max(0, wp.cy), move, size);
  if (wp.flags & SWP_FRAMECHANGED) {
    // A top-level window whose style gained or lost its caption since its widget was made
    // takes the frame the style now asks for; changing flags hides a widget, so a shown one is
    // shown again at its place.
    if (QWidget* w = obj->widget.data(); w && w->isWindow() && !(obj->style & WS_CHILD)) {
      // A full-screen window has no frame from the window manager either: its flags stay, so
      // it is not hidden and shown again on the way in and out.
      const bool frameless = (obj->style & WS_CAPTION) != WS_CAPTION;
      if (w->windowFlags().testFlag(Qt::FramelessWindowHint) != frameless && !w->isFullScreen()) {
        const bool visible = w->isVisible();
        const bool active = w->isActiveWindow();
        const QPoint at = w->pos();
        w->setWindowFlag(Qt::FramelessWindowHint, frameless);
        w->move(at);
        if (visible) w->show();
        if (visible && active) w->activateWindow();  // the shown window keeps the keyboard
      }
    }
    RECT r = WindowRectForPos(obj);
    SendOnOwnThread(hwnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&r));
    // The window's limits may have changed with its frame: ask them again.
    if (!(obj->style & WS_CHILD)) ApplyMinTrackSize(hwnd, r.right - r.left, r.bottom - r.top);
  }
  // Showing and hiding come after move and size, so a window appears at its new place. ShowOnOwner
  // sends messages, hence the look-up before the final notifications.
  if (wp.flags & SWP_SHOWWINDOW) ShowOnOwner(hwnd, (wp.flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (wp.flags & SWP_HIDEWINDOW) ShowOnOwner(hwnd, SW_HIDE);
  if (!Lookup(hwnd)) return TRUE;
  // Comes before WM_SIZE and WM_MOVE from the next call, which are sent only if the size or
  // position differs from what was last reported.
  SendOnOwnThread(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  NotifySizeAndMove(hwnd);
  if (!(wp.flags & SWP_NOREDRAW) && size) InvalidateRect(hwnd, nullptr, TRUE);
  return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  auto obj = Lookup(hwnd);
  if (!obj || obj->remote) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return static_cast<BOOL>(
      OnOwner(hwnd, [=] { return SetPosOnOwner(hwnd, insertAfter, x, y, cx, cy, flags); }));
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
  auto obj = Lookup(hwnd);
  if (!obj || obj->remote || !placement) return FALSE;
  placement->flags = obj->minimized && obj->maximized ? WPF_RESTORETOMAXIMIZED : 0;
  placement->showCmd = obj->minimized ? SW_SHOWMINIMIZED : obj->maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  placement->ptMinPosition = POINT{-1, -1};
  placement->ptMaxPosition = POINT{-1, -1};
  RECT r = WindowRectOnScreen(obj);
  if (QWidget* w = obj->widget.data(); w && w->isWindow() && (obj->minimized || obj->maximized)) {
    // The normal geometry is that of the client area; the border the frame has now goes
    // around it, as GetWindowRect counts it.
    QRect n = w->normalGeometry();
    if (n.isValid()) {
      const QRect f = w->frameGeometry(), g = w->geometry();
      // The frame's offsets from the client are added on each side. A normal client at (100, 130)
      // of 800x600 with borders of 5 and a title bar of 30 becomes (95, 100) with 810x635.
      n.adjust(f.left() - g.left(), f.top() - g.top(), f.right() - g.right(), f.bottom() - g.bottom());
      const double k = PixelRatio(w);
      r = RECT{static_cast<LONG>(n.left() * k), static_cast<LONG>(n.top() * k),
               static_cast<LONG>((n.left() + n.width()) * k), static_cast<LONG>((n.top() + n.height()) * k)};
    }
  }
  placement->rcNormalPosition = r;
  return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
  if (!placement) return FALSE;
  const RECT& r = placement->rcNormalPosition;
  // The rectangle is set before the state, so a window about to be maximized or minimized first
  // takes the place it should return to.
  if (!SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE)) {
    return FALSE;
  }
  ShowWindow(hwnd, static_cast<int>(placement->showCmd));
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  auto obj = Lookup(hwnd);
  if (!obj || obj->remote || !point) return FALSE;
  // Adds the client origin in physical pixels: (5, 5) in a client that starts at (300, 230) is
  // (305, 235) on the screen. ScreenToClient subtracts the same origin, so the two undo each
  // other.
  const POINT o = ClientOriginOnScreen(obj);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  auto obj = Lookup(hwnd);
  if (!obj || obj->remote || !point) return FALSE;
  const POINT o = ClientOriginOnScreen(obj);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  // Only the GUI thread asks Qt, and it stores the answer in physical pixels. Other threads get
  // the last stored position, which may be older. A point that lies on no screen is scaled by the
  // primary screen's ratio.
  if (QtGuiThread()) {
    const QPoint p = QCursor::pos();
    QScreen* s = QGuiApplication::screenAt(p);
    if (!s) s = QGuiApplication::primaryScreen();
    const double r = s ? s->devicePixelRatio() : 1.0;
    NoteCursor(POINT{static_cast<LONG>(std::lround(p.x() * r)), static_cast<LONG>(std::lround(p.y() * r))});
  }
  *point = LastKnownCursor();
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  if (!QtGuiThread()) return FALSE;
  QScreen* s = QGuiApplication::screenAt(QPoint(x, y));
  if (!s) s = QGuiApplication::primaryScreen();
  const double r = s && s->devicePixelRatio() > 0 ? s->devicePixelRatio() : 1.0;
  QCursor::setPos(static_cast<int>(std::lround(x / r)), static_cast<int>(std::lround(y / r)));
  // Noted at once, so other threads read the new position without waiting for the GUI thread to
  // ask Qt again.
  NoteCursor(POINT{x, y});
  return TRUE;
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD, BOOL, DWORD) {
  // Frames belong to the window manager and are not known in advance: the window
  // rectangle equals the client rectangle here.
  return rect ? TRUE : FALSE;
}

UINT GetDpiForSystem() {
  if (!QtGuiThread() && !QGuiApplication::instance()) return 96;
  QScreen* s = QGuiApplication::primaryScreen();
  if (!s) return 96;
  // The logical DPI is multiplied by the pixel ratio: 96 at a ratio of 2 gives 192. Without an
  // application, a screen or a usable value the answer is 96.
  const double dpi = s->logicalDotsPerInch() * s->devicePixelRatio();
  return dpi >= 1 ? static_cast<UINT>(std::lround(dpi)) : 96;
}

// Uses the screen the widget is on and falls back to the system value. The result is 0 for an
// unknown handle or a window of another process.
UINT GetDpiForWindow(HWND hwnd) {
  auto obj = Lookup(hwnd);
  if (!obj || obj->remote) return 0;
  if (QWidget* w = obj->widget.data()) {
    QScreen* s = w->screen();
    if (s) {
      const double dpi = s->logicalDotsPerInch() * s->devicePixelRatio();
      if (dpi >= 1) return static_cast<UINT>(std::lround(dpi));
    }
  }
  return GetDpiForSystem();
}

namespace plat::detail {

// Drops a window size that still waits for its frame, so ApplyAwaitedFrame will not shrink the
// client when the frame is reported.
void KeepClientSize(HWND hwnd) {
  if (auto obj = Lookup(hwnd)) obj->frameSizeAskedW = obj->frameSizeAskedH = -1;
}

// Brings the flags in line with Qt's state and sends WM_SIZE and WM_MOVE where the values differ
// from those last reported. It can be called freely, since repeated calls without a change send
// nothing. On a thread other than the owner's it does nothing.
void NotifySizeAndMove(HWND hwnd) {
  auto obj = Lookup(hwnd);
  if (!obj || obj->remote || !IsOwnerThread(obj)) return;
  if (QWidget* w = obj->widget.data(); w && w->isWindow()) {
    ApplyAwaitedFrame(obj, w);
    // A window manager carries a request out later (or not at all): until it reports the new
    // state, the window keeps the state and the size it has.
    const int reported = obj->reportedState.load();
    const Qt::WindowStates st = !plat::WindowManagerPlacesWindows() ? w->windowState()
                                : reported < 0                ? Qt::WindowStates(Qt::WindowNoState)
                                                              : Qt::WindowStates(reported);
    if (w->isVisible()) {
      obj->minimized = st.testFlag(Qt::WindowMinimized);
      // A minimized window keeps its maximized flag even if the state no longer names it, so that
      // the earlier state is not lost. A hidden widget is not asked, and its flags stay as they
      // were.
      obj->maximized = st.testFlag(Qt::WindowMaximized) || (obj->maximized && obj->minimized);
    }
    SyncStateBits(obj);
  }
  const RECT c = ClientRectOf(obj);
  const int type = obj->minimized ? static_cast<int>(SIZE_MINIMIZED)
                                  : obj->maximized ? static_cast<int>(SIZE_MAXIMIZED) : static_cast<int>(SIZE_RESTORED);
  const int w = obj->minimized ? 0 : c.right;
  const int h = obj->minimized ? 0 : c.bottom;
  if (type != obj->lastSizeType || w != obj->lastSizeW || h != obj->lastSizeH) {
    // Stored before the send: a handler that resizes the window comes back into this function,
    // which must compare with the size now being reported.
    obj->lastSizeType = type;
    obj->lastSizeW = w;
    obj->lastSizeH = h;
    SendOnOwnThread(hwnd, WM_SIZE, static_cast<WPARAM>(type), MAKELPARAM(w, h));
  }
  // The WM_SIZE handler may have destroyed the window. A minimized one reports no position, so its
  // last one stays on record.
  if (!Lookup(hwnd) || obj->minimized) return;
  POINT o = ClientOriginOnScreen(obj);
  // WM_MOVE gives a child's position within its parent's client area, so the parent's origin is
  // subtracted; a top-level window reports screen coordinates.
  if ((obj->style & WS_CHILD) && obj->parent) {
    if (auto p = Lookup(obj->parent)) {
      const POINT po = ClientOriginOnScreen(p);
      o.x -= po.x;
      o.y -= po.y;
    }
  }
  if (o.x != obj->lastMoveX || o.y != obj->lastMoveY) {
    obj->lastMoveX = o.x;
    obj->lastMoveY = o.y;
    SendOnOwnThread(hwnd, WM_MOVE, 0, MAKELPARAM(o.x, o.y));
  }
}

void NotifyDpi(HWND hwnd) {
  auto obj = Lookup(hwnd);
  if (!obj || !IsOwnerThread(obj)) return;
  const UINT dpi = GetDpiForWindow(hwnd);
  // The first call only records the DPI, since there is no earlier value to have changed from.
  if (obj->lastDpi == 0) {
    obj->lastDpi = dpi;
    return;
  }
  if (dpi == obj->lastDpi) return;
  obj->lastDpi = dpi;
  RECT suggested = WindowRectOnScreen(obj);
  // Both halves of the parameter carry the DPI: 144 is 0x90, which gives 0x00900090. The suggested
  // rectangle is the present one, and the handler may resize the window, so the limits below are
  // worked out from a fresh reading.
  SendOnOwnThread(hwnd, WM_DPICHANGED, MAKELPARAM(dpi, dpi) & 0xFFFFFFFF, reinterpret_cast<LPARAM>(&suggested));
  // Limits given in DIP are other pixels at the new DPI.
  if (IsWindow(hwnd) && !(obj->style & WS_CHILD)) {
    RECT now = WindowRectOnScreen(obj);
    ApplyMinTrackSize(hwnd, now.right - now.left, now.bottom - now.top);
  }
}

// Asks the window procedure for its limits through WM_GETMINMAXINFO and passes on only the
// minimum. `width` and `height` go out as the proposed maximized size. The answer is in physical
// pixels, so a minimum of 300 at a ratio of 1.5 becomes 200 for Qt. If both minimums are 0 or
// less, the widget's minimum is left as it is.
void ApplyMinTrackSize(HWND hwnd, int width, int height) {
  auto obj = Lookup(hwnd);
  if (!obj) return;
  MINMAXINFO mmi{};
  mmi.ptMaxSize = POINT{width, height};
  mmi.ptMaxTrackSize = POINT{32767, 32767};
  SendOnOwnThread(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  if (QWidget* w = obj->widget.data(); w && (mmi.ptMinTrackSize.x > 0 || mmi.ptMinTrackSize.y > 0)) {
    const double r = PixelRatio(w);
    w->setMinimumSize(static_cast<int>(mmi.ptMinTrackSize.x / r), static_cast<int>(mmi.ptMinTrackSize.y / r));
  }
}

}  // namespace plat::detail

namespace plat {
// False for an unknown handle too, so a false result does not prove that the window is a live
// local one.
bool IsRemoteWindow(HWND hwnd) {
  auto obj = detail::Lookup(hwnd);
  return obj && obj->remote;
}
size_t LiveWindowCount() {
  std::lock_guard<std::mutex> lock(plat::detail::TableMutex());
  return plat::detail::LiveWindowCountLocked();
}
}  // namespace plat
