#pragma once
// Tooltips ("tooltips_class32"), window subclassing and the common controls' start.
//
// A tooltip window keeps its tools; a tool named by its window (TTF_IDISHWND) shows its text
// when the pointer rests on that window (the window's widget tooltip), so TTF_SUBCLASS needs
// no relaying of mouse messages. TTM_GETTEXTW reads a tool's text back.
// A tool that is a rectangle of its owner window learns of the pointer through TTM_RELAYEVENT:
// a relayed move into the rectangle makes it the current tool and shows its text at once (the
// owner is asked for it by WM_NOTIFY TTN_GETDISPINFOW when the text is LPSTR_TEXTCALLBACKW),
// a move out of every rectangle, a button press or the owner's WM_MOUSELEAVE hides it. TTM_POP hides the tip, TTM_POPUP
// shows the current tool's, TTM_UPDATE asks its text again; an inactive tooltip
// (TTM_ACTIVATE FALSE) shows nothing.
//
// SetWindowSubclass puts a procedure in front of a window's own; DefSubclassProc, called from
// inside it, passes the message on to the next subclass and at last to the window's
// procedure. A subclass is removed with RemoveWindowSubclass (its WM_NCDESTROY is the last
// message it sees; the chain goes with the window).
#include <cstdint>
#include <string>

#include "platform/win/types.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"

constexpr DWORD ICC_TREEVIEW_CLASSES = 0x00000002;
constexpr DWORD ICC_BAR_CLASSES = 0x00000004;
constexpr DWORD ICC_STANDARD_CLASSES = 0x00004000;
struct INITCOMMONCONTROLSEX {
  DWORD dwSize;
  DWORD dwICC;
};
// The classes are there from the start; it only says so.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);

constexpr wchar_t TOOLTIPS_CLASSW[] = L"tooltips_class32";
constexpr DWORD TTS_ALWAYSTIP = 0x01;
constexpr DWORD TTS_NOPREFIX = 0x02;
constexpr UINT TTF_IDISHWND = 0x0001;
constexpr UINT TTF_SUBCLASS = 0x0010;
constexpr UINT TTM_SETMAXTIPWIDTH = WM_USER + 24;
constexpr UINT TTM_GETMAXTIPWIDTH = WM_USER + 25;
constexpr UINT TTM_ADDTOOLW = WM_USER + 50;
constexpr UINT TTM_DELTOOLW = WM_USER + 51;
constexpr UINT TTM_GETTEXTW = WM_USER + 56;
constexpr UINT TTM_UPDATETIPTEXTW = WM_USER + 57;
constexpr UINT TTM_GETTOOLCOUNT = WM_USER + 13;
constexpr UINT TTM_ACTIVATE = WM_USER + 1;
constexpr UINT TTM_RELAYEVENT = WM_USER + 7;
constexpr UINT TTM_POP = WM_USER + 28;
constexpr UINT TTM_UPDATE = WM_USER + 29;
constexpr UINT TTM_POPUP = WM_USER + 34;
constexpr UINT TTM_NEWTOOLRECTW = WM_USER + 52;
constexpr UINT TTM_GETCURRENTTOOLW = WM_USER + 59;
inline wchar_t* const LPSTR_TEXTCALLBACKW = reinterpret_cast<wchar_t*>(static_cast<std::intptr_t>(-1));

struct TOOLINFOW {
  UINT cbSize;
  UINT uFlags;
  HWND hwnd;
  UINT_PTR uId;
  RECT rect;
  HINSTANCE hinst;
  wchar_t* lpszText;
  LPARAM lParam;
  void* lpReserved;
};

using SUBCLASSPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM, UINT_PTR id, DWORD_PTR data);
BOOL SetWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR data);
BOOL GetWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR* data);
BOOL RemoveWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id);
LRESULT DefSubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

namespace plat {
// The text a tooltip window shows right now for its current rectangle tool; empty while hidden.
std::wstring TooltipShownText(HWND tooltip);
}  // namespace plat
