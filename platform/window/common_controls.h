#pragma once
// Tooltips ("tooltips_class32"), window subclassing and the common controls' start.
//
// A tooltip window keeps its tools; a tool named by its window (TTF_IDISHWND) shows its text
// when the pointer rests on that window (the window's widget tooltip), so TTF_SUBCLASS needs
// no relaying of mouse messages. TTM_GETTEXTW reads a tool's text back.
//
// SetWindowSubclass puts a procedure in front of a window's own; DefSubclassProc, called from
// inside it, passes the message on to the next subclass and at last to the window's
// procedure. A subclass is removed with RemoveWindowSubclass (its WM_NCDESTROY is the last
// message it sees; the chain goes with the window).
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
