#pragma once
// Windows, window classes, the message queue and the message loop, as the system's
// code speaks them, over Qt 6 Widgets.
//
// Threads: a window belongs to the thread that created it, and its procedure runs only
// there. Posting works from any thread. A send from another thread waits until the owner
// thread has handled it (while that thread sits in GetMessageW/PeekMessageW, in a nested
// Qt modal loop, in a plain Qt event loop, in its own cross-thread send, or in
// plat::ServeSentMessages); it gives up with 0 when the window is destroyed meanwhile or
// the owner thread's loop has ended.
//
// Handles are tokens into a table of live windows: a call on a destroyed or unknown
// handle fails (ERROR_INVALID_WINDOW_HANDLE) and never touches freed memory. Handles
// are never reused within a process.
//
// Coordinates are physical pixels (Qt's high-DPI scaling is off for our windows).
#include <functional>
#include <string>
#include <vector>

#include "platform/win/types.h"
#include "platform/window/gdi.h"
#include "platform/window/messages.h"
#include "platform/window/vkeys.h"

using ATOM = WORD;
struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;
struct HMENU__;
using HMENU = HMENU__*;
struct HDROP__;
using HDROP = HDROP__*;
using LPCWSTR = const wchar_t*;
using LPWSTR = wchar_t*;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

inline LPCWSTR MAKEINTRESOURCEW(int id) { return reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(static_cast<WORD>(id))); }
inline LPCWSTR MAKEINTATOM(ATOM atom) { return reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(atom)); }
inline bool IS_INTRESOURCE(LPCWSTR p) { return (reinterpret_cast<std::uintptr_t>(p) >> 16) == 0; }

// Special parent handles.
#define HWND_MESSAGE (reinterpret_cast<HWND>(static_cast<std::intptr_t>(-3)))
#define HWND_TOP (reinterpret_cast<HWND>(static_cast<std::intptr_t>(0)))
#define HWND_BOTTOM (reinterpret_cast<HWND>(static_cast<std::intptr_t>(1)))
#define HWND_TOPMOST (reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1)))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(static_cast<std::intptr_t>(-2)))
#define HWND_BROADCAST (reinterpret_cast<HWND>(static_cast<std::intptr_t>(0xFFFF)))

constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// Class styles.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_OWNDC = 0x0020;
constexpr UINT CS_NOCLOSE = 0x0200;

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;

constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010;
constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000;
constexpr DWORD WS_EX_LAYERED = 0x00080000;
constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;
constexpr DWORD WS_EX_NOREDIRECTIONBITMAP = 0x00200000;
constexpr DWORD WS_EX_COMPOSITED = 0x02000000;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWDEFAULT = 10;
constexpr int SW_FORCEMINIMIZE = 11;

// SetWindowPos flags.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr UINT SWP_NOCOPYBITS = 0x0100;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;
constexpr UINT SWP_NOSENDCHANGING = 0x0400;
constexpr UINT SWP_ASYNCWINDOWPOS = 0x4000;

// Window long indices.
constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_HINSTANCE = -6;
constexpr int GWLP_HWNDPARENT = -8;
constexpr int GWLP_ID = -12;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_USERDATA = -21;

// RedrawWindow flags.
constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_INTERNALPAINT = 0x0002;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_VALIDATE = 0x0008;
constexpr UINT RDW_NOERASE = 0x0020;
constexpr UINT RDW_NOCHILDREN = 0x0040;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
constexpr UINT RDW_UPDATENOW = 0x0100;
constexpr UINT RDW_ERASENOW = 0x0200;
constexpr UINT RDW_FRAME = 0x0400;

// GetAncestor.
constexpr UINT GA_PARENT = 1;
constexpr UINT GA_ROOT = 2;
constexpr UINT GA_ROOTOWNER = 3;
constexpr UINT GW_OWNER = 4;

// TrackMouseEvent.
constexpr DWORD TME_HOVER = 0x00000001;
constexpr DWORD TME_LEAVE = 0x00000002;
constexpr DWORD TME_NONCLIENT = 0x00000010;
constexpr DWORD TME_CANCEL = 0x80000000;

// Standard cursors for LoadCursorW(nullptr, ...).
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_CROSS MAKEINTRESOURCEW(32515)
#define IDC_UPARROW MAKEINTRESOURCEW(32516)
#define IDC_SIZENWSE MAKEINTRESOURCEW(32642)
#define IDC_SIZENESW MAKEINTRESOURCEW(32643)
#define IDC_SIZEWE MAKEINTRESOURCEW(32644)
#define IDC_SIZENS MAKEINTRESOURCEW(32645)
#define IDC_SIZEALL MAKEINTRESOURCEW(32646)
#define IDC_NO MAKEINTRESOURCEW(32648)
#define IDC_HAND MAKEINTRESOURCEW(32649)
#define IDC_APPSTARTING MAKEINTRESOURCEW(32650)
#define IDC_HELP MAKEINTRESOURCEW(32651)
#define IDI_APPLICATION MAKEINTRESOURCEW(32512)

constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

struct WNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
  HICON hIconSm;
};

struct WNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
};

struct CREATESTRUCTW {
  void* lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};

struct WINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x;
  int y;
  int cx;
  int cy;
  UINT flags;
};

struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};

struct TRACKMOUSEEVENT {
  DWORD cbSize;
  DWORD dwFlags;
  HWND hwndTrack;
  DWORD dwHoverTime;
};

// WINDOWPLACEMENT flags: a minimised window comes back maximised.
constexpr UINT WPF_RESTORETOMAXIMIZED = 0x0002;

struct WINDOWPLACEMENT {
  UINT length;
  UINT flags;
  UINT showCmd;
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;
};

// --- Classes ---
ATOM RegisterClassExW(const WNDCLASSEXW* wc);
ATOM RegisterClassW(const WNDCLASSW* wc);
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, WNDCLASSEXW* out);
int GetClassNameW(HWND hwnd, LPWSTR buffer, int maxCount);

// --- Windows ---
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
LONG GetWindowLongW(HWND hwnd, int index);
LONG SetWindowLongW(HWND hwnd, int index, LONG value);
BOOL SetPropW(HWND hwnd, LPCWSTR name, HANDLE data);
HANDLE GetPropW(HWND hwnd, LPCWSTR name);
HANDLE RemovePropW(HWND hwnd, LPCWSTR name);
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
int GetWindowTextW(HWND hwnd, LPWSTR buffer, int maxCount);
int GetWindowTextLengthW(HWND hwnd);
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);
HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName);
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId);
HWND GetParent(HWND hwnd);
HWND SetParent(HWND child, HWND newParent);
HWND GetAncestor(HWND hwnd, UINT flags);
// GW_OWNER: the owner of a top-level window (null for child windows and unowned ones).
HWND GetWindow(HWND hwnd, UINT cmd);
// Calls `proc` for every live top-level window of the thread, in creation order, until it
// returns FALSE; FALSE when the thread has no such window.
BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam);
// Calls `proc` for every live descendant of the window (children, their children …), in
// creation order, until it returns FALSE.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);
BOOL IsChild(HWND parent, HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);

// --- Visibility, state, geometry ---
BOOL ShowWindow(HWND hwnd, int cmd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL SetForegroundWindow(HWND hwnd);
// Any process may ask the window manager to activate its windows here: nothing to grant.
BOOL AllowSetForegroundWindow(DWORD processId);
HWND GetForegroundWindow();
HWND GetActiveWindow();
HWND SetActiveWindow(HWND hwnd);
BOOL BringWindowToTop(HWND hwnd);
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement);
BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement);
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);
BOOL GetCursorPos(POINT* point);
// Moves the pointer to a screen position in pixels (UI thread).
BOOL SetCursorPos(int x, int y);
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
UINT GetDpiForWindow(HWND hwnd);
UINT GetDpiForSystem();

// --- Painting ---
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL UpdateWindow(HWND hwnd);
BOOL RedrawWindow(HWND hwnd, const RECT* rect, void* region, UINT flags);
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
// Returns once the display server has drawn every frame presented so far (one round trip on
// the X connection; at once without one).
HRESULT DwmFlush();

// --- Input state ---
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
HWND SetFocus(HWND hwnd);
HWND GetFocus();
// A window's input-method context: a window either takes the input method's composed text or
// receives its keys as plain characters. IACE_DEFAULT gives the window back its input method;
// a null context with no flags detaches it. ImmGetContext is null while detached (and for a
// window without a widget).
using HIMC = void*;
constexpr DWORD IACE_DEFAULT = 0x0010;
BOOL ImmAssociateContextEx(HWND hwnd, HIMC context, DWORD flags);
HIMC ImmGetContext(HWND hwnd);
BOOL ImmReleaseContext(HWND hwnd, HIMC context);
// The text being composed (GCS_COMPSTR) in a context: the bytes copied into buffer, or with a
// null buffer the bytes it needs; 0 while nothing is composed.
constexpr DWORD GCS_COMPSTR = 0x0008;
LONG ImmGetCompositionStringW(HIMC context, DWORD index, void* buffer, DWORD bytes);
short GetKeyState(int vk);
short GetAsyncKeyState(int vk);
BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme);
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
HCURSOR SetCursor(HCURSOR cursor);
// A cursor drawn from a 32-bit colour bitmap (premultiplied B, G, R, A rows; its alpha is the
// shape, the mask bitmap is not read) with its hot spot. DestroyCursor frees such a cursor;
// the shared standard cursors stay.
struct ICONINFO {
  BOOL fIcon;
  DWORD xHotspot;
  DWORD yHotspot;
  HBITMAP hbmMask;
  HBITMAP hbmColor;
};
HICON CreateIconIndirect(const ICONINFO* info);
BOOL DestroyCursor(HCURSOR cursor);
// The desktop's double-click interval in milliseconds.
UINT GetDoubleClickTime();
HCURSOR GetCursor();
int ShowCursor(BOOL show);

// --- Dropped files ---
void DragAcceptFiles(HWND hwnd, BOOL accept);
UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT size);
BOOL DragQueryPoint(HDROP drop, POINT* point);
void DragFinish(HDROP drop);

// --- Messages ---
// The message id of a name (0xC000 and above), the same on every call and thread; 0 for an
// empty name or when the ids are used up.
UINT RegisterWindowMessageW(LPCWSTR name);
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                            DWORD_PTR* result);
BOOL SendNotifyMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL InSendMessage();
void PostQuitMessage(int exitCode);
BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL WaitMessage();
// Kinds of queued messages (QS_*): the high word of the answer holds the kinds among
// `flags` that wait in the calling thread's queue now, the low word the same (the queue
// keeps no "new since the last call" record).
constexpr UINT QS_KEY = 0x0001, QS_MOUSEMOVE = 0x0002, QS_MOUSEBUTTON = 0x0004, QS_POSTMESSAGE = 0x0008,
               QS_TIMER = 0x0010, QS_PAINT = 0x0020, QS_SENDMESSAGE = 0x0040, QS_HOTKEY = 0x0080,
               QS_RAWINPUT = 0x0400, QS_TOUCH = 0x0800, QS_POINTER = 0x1000;
constexpr UINT QS_MOUSE = QS_MOUSEMOVE | QS_MOUSEBUTTON;
constexpr UINT QS_INPUT = QS_MOUSE | QS_KEY | QS_RAWINPUT | QS_TOUCH | QS_POINTER;
DWORD GetQueueStatus(UINT flags);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);
// FALSE: a template dialog's Tab, Enter and Escape are taken by its own widgets (the dialog
// widget turns them into the focus move, the default button's and the IDCANCEL command), so
// the caller's loop dispatches every message as it comes.
BOOL IsDialogMessageW(HWND dialog, MSG* msg);
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
DWORD GetMessageTime();
// The screen point of the last message taken from the queue (x low word, y high word, signed).
DWORD GetMessagePos();
DWORD GetTickCount();

// Calls `proc` for every live top-level window of the process, any thread, in creation order,
// until it returns FALSE. Windows of other processes are not listed (plat::OtherProcessWindowRects).
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam);

// The attention request of a window: FLASHW_ALL (or any of its bits) asks the desktop to mark
// the window; FLASHW_STOP asks nothing. FALSE for a window that is not live.
constexpr DWORD FLASHW_STOP = 0;
constexpr DWORD FLASHW_CAPTION = 1;
constexpr DWORD FLASHW_TRAY = 2;
constexpr DWORD FLASHW_ALL = 3;
struct FLASHWINFO {
  UINT cbSize;
  HWND hwnd;
  DWORD dwFlags;
  UINT uCount;
  DWORD dwTimeout;
};
BOOL FlashWindowEx(const FLASHWINFO* info);
// The window of this process under the screen point, the innermost child; null elsewhere.
HWND WindowFromPoint(POINT point);
// The reason the window holds off the end of the session: kept per window while it lasts
// (plat::ShutdownBlockReason reads it); the session end itself asks the windows as before.
BOOL ShutdownBlockReasonCreate(HWND hwnd, LPCWSTR reason);
BOOL ShutdownBlockReasonDestroy(HWND hwnd);

namespace plat {

// The windows alive in the process, controls and hidden windows included (what the other
// platform counts as USER objects).
size_t LiveWindowCount();

// Brings up the UI toolkit once, from the program's main, before any visible window:
// physical-pixel coordinates (Qt's high-DPI scaling off), no quit on the last window,
// session-end handling (SIGTERM, SIGINT, the desktop session's end request). Works with
// the offscreen platform. Calling it again does nothing.
void InitializeUi(int& argc, char** argv);

// Session end: turns SIGTERM, SIGINT and the desktop session's end request into
// WM_QUERYENDSESSION + WM_ENDSESSION for the UI thread's top-level windows, then closes
// them through WM_CLOSE. InitializeUi installs it; a program may call it itself.
void InstallSessionEndHandling();
// Runs the session-end sequence now (UI thread); `reason` is logged, `flags` is the lParam of
// WM_QUERYENDSESSION and WM_ENDSESSION. The desktop's request asks with ENDSESSION_CLOSEAPP;
// SIGTERM and SIGINT add ENDSESSION_CRITICAL, since nothing waits for an answer after them.
// Returns false when a window refused WM_QUERYENDSESSION.
bool RunSessionEnd(const char* reason, LPARAM flags = ENDSESSION_CLOSEAPP);
// True once a session end (a signal or the desktop's request) went ahead in this process:
// the process is expected to end, not merely to close a window.
bool SessionEndStarted();
// Session signals (SIGTERM, SIGINT) received by this process, and how many of them the
// UI thread has answered (its session-end sequence ran to its end, whatever the windows
// said). More received than answered for long means a stuck UI thread.
unsigned SessionSignalsRaised();
unsigned SessionSignalsAnswered();
// Called on a thread of the layer's own, never the UI thread, for each session signal
// the UI thread has not answered by then. One listener; null removes it.
void SetSessionSignalListener(void (*listener)());

// Posts and hands the record's ownership to the layer: when the message cannot be
// posted, or is dropped undelivered (window destroyed, owner thread gone, process end),
// the layer calls `deleter` with the message's values. Returns FALSE when the post failed
// (the deleter has then already run).
using MessageDeleter = void (*)(UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostMessageWithDeleter(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, MessageDeleter deleter);

// Handles the messages other threads have sent to this thread's windows; returns how many.
int ServeSentMessages();
// Waits until `done` answers true, serving sent messages meanwhile (a thread that waits on
// workers which may be sending to it must not block them). `done` is polled at every wake
// and at least every `pollMs`; returns false when `timeoutMs` (0xFFFFFFFF: none) ran out.
bool WaitServingSentMessages(const std::function<bool()>& done, unsigned timeoutMs = 0xFFFFFFFFu,
                             unsigned pollMs = 5);

// A drop record of these files at the client point, as a drop onto a window delivers it with
// WM_DROPFILES (the receiver frees it with DragFinish).
HDROP MakeDrop(const std::vector<std::wstring>& files, POINT point);

// True when the window is a stand-in for a window of another process (FindWindowW across
// processes returns such a handle).
bool IsRemoteWindow(HWND hwnd);

// True when a window manager carries out the maximise and minimise requests (any platform but
// the offscreen one): it then also keeps a maximised window on its work area, and a program's
// resize of a maximised window makes it take the window out of that state.
bool WindowManagerPlacesWindows();

// The shutdown block reason the window registered; empty when none.
std::wstring ShutdownBlockReason(HWND hwnd);
// Marks the top-level window's X window with its class name (the layer does it when a window is
// shown), so the program's other processes find it.
void MarkWindowClass(HWND hwnd);
// The screen rectangles of the visible, not minimised top-level windows of that class that
// other processes of the program show on this X display (_NET_CLIENT_LIST, else the root's
// children); empty without an X display.
std::vector<RECT> OtherProcessWindowRects(const std::wstring& className);

}  // namespace plat
