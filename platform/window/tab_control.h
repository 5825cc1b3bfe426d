#pragma once
// The tab strip of template dialogs: class "SysTabControl32" (by name in a template). The
// window keeps its tabs (texts and item data) and the selected one, so a window without a
// widget answers alike; the widget is a QTabBar. The pages themselves are the dialog's own
// controls, shown and hidden by the dialog on TCN_SELCHANGE.
//
// The parent hears WM_NOTIFY: TCN_SELCHANGING, then TCN_SELCHANGE, when the person picks
// another tab; TCM_SETCURSEL changes the tab without a notification.
#include "platform/win/types.h"
#include "platform/window/list_view.h"  // NMHDR

constexpr UINT TCM_FIRST = 0x1300;
constexpr UINT TCM_GETITEMCOUNT = TCM_FIRST + 4;
constexpr UINT TCM_DELETEITEM = TCM_FIRST + 8;
constexpr UINT TCM_DELETEALLITEMS = TCM_FIRST + 9;
constexpr UINT TCM_GETCURSEL = TCM_FIRST + 11;
constexpr UINT TCM_SETCURSEL = TCM_FIRST + 12;
constexpr UINT TCM_GETITEMW = TCM_FIRST + 60;
constexpr UINT TCM_SETITEMW = TCM_FIRST + 61;
constexpr UINT TCM_INSERTITEMW = TCM_FIRST + 62;

constexpr UINT TCIF_TEXT = 0x0001;
constexpr UINT TCIF_PARAM = 0x0008;

constexpr UINT TCN_FIRST = 0u - 550u;
constexpr UINT TCN_SELCHANGE = TCN_FIRST - 1;
constexpr UINT TCN_SELCHANGING = TCN_FIRST - 2;

struct TCITEMW {
  UINT mask;
  DWORD dwState;
  DWORD dwStateMask;
  wchar_t* pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
};
