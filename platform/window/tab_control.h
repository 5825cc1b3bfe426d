#pragma once
// The tab control of template dialogs: class "SysTabControl32" (by name in a template). The
// window keeps its tabs (text and item data) and the selected one, so a window without a
// widget answers alike; the widget is a QTabBar over a framed display area. The pages are the
// dialog's own controls, laid over the display area (TCM_ADJUSTRECT) and shown or hidden by
// the dialog; the tab control only draws the strip and the frame beneath them.
//
// A person's click on another tab asks the parent first (WM_NOTIFY TCN_SELCHANGING; TRUE keeps
// the old tab), then tells it TCN_SELCHANGE. TCM_SETCURSEL tells nothing.
#include "platform/win/types.h"
#include "platform/window/list_view.h"  // NMHDR

struct TCITEMW {
  UINT mask;
  DWORD dwState;
  DWORD dwStateMask;
  wchar_t* pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
};

constexpr UINT TCIF_TEXT = 0x0001;
constexpr UINT TCIF_PARAM = 0x0008;

constexpr UINT TCM_FIRST = 0x1300;
constexpr UINT TCM_GETITEMCOUNT = TCM_FIRST + 4;
constexpr UINT TCM_DELETEITEM = TCM_FIRST + 8;
constexpr UINT TCM_DELETEALLITEMS = TCM_FIRST + 9;
constexpr UINT TCM_GETITEMRECT = TCM_FIRST + 10;  // wParam the tab, lParam a RECT in the control
constexpr UINT TCM_GETCURSEL = TCM_FIRST + 11;
constexpr UINT TCM_SETCURSEL = TCM_FIRST + 12;  // the previous selection, or -1
// wParam FALSE: lParam's window rectangle (any coordinates) becomes the display area inside
// it; TRUE: a display area becomes the window rectangle around it.
constexpr UINT TCM_ADJUSTRECT = TCM_FIRST + 40;
constexpr UINT TCM_GETITEMW = TCM_FIRST + 60;
constexpr UINT TCM_SETITEMW = TCM_FIRST + 61;
constexpr UINT TCM_INSERTITEMW = TCM_FIRST + 62;  // the new tab's index, or -1

constexpr UINT TCN_FIRST = 0u - 550u;
constexpr UINT TCN_SELCHANGE = TCN_FIRST - 1;
constexpr UINT TCN_SELCHANGING = TCN_FIRST - 2;
