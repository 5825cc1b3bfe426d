#pragma once
// The up-down control of template dialogs: class "msctls_updown32" (by name in a template).
// The window keeps its range, position and buddy, so a window without a widget answers alike;
// the widget is a pair of arrow buttons.
//
// UDS_AUTOBUDDY takes the control created just before it as the buddy; UDS_ALIGNRIGHT then
// places the arrows inside the buddy's right edge, the buddy giving up their width.
// UDS_SETBUDDYINT writes the position into the buddy as decimal digits (never with thousands
// marks, UDS_NOTHOUSANDS or not) and reads it back from the buddy's text for UDM_GETPOS32 and each
// step, so a number typed into the buddy is where the arrows go on from. UDS_ARROWKEYS lets
// the Up and Down keys in the buddy step too.
//
// A step (an arrow clicked, an arrow key) asks the parent first (WM_NOTIFY UDN_DELTAPOS with
// the position and the delta; non-zero refuses it), then moves within the range (UDS_WRAP:
// round to the other end) and tells the parent WM_VSCROLL (SB_THUMBPOSITION, the position) with
// the control as lParam. UDM_SETPOS32 tells nothing.
#include "platform/win/types.h"
#include "platform/window/list_view.h"  // NMHDR

struct NMUPDOWN {
  NMHDR hdr;
  int iPos;
  int iDelta;
};

constexpr DWORD UDS_WRAP = 0x0001;
constexpr DWORD UDS_SETBUDDYINT = 0x0002;
constexpr DWORD UDS_ALIGNRIGHT = 0x0004;
constexpr DWORD UDS_ALIGNLEFT = 0x0008;
constexpr DWORD UDS_AUTOBUDDY = 0x0010;
constexpr DWORD UDS_ARROWKEYS = 0x0020;
constexpr DWORD UDS_NOTHOUSANDS = 0x0080;

constexpr UINT UDM_SETBUDDY = 0x0400 + 105;  // the previous buddy
constexpr UINT UDM_GETBUDDY = 0x0400 + 106;
constexpr UINT UDM_SETRANGE32 = 0x0400 + 111;  // wParam the lower end, lParam the upper
constexpr UINT UDM_GETRANGE32 = 0x0400 + 112;  // wParam, lParam: int* of the ends
constexpr UINT UDM_SETPOS32 = 0x0400 + 113;    // lParam the position (clamped); the previous one
constexpr UINT UDM_GETPOS32 = 0x0400 + 114;    // lParam: BOOL* set when the buddy's text is no number

constexpr UINT UDN_FIRST = 0u - 721u;
constexpr UINT UDN_DELTAPOS = UDN_FIRST - 1;

constexpr WORD SB_THUMBPOSITION = 4;
