#pragma once
// Internal state of the window layer: the class table, the table of live windows and the
// per-thread message queues. Only platform/window and platform/ipc include this.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QImage>
#include <QPointer>
#include <QWidget>

#include "platform/log/layer_log.h"
#include "platform/window/dialog_owner.h"
#include "platform/window/window.h"

class QWidget;
class QPainter;
class QObject;
struct xcb_connection_t;

namespace plat::detail {

using Clock = std::chrono::steady_clock;

struct ClassObj {
  std::wstring name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON iconSmall = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  bool system = false;
};

class ThreadQueue;


// The other process's end of a window found by class name.
struct RemoteInfo {
  std::wstring className;
  std::string socketPath;
  DWORD pid = 0;
  std::uint64_t remoteId = 0;  // 0: the receiving process picks its window of the class
  bool canCall = false;        // false for a bare sender stand-in (no socket to talk to)
  std::uint32_t sessionLink = 0;  // non-zero: reached over that session link (platform/ipc/session_wire.h)
};

struct WindowObj {
  HWND handle = nullptr;
  std::shared_ptr<ClassObj> cls;
  std::shared_ptr<ThreadQueue> queue;  // owner thread; null for remote stand-ins
  std::unique_ptr<RemoteInfo> remote;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  LONG_PTR userData = 0;
  LONG_PTR id = 0;
  HINSTANCE instance = nullptr;
  HWND parent = nullptr;  // WS_CHILD: parent; otherwise the owner
  bool messageOnly = false;
  bool classSocket = false;  // listens on its class's socket: a top-level window of a published class
  std::wstring text;
  std::map<std::wstring, HANDLE> props;
  std::vector<unsigned char> extra;
  // Geometry kept by the layer (physical pixels). For widget windows the widget is the
  // truth and these follow it; headless windows keep them here.
  RECT windowRect{0, 0, 0, 0};  // screen (top level) or parent-client coordinates (child)
  // A decorated top-level window is sized by its window rectangle, frame included; until the
  // window manager has framed it, the frame is not known: the size asked for then (physical
  // pixels, -1 none) is given to the client less the frame as soon as the frame is reported.
  int frameSizeAskedW = -1, frameSizeAskedH = -1;
  bool frameSeen = false;  // the window manager has reported a frame for it once
  std::atomic<bool> visible{false};
  std::atomic<bool> minimized{false};
  std::atomic<bool> maximized{false};
  // Under a window manager: the Qt::WindowStates it reported last, -1 before its first report.
  std::atomic<int> reportedState{-1};
  std::atomic<bool> enabled{true};
  std::atomic<bool> destroying{false};
  std::atomic<bool> acceptFiles{false};
  std::atomic<bool> trackLeave{false};
  std::atomic<bool> trackLeaveNc{false};
  // Paint state.
  std::atomic<bool> invalid{false};
  std::atomic<bool> eraseNeeded{false};
  QImage frontBuffer;
  std::atomic<bool> presentPaintPending{false};  // the next widget paint only shows a new frame
  // What the procedure was last told about its size (to send WM_SIZE only on changes).
  int lastSizeType = -1;
  int lastSizeW = -1;
  int lastSizeH = -1;
  int lastMoveX = INT32_MIN;
  int lastMoveY = INT32_MIN;
  UINT lastDpi = 0;
  QPointer<QWidget> widget;  // null for message-only, headless and remote windows
};

// A message posted to a thread's queue.
struct InputExtra {
  std::u32string text;      // characters for TranslateMessage
  unsigned keyStateMods = 0;  // bit 0 shift, 1 control, 2 alt, 3 L, 4 R, 5 M, 6 X1, 7 X2
  bool hasKeyState = false;
};

struct PostedMsg {
  MSG msg{};
  MessageDeleter deleter = nullptr;
  std::shared_ptr<InputExtra> extra;
};

// A message sent from another thread, waiting for the owner thread.
struct SentRecord {
  enum class State { Pending, Running, Done, Cancelled, Abandoned };
  HWND hwnd = nullptr;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::function<LRESULT()> call;  // when set, run instead of the window procedure
  std::vector<unsigned char> copyBytes;  // WM_COPYDATA travels as a copy, as across processes
  COPYDATASTRUCT copy{};
  bool hasCopy = false;
  std::shared_ptr<ThreadQueue> sender;  // its mutex guards state and result
  State state = State::Pending;
  LRESULT result = 0;
};

struct TimerEntry {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT periodMs = 0;
  TIMERPROC proc = nullptr;
  Clock::time_point due;
};

class ThreadQueue : public std::enable_shared_from_this<ThreadQueue> {
 public:
  DWORD tid = 0;
  std::mutex m;
  std::condition_variable cv;
  std::deque<PostedMsg> posted;
  std::deque<std::shared_ptr<SentRecord>> sent;
  std::vector<TimerEntry> timers;
  bool quitPending = false;
  int quitCode = 0;
  bool loopEnded = false;  // GetMessageW returned 0; sends are refused until it runs again
  bool dead = false;       // the thread has ended
  int inSendDepth = 0;     // the owner thread is handling a message sent by another thread
  Clock::time_point lastActivity = Clock::now();
  bool waiting = false;  // parked in GetMessageW / WaitMessage (not hung)
  std::uint64_t generation = 0;  // rises with every post, send and quit

  // Owner-thread-only state.
  std::vector<int> waitLevels;  // Qt loop level of each GetMessageW/PeekMessageW wait, innermost last
  std::atomic<QObject*> pump{nullptr};  // lives on the owner thread when it has a Qt event loop
  std::atomic<bool> wakePosted{false};
  HWND focus = nullptr;
  HWND capture = nullptr;
  HWND active = nullptr;
  BYTE keyState[256] = {};
  DWORD lastMessageTime = 0;
  POINT lastMessagePos{0, 0};  // screen point of the last message taken, or of a widget's click
  // The most recent retrieved posted message that carries a deleter or extra data,
  // matched by MSG::lPrivate.
  DWORD retrievedSerial = 0;
  DWORD timerSerial = 0;  // marks the WM_TIMER last made from the timer list
  PostedMsg retrieved;

  void Wake();  // any thread: a message, send or quit arrived
};

// --- tables ---
std::mutex& TableMutex();  // guards the window and class tables and WindowObj fields
std::shared_ptr<WindowObj> Lookup(HWND hwnd);  // null when not live
std::shared_ptr<WindowObj> LookupLocked(HWND hwnd);
std::vector<std::shared_ptr<WindowObj>> AllWindowsLocked();
size_t LiveWindowCountLocked();
std::shared_ptr<ClassObj> FindClassLocked(LPCWSTR name);
HWND NewHandleLocked(const std::shared_ptr<WindowObj>& obj);
void RemoveHandleLocked(HWND hwnd);
bool ClassNameEquals(const std::wstring& a, const std::wstring& b);

// --- queues ---
std::shared_ptr<ThreadQueue> CurrentQueue();       // creates on first use
std::shared_ptr<ThreadQueue> CurrentQueueIfAny();
std::shared_ptr<ThreadQueue> QueueForThread(DWORD tid);
DWORD CurrentTid();
DWORD TickMs();
// Drops every posted message of `hwnd` (running deleters), cancels its pending sends and
// kills its timers.
void PurgeWindowMessages(const std::shared_ptr<ThreadQueue>& q, HWND hwnd);
bool PostToQueue(const std::shared_ptr<ThreadQueue>& q, PostedMsg pm, bool front = false);
// Runs `call` on the owner thread of `hwnd` as a sent message; false (result untouched)
// when the window or its loop is gone, or the timeout ran out.
bool RunOnOwnerThread(HWND hwnd, std::function<LRESULT()> call, UINT flags, UINT timeoutMs, LRESULT* result);
bool IsQueueHung(const std::shared_ptr<ThreadQueue>& q);

// Calls the window procedure on the owner thread (caller's responsibility).
LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendOnOwnThread(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// An activation change: WM_NCACTIVATE (the caption's state), then WM_ACTIVATE.
void SendActivate(HWND hwnd, WPARAM state, LPARAM other);

// Input from the widget into the posted path.
void PostInput(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, std::shared_ptr<InputExtra> extra = nullptr);

// Geometry notifications: send WM_SIZE / WM_MOVE when what the procedure knows changed.
void NotifySizeAndMove(HWND hwnd);
// The size a top-level window was made with is its client's, not its window rectangle's (the
// dialog manager sizes a dialog by its template's client area): no frame is taken off it later.
void KeepClientSize(HWND hwnd);
void NotifyDpi(HWND hwnd);
// Asks a top-level window for WM_GETMINMAXINFO and keeps its smallest size for the window system.
void ApplyMinTrackSize(HWND hwnd, int width, int height);

// The pixel height of a top-level window's menu bar above its client area, and that of a
// child's parent (menu_bar.cpp); 0 without one.
int MenuBarPixels(HWND hwnd);
int ParentMenuBarPixels(HWND child);
// A destroyed window's bar is forgotten and its menu destroyed (the bar's widget goes with the
// window's).
void ForgetMenuBar(HWND hwnd);

// The client less the standard scroll bars the window shows (scroll_bar.cpp).
void ScrollBarInset(HWND hwnd, DWORD style, RECT& client);

// Remote stand-ins.
HWND CreateRemoteStandIn(std::unique_ptr<RemoteInfo> info);

// Paint context of the window being painted on this thread.
struct PaintContext {
  HWND hwnd = nullptr;
  QPainter* painter = nullptr;
  RECT rect{0, 0, 0, 0};
  bool begun = false;
};
PaintContext* CurrentPaint();
void SetCurrentPaint(PaintContext* ctx);

// The widget half (window_widget.cpp).
QWidget* CreateWidgetFor(const std::shared_ptr<WindowObj>& obj, int x, int y, int w, int h);
void DestroyWidget(QWidget* widget);
double PixelRatio(QWidget* widget);
void ApplyCursorShape(HWND hwnd, HCURSOR cursor);
void StartSystemMoveResize(HWND hwnd, LRESULT hit);
// A left press on a caption or border of `hwnd` (root: its top-level window) at `screen`: the
// window manager's move or size starts when the pointer, the button still held, has moved the
// system drag distance; a release before that ends it as a click.
void ArmSystemMoveResize(HWND hwnd, HWND root, LRESULT hit, POINT screen);

// The cursor position as last seen by a widget (readable from any thread).
POINT LastKnownCursor();
void NoteCursor(POINT screenPx);
// The point GetMessagePos answers on this thread until the next message is taken.
void NoteMessagePos(POINT screenPx);
void SetHoverWindow(HWND hwnd);
HWND HoverWindow();
HWND HwndOfWidget(const QWidget* widget);
// The toolkit's X connection; null without one (offscreen).
xcb_connection_t* X11Connection();

}  // namespace plat::detail

namespace plat::ipc {
// The sending half of the cross-process hand-over (platform/ipc/copydata.cpp).
bool RemoteSend(const plat::detail::RemoteInfo& info, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                UINT timeoutMs, LRESULT* result);
bool RemoteRequest(const plat::detail::RemoteInfo& info, int op, std::int64_t arg, LRESULT* result);
}  // namespace plat::ipc
