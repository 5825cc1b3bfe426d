#pragma once
// The standard scroll bars of a window (WS_HSCROLL, WS_VSCROLL): range, page, position and
// track position as the window sets them. A bar is in use while its range reaches its page;
// the window's procedure gets WM_HSCROLL / WM_VSCROLL with the SB_* request in the low word.
#include "platform/window/up_down.h"
#include "platform/window/window.h"

constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;

constexpr WORD SB_LINEUP = 0;
constexpr WORD SB_LINELEFT = 0;
constexpr WORD SB_LINEDOWN = 1;
constexpr WORD SB_LINERIGHT = 1;
constexpr WORD SB_PAGEUP = 2;
constexpr WORD SB_PAGELEFT = 2;
constexpr WORD SB_PAGEDOWN = 3;
constexpr WORD SB_PAGERIGHT = 3;
constexpr WORD SB_THUMBTRACK = 5;
constexpr WORD SB_TOP = 6;
constexpr WORD SB_LEFT = 6;
constexpr WORD SB_BOTTOM = 7;
constexpr WORD SB_RIGHT = 7;
constexpr WORD SB_ENDSCROLL = 8;

constexpr UINT SIF_RANGE = 0x0001;
constexpr UINT SIF_PAGE = 0x0002;
constexpr UINT SIF_POS = 0x0004;
constexpr UINT SIF_DISABLENOSCROLL = 0x0008;
constexpr UINT SIF_TRACKPOS = 0x0010;
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

struct SCROLLINFO {
  UINT cbSize;
  UINT fMask;
  int nMin;
  int nMax;
  UINT nPage;
  int nPos;
  int nTrackPos;
};

// UI thread of the window. Sets the fields of fMask; the page is limited to the range's length and the position to
// min .. max - page + 1, as the other system does. Returns the position.
int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw);
// The fields of fMask; FALSE for an unknown window or bar.
BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info);

namespace plat {
// Whether the bar is in use (its range reaches its page), for tests and the widget.
bool ScrollBarShown(HWND hwnd, int bar);
}  // namespace plat
