#pragma once
// The report list view of template dialogs: class "SysListView32" (by name in a template).
// The window keeps its columns, rows (texts of every column, item data, selection and focus
// states), so a window without a widget answers alike; the widget is a flat QTreeWidget.
//
// The parent hears WM_NOTIFY: LVN_ITEMCHANGED when a row's state changes (by message or by the
// person), LVN_KEYDOWN for every key pressed in the view (a WM_KEYDOWN sent to it, or the
// person's key), NM_CLICK for a click on a row (with the row and the column), NM_DBLCLK for a double
// click on a row, and NM_CUSTOMDRAW when a row is shown: at CDDS_PREPAINT, then, when the
// parent answers CDRF_NOTIFYITEMDRAW, at CDDS_ITEMPREPAINT for each row, whose clrText becomes
// the row's text colour; when that answer is CDRF_NOTIFYSUBITEMDRAW, at CDDS_ITEMPREPAINT |
// CDDS_SUBITEM for each column (iSubItem), whose clrText becomes that cell's colour.
//
// With LVS_EX_CHECKBOXES each row shows a check box: its state image (bits 12-15 of the state,
// 1 unticked, 2 ticked) follows a click or the Space key and reaches the parent as
// LVN_ITEMCHANGED. LVM_GETITEMRECT gives a shown row's whole rectangle in the client area.
// A row's image (LVIF_IMAGE) is an index of the shell's icon list
// (SHGetFileInfoW with SHGFI_SYSICONINDEX), shown as that theme icon (the type's generic one
// where the theme has none of its own). With the group view on, rows show under the header of their group (groups
// in the order they were inserted; a row of no known group goes last).
//
// With LVS_OWNERDATA the window keeps no rows, only their count (LVM_SETITEMCOUNT) and their
// selection and focus states: the widget, a table view, asks the parent for each cell it
// shows through LVN_GETDISPINFOW (LVIF_TEXT, and LVIF_IMAGE for column 0), so a list of any
// length costs what its visible rows cost. LVM_GETITEMTEXTW and LVM_GETITEMW ask the parent
// the same way; LVM_REDRAWITEMS makes the widget ask again. A change of the person's that
// touches many rows at once reaches the parent as LVN_ODSTATECHANGED per run of rows, a
// change of every row by message (index -1) as one LVN_ITEMCHANGED with iItem -1.
// LVS_EX_GRIDLINES draws lines between the cells.
#include "platform/win/types.h"
#include "platform/window/gdi.h"

// Notification header of WM_NOTIFY.
struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};

constexpr DWORD LVS_REPORT = 0x0001;
constexpr DWORD LVS_SINGLESEL = 0x0004;
constexpr DWORD LVS_SHOWSELALWAYS = 0x0008;
constexpr DWORD LVS_OWNERDATA = 0x1000;
constexpr DWORD LVS_NOCOLUMNHEADER = 0x4000;  // the widget shows no header
constexpr DWORD LVS_NOSORTHEADER = 0x8000;    // the header's columns are not clickable
constexpr DWORD LVS_LIST = 0x0003;
constexpr DWORD LVS_TYPEMASK = 0x0003;
constexpr DWORD LVS_SHAREIMAGELISTS = 0x0040;
constexpr DWORD LVS_EDITLABELS = 0x0200;
constexpr DWORD LVS_EX_HEADERDRAGDROP = 0x00000010;
constexpr DWORD LVS_EX_GRIDLINES = 0x00000001;
constexpr DWORD LVS_EX_CHECKBOXES = 0x00000004;
constexpr DWORD LVS_EX_FULLROWSELECT = 0x00000020;
constexpr DWORD LVS_EX_DOUBLEBUFFER = 0x00010000;

constexpr UINT LVM_FIRST = 0x1000;
constexpr UINT LVM_SETBKCOLOR = LVM_FIRST + 1;
constexpr UINT LVM_SETIMAGELIST = LVM_FIRST + 3;
constexpr UINT LVM_SETTEXTCOLOR = LVM_FIRST + 36;
constexpr UINT LVM_SETTEXTBKCOLOR = LVM_FIRST + 38;
constexpr UINT LVM_GETSELECTEDCOUNT = LVM_FIRST + 50;
constexpr int LVSIL_SMALL = 1;
constexpr UINT LVM_GETITEMCOUNT = LVM_FIRST + 4;
constexpr UINT LVM_DELETEITEM = LVM_FIRST + 8;
constexpr UINT LVM_DELETEALLITEMS = LVM_FIRST + 9;
constexpr UINT LVM_GETNEXTITEM = LVM_FIRST + 12;
constexpr UINT LVM_ENSUREVISIBLE = LVM_FIRST + 19;
constexpr UINT LVM_REDRAWITEMS = LVM_FIRST + 21;
constexpr UINT LVM_DELETECOLUMN = LVM_FIRST + 28;
constexpr UINT LVM_SETCOLUMNWIDTH = LVM_FIRST + 30;
constexpr UINT LVM_GETCOLUMNWIDTH = LVM_FIRST + 29;
constexpr UINT LVM_SETITEMSTATE = LVM_FIRST + 43;
constexpr UINT LVM_SETITEMCOUNT = LVM_FIRST + 47;
// LVM_SETITEMCOUNT's flags (lParam) for an owner-data list: the view keeps its scroll position.
constexpr LPARAM LVSICF_NOINVALIDATEALL = 0x00000001;
constexpr LPARAM LVSICF_NOSCROLL = 0x00000002;
constexpr UINT LVM_GETHEADER = LVM_FIRST + 31;
constexpr UINT LVM_GETEDITCONTROL = LVM_FIRST + 24;
constexpr UINT LVM_GETTOOLTIPS = LVM_FIRST + 78;
constexpr UINT LVM_EDITLABELW = LVM_FIRST + 118;
constexpr UINT LVM_CANCELEDITLABEL = LVM_FIRST + 179;
constexpr UINT LVM_GETITEMSTATE = LVM_FIRST + 44;
constexpr UINT LVM_SETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 54;
constexpr UINT LVM_GETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 55;
constexpr UINT LVM_GETITEMW = LVM_FIRST + 75;
constexpr UINT LVM_SETITEMW = LVM_FIRST + 76;
constexpr UINT LVM_INSERTITEMW = LVM_FIRST + 77;
constexpr UINT LVM_GETCOLUMNW = LVM_FIRST + 95;
constexpr UINT LVM_SETCOLUMNW = LVM_FIRST + 96;
constexpr UINT LVM_INSERTCOLUMNW = LVM_FIRST + 97;
constexpr UINT LVM_GETITEMTEXTW = LVM_FIRST + 115;
constexpr UINT LVM_SETITEMTEXTW = LVM_FIRST + 116;
constexpr UINT LVM_INSERTGROUP = LVM_FIRST + 145;
constexpr UINT LVM_SETGROUPINFO = LVM_FIRST + 147;
constexpr UINT LVM_GETGROUPINFO = LVM_FIRST + 149;
constexpr UINT LVM_ENABLEGROUPVIEW = LVM_FIRST + 157;
constexpr UINT LVM_HASGROUP = LVM_FIRST + 161;
// The item under a point of the list's client area, and an item's rectangle there.
constexpr UINT LVM_GETITEMRECT = LVM_FIRST + 14;
constexpr UINT LVM_HITTEST = LVM_FIRST + 18;
constexpr UINT LVM_SUBITEMHITTEST = LVM_FIRST + 57;
constexpr int LVIR_BOUNDS = 0;
constexpr int LVIR_ICON = 1;
constexpr int LVIR_LABEL = 2;
constexpr UINT LVHT_NOWHERE = 0x0001;
constexpr UINT LVHT_ONITEMICON = 0x0002;
constexpr UINT LVHT_ONITEMLABEL = 0x0004;
constexpr UINT LVHT_ONITEM = 0x000E;

constexpr UINT LVIF_TEXT = 0x0001;
constexpr UINT LVIF_PARAM = 0x0004;
constexpr UINT LVIF_STATE = 0x0008;
constexpr UINT LVIF_IMAGE = 0x0002;
constexpr UINT LVIF_GROUPID = 0x0100;
constexpr UINT LVIS_STATEIMAGEMASK = 0xF000;
constexpr UINT INDEXTOSTATEIMAGEMASK(UINT i) { return i << 12; }
constexpr UINT LVIS_FOCUSED = 0x0001;
constexpr UINT LVIS_SELECTED = 0x0002;
constexpr UINT LVNI_ALL = 0x0000;
constexpr UINT LVNI_FOCUSED = 0x0001;
constexpr UINT LVNI_SELECTED = 0x0002;
constexpr UINT LVCF_FMT = 0x0001;
constexpr UINT LVCF_WIDTH = 0x0002;
constexpr UINT LVCF_TEXT = 0x0004;
constexpr UINT LVCF_SUBITEM = 0x0008;
constexpr int LVCFMT_LEFT = 0x0000;
constexpr int LVCFMT_RIGHT = 0x0001;

struct LVITEMW {
  UINT mask;
  int iItem;
  int iSubItem;
  UINT state;
  UINT stateMask;
  wchar_t* pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
  int iIndent;
  int iGroupId;
};

struct LVHITTESTINFO {
  POINT pt;
  UINT flags;
  int iItem;
  int iSubItem;
  int iGroup;
};

constexpr UINT LVGF_HEADER = 0x00000001;
constexpr UINT LVGF_GROUPID = 0x00000010;
constexpr UINT LVGF_STATE = 0x00000004;
constexpr UINT LVGS_COLLAPSIBLE = 0x00000008;

struct LVGROUP {
  UINT cbSize;
  UINT mask;
  wchar_t* pszHeader;
  int cchHeader;
  int iGroupId;
  UINT stateMask;
  UINT state;
};

struct LVCOLUMNW {
  UINT mask;
  int fmt;
  int cx;
  wchar_t* pszText;
  int cchTextMax;
  int iSubItem;
};

struct NMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
};

struct NMITEMACTIVATE {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
  UINT uKeyFlags;
};

// LVN_KEYDOWN: a key pressed while the view has the focus, before the view moves its focus.
struct NMLVKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
};

struct NMCUSTOMDRAW {
  NMHDR hdr;
  DWORD dwDrawStage;
  HDC hdc;
  RECT rc;
  DWORD_PTR dwItemSpec;
  UINT uItemState;
  LPARAM lItemlParam;
};

struct NMLVCUSTOMDRAW {
  NMCUSTOMDRAW nmcd;
  COLORREF clrText;
  COLORREF clrTextBk;
  int iSubItem;
};

constexpr UINT NM_FIRST = 0;
constexpr UINT NM_CLICK = NM_FIRST - 2;
constexpr UINT NM_DBLCLK = NM_FIRST - 3;
constexpr UINT NM_RCLICK = NM_FIRST - 5;
constexpr UINT NM_CUSTOMDRAW = NM_FIRST - 12;
constexpr UINT LVN_FIRST = 0u - 100u;
constexpr UINT LVN_ITEMCHANGED = LVN_FIRST - 1;
constexpr UINT LVN_KEYDOWN = LVN_FIRST - 55;
constexpr UINT LVN_ODSTATECHANGED = LVN_FIRST - 15;
constexpr UINT LVN_GETDISPINFOW = LVN_FIRST - 77;
constexpr UINT LVN_COLUMNCLICK = LVN_FIRST - 8;
constexpr UINT LVN_BEGINDRAG = LVN_FIRST - 9;
constexpr UINT LVN_BEGINLABELEDITW = LVN_FIRST - 75;
constexpr UINT LVN_ENDLABELEDITW = LVN_FIRST - 76;
constexpr UINT LVN_ODFINDITEMW = LVN_FIRST - 79;

// LVN_ODFINDITEMW: the type-ahead text the person typed (LVFI_STRING | LVFI_PARTIAL) from
// iStart; the parent answers the item that starts with it, or -1.
constexpr UINT LVFI_STRING = 0x0002;
constexpr UINT LVFI_PARTIAL = 0x0008;
constexpr UINT LVFI_WRAP = 0x0020;
struct LVFINDINFOW {
  UINT flags;
  const wchar_t* psz;
  LPARAM lParam;
  POINT pt;
  UINT vkDirection;
};
struct NMLVFINDITEMW {
  NMHDR hdr;
  int iStart;
  LVFINDINFOW lvfi;
};

// LVN_GETDISPINFOW: the parent fills `item` for item.iItem / item.iSubItem as item.mask asks
// (the text into pszText, at most cchTextMax characters with the terminator).
struct NMLVDISPINFOW {
  NMHDR hdr;
  LVITEMW item;
};

// LVN_ODSTATECHANGED: rows iFrom..iTo (inclusive) changed from uOldState to uNewState.
struct NMLVODSTATECHANGE {
  NMHDR hdr;
  int iFrom;
  int iTo;
  UINT uNewState;
  UINT uOldState;
};

constexpr DWORD CDDS_PREPAINT = 0x00000001;
constexpr DWORD CDDS_ITEM = 0x00010000;
constexpr DWORD CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT;
constexpr DWORD CDDS_SUBITEM = 0x00020000;
constexpr DWORD CDDS_POSTPAINT = 0x00000002;
constexpr LRESULT CDRF_DODEFAULT = 0x00000000;
constexpr LRESULT CDRF_SKIPDEFAULT = 0x00000004;
constexpr LRESULT CDRF_NEWFONT = 0x00000002;
constexpr LRESULT CDRF_NOTIFYITEMDRAW = 0x00000020;
constexpr LRESULT CDRF_NOTIFYSUBITEMDRAW = 0x00000020;

// The header of a report list (LVM_GETHEADER): a window of its own, whose items are the
// columns; with the list's subclass it asks NM_CUSTOMDRAW of each item it paints.
constexpr UINT HDM_FIRST = 0x1200;
constexpr UINT HDM_GETITEMCOUNT = HDM_FIRST + 0;
constexpr UINT HDM_GETITEMW = HDM_FIRST + 11;
constexpr UINT HDI_WIDTH = 0x0001;
constexpr UINT HDI_TEXT = 0x0002;
constexpr UINT HDI_FORMAT = 0x0004;
constexpr int HDF_LEFT = 0x0000;
constexpr int HDF_RIGHT = 0x0001;
struct HDITEMW {
  UINT mask;
  int cxy;
  wchar_t* pszText;
  int cchTextMax;
  int fmt;
};
