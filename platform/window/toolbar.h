#pragma once
// The toolbar control "ToolbarWindow32": a row of buttons the window keeps itself (command,
// image index, state, style, text, width) and lays out left to right. It draws nothing of its
// own beyond what its parent leaves to it: every paint asks the parent through WM_NOTIFY
// NM_CUSTOMDRAW (CDDS_PREPAINT, then CDDS_ITEMPREPAINT per visible button with the button's
// rectangle, command in dwItemSpec and CDIS_* state); a CDRF_SKIPDEFAULT answer leaves the
// button to the parent, otherwise the button's hot or checked face, its picture and its text
// are drawn. The picture is the button's image index in the image list (TB_SETIMAGELIST), in
// the hot list while the button is hot and in the disabled list while it is disabled (each
// falling back to the plain list), centred across the button, half the vertical padding down.
// Metrics follow the system control: a button is as high as its image cell plus the vertical
// padding plus one text row per allowed row when a button has text; a button's width is the
// one set by TB_SETBUTTONINFO (TBIF_SIZE), else the image cell plus the horizontal padding
// (with BTNS_AUTOSIZE, the text's width when wider). A separator is as wide as its image value.
// A release of the left button over the pressed button sends WM_COMMAND (BN_CLICKED, the
// command) to the parent; a check button toggles first. With TBSTYLE_TOOLTIPS the parent is
// asked for a button's tooltip by WM_NOTIFY TTN_GETDISPINFOW (idFrom the command).
#include <cstdint>
#include <string>

#include "platform/win/types.h"
#include "platform/window/gdi.h"
#include "platform/window/list_view.h"  // NMHDR, NMCUSTOMDRAW, NM_CUSTOMDRAW
#include "platform/window/messages.h"   // WM_USER

constexpr wchar_t TOOLBARCLASSNAMEW[] = L"ToolbarWindow32";

constexpr DWORD TBSTYLE_TOOLTIPS = 0x0100;
constexpr DWORD TBSTYLE_FLAT = 0x0800;
constexpr DWORD CCS_NORESIZE = 0x0004;
constexpr DWORD CCS_NOPARENTALIGN = 0x0008;
constexpr DWORD CCS_NODIVIDER = 0x0040;
constexpr DWORD TBSTYLE_EX_DOUBLEBUFFER = 0x0080;

constexpr BYTE TBSTATE_CHECKED = 0x01;
constexpr BYTE TBSTATE_PRESSED = 0x02;
constexpr BYTE TBSTATE_ENABLED = 0x04;
constexpr BYTE TBSTATE_HIDDEN = 0x08;

constexpr BYTE BTNS_BUTTON = 0x00;
constexpr BYTE BTNS_SEP = 0x01;
constexpr BYTE BTNS_CHECK = 0x02;
constexpr BYTE BTNS_AUTOSIZE = 0x10;

constexpr UINT TB_ENABLEBUTTON = WM_USER + 1;
constexpr UINT TB_CHECKBUTTON = WM_USER + 2;
constexpr UINT TB_PRESSBUTTON = WM_USER + 3;
constexpr UINT TB_HIDEBUTTON = WM_USER + 4;
constexpr UINT TB_ISBUTTONENABLED = WM_USER + 9;
constexpr UINT TB_ISBUTTONCHECKED = WM_USER + 10;
constexpr UINT TB_ISBUTTONHIDDEN = WM_USER + 12;
constexpr UINT TB_SETSTATE = WM_USER + 17;
constexpr UINT TB_GETSTATE = WM_USER + 18;
constexpr UINT TB_DELETEBUTTON = WM_USER + 22;
constexpr UINT TB_GETBUTTON = WM_USER + 23;
constexpr UINT TB_BUTTONCOUNT = WM_USER + 24;
constexpr UINT TB_COMMANDTOINDEX = WM_USER + 25;
constexpr UINT TB_GETITEMRECT = WM_USER + 29;
constexpr UINT TB_BUTTONSTRUCTSIZE = WM_USER + 30;
constexpr UINT TB_SETBITMAPSIZE = WM_USER + 32;
// The toolbar shows its own tips: TB_GETTOOLTIPS answers the toolbar itself (null without
// TBSTYLE_TOOLTIPS), and SetWindowTheme on it gives the tips their dark or default look.
constexpr UINT TB_GETTOOLTIPS = WM_USER + 35;
constexpr UINT TB_AUTOSIZE = WM_USER + 33;
constexpr UINT TB_CHANGEBITMAP = WM_USER + 43;  // wParam the command, lParam the image index
constexpr UINT TB_GETBITMAP = WM_USER + 44;
constexpr UINT TB_SETIMAGELIST = WM_USER + 48;
constexpr UINT TB_GETIMAGELIST = WM_USER + 49;
constexpr UINT TB_GETRECT = WM_USER + 51;
constexpr UINT TB_SETHOTIMAGELIST = WM_USER + 52;
constexpr UINT TB_GETHOTIMAGELIST = WM_USER + 53;
constexpr UINT TB_SETDISABLEDIMAGELIST = WM_USER + 54;
constexpr UINT TB_GETDISABLEDIMAGELIST = WM_USER + 55;
constexpr UINT TB_GETBUTTONSIZE = WM_USER + 58;
constexpr UINT TB_SETMAXTEXTROWS = WM_USER + 60;
constexpr UINT TB_GETBUTTONINFOW = WM_USER + 63;
constexpr UINT TB_SETBUTTONINFOW = WM_USER + 64;
constexpr UINT TB_ADDBUTTONSW = WM_USER + 68;
constexpr UINT TB_HITTEST = WM_USER + 69;
constexpr UINT TB_GETHOTITEM = WM_USER + 71;
constexpr UINT TB_SETHOTITEM = WM_USER + 72;
constexpr UINT TB_GETMAXSIZE = WM_USER + 83;
constexpr UINT TB_SETEXTENDEDSTYLE = WM_USER + 84;
constexpr UINT TB_GETPADDING = WM_USER + 86;
constexpr UINT TB_SETPADDING = WM_USER + 87;
constexpr UINT TB_GETIDEALSIZE = WM_USER + 99;

constexpr DWORD TBIF_IMAGE = 0x00000001;
constexpr DWORD TBIF_TEXT = 0x00000002;
constexpr DWORD TBIF_STATE = 0x00000004;
constexpr DWORD TBIF_STYLE = 0x00000008;
constexpr DWORD TBIF_LPARAM = 0x00000010;
constexpr DWORD TBIF_COMMAND = 0x00000020;
constexpr DWORD TBIF_SIZE = 0x00000040;
constexpr DWORD TBIF_BYINDEX = 0x80000000;

// 32 bytes, as TB_BUTTONSTRUCTSIZE is told.
struct TBBUTTON {
  int iBitmap;
  int idCommand;
  BYTE fsState;
  BYTE fsStyle;
  BYTE bReserved[6];
  DWORD_PTR dwData;
  std::intptr_t iString;  // a text pointer, or -1 for none
};

struct TBBUTTONINFOW {
  UINT cbSize;
  DWORD dwMask;
  int idCommand;
  int iImage;
  BYTE fsState;
  BYTE fsStyle;
  WORD cx;
  DWORD_PTR lParam;
  wchar_t* pszText;
  int cchText;
};

// What NM_CUSTOMDRAW of a toolbar carries (the common part first).
struct NMTBCUSTOMDRAW {
  NMCUSTOMDRAW nmcd;
  HBRUSH hbrMonoDither;
  HBRUSH hbrLines;
  HPEN hpenLines;
  COLORREF clrText;
  COLORREF clrMark;
  COLORREF clrTextHighlight;
  COLORREF clrBtnFace;
  COLORREF clrBtnHighlight;
  COLORREF clrHighlightHotTrack;
  RECT rcText;
  int nStringBkMode;
  int nHLStringBkMode;
  int iListGap;
};

constexpr UINT TTN_GETDISPINFOW = static_cast<UINT>(-530);
struct NMTTDISPINFOW {
  NMHDR hdr;
  wchar_t* lpszText;
  wchar_t szText[80];
  HINSTANCE hinst;
  UINT uFlags;
  LPARAM lParam;
};

constexpr UINT CDIS_SELECTED = 0x0001;
constexpr UINT CDIS_DISABLED = 0x0004;
constexpr UINT CDIS_CHECKED = 0x0008;
constexpr UINT CDIS_HOT = 0x0040;
// After the buttons the parent is asked once more at CDDS_POSTPAINT when its first answer had
// CDRF_NOTIFYPOSTPAINT. An item answer with TBCDRF_NOBACKGROUND leaves the face to the parent,
// with TBCDRF_USECDCOLORS the text takes clrText (clrTextHighlight while hot or pressed).
constexpr LRESULT CDRF_NOTIFYPOSTPAINT = 0x00000010;
constexpr LRESULT TBCDRF_NOEDGES = 0x00010000;
constexpr LRESULT TBCDRF_NOOFFSET = 0x00040000;
constexpr LRESULT TBCDRF_NOMARK = 0x00080000;
constexpr LRESULT TBCDRF_NOBACKGROUND = 0x00400000;
constexpr LRESULT TBCDRF_USECDCOLORS = 0x00800000;

namespace plat {
// The tooltip text the toolbar's parent gives for a button right now (TTN_GETDISPINFOW), the
// text a resting pointer shows; empty when the parent gives none.
std::wstring ToolbarTooltipText(HWND toolbar, int commandId);
}  // namespace plat
