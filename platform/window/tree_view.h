#pragma once
// The tree view: class "SysTreeView32". The window owns its items (text, item data, images,
// children count, state) in a tree of its own, made in blocks of slots; TVM_INSERTITEMSW, the
// layer's own, inserts a listing under one parent in one message. The widget, a QTreeView
// over a model that only reads that tree, shows what was inserted and nothing more, so a
// window without a widget answers alike and a folder of 100,000 items costs one model row
// each, made when inserted.
//
// The parent hears WM_NOTIFY: TVN_DELETEITEMW for every item that goes (its lParam in itemOld),
// TVN_ITEMEXPANDINGW before an item opens or closes (TVE_EXPAND or TVE_COLLAPSE in action;
// the parent may insert the children then), TVN_GETDISPINFOW for an image of I_IMAGECALLBACK
// when the item is shown and for the text of an item of LPSTR_TEXTCALLBACKW whenever it is
// read, shown, measured or edited (TVIF_TEXT, a buffer of 1,024 characters), and
// TVN_SELCHANGEDW after the caret moved, with TVC_BYKEYBOARD, TVC_BYMOUSE or TVC_UNKNOWN (a
// message) in action.
//
// Keys come to the procedure as WM_KEYDOWN, as Windows' control takes them: Up and Down move
// through the shown items, Home and End to the first and last, Right opens a closed item that
// has children and enters an open one, Left closes an open item and goes to the parent of a
// closed one. WM_SETREDRAW FALSE holds the widget's painting until redraw is on again, and the
// items inserted meanwhile (appended, or each after one fixed item, as a listing in reverse
// order) reach the widget's model as one insertion per parent when redraw is on again or
// anything else needs the widget. A click on an item tells the parent NM_CLICK after the caret
// moved, with GetMessagePos answering the click's screen point. A right click leaves the caret
// where it is and tells the parent NM_RCLICK; unless the parent answers non-zero, the tree then
// asks for its context menu (WM_CONTEXTMENU at the click's screen point). TVGN_DROPHILITE marks
// one item as the target (null clears it), drawn highlighted apart from the caret, and reads
// it back. TVGN_FIRSTVISIBLE, the visible
// count, hit tests and item rectangles follow the widget's scroll position; without a widget
// the first item is at the top and the window's height holds the rows.
// "DarkMode_Explorer" (SetWindowTheme) is the palette of the colours set by message; the
// double-buffering and fading extended styles have nothing to change here and are kept only.
#include "platform/win/types.h"
#include "platform/window/gdi.h"
#include "platform/window/image_list.h"
#include "platform/window/list_view.h"

struct _TREEITEM;
using HTREEITEM = _TREEITEM*;

inline HTREEITEM const TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<LONG_PTR>(-0x10000));
inline HTREEITEM const TVI_FIRST = reinterpret_cast<HTREEITEM>(static_cast<LONG_PTR>(-0x0FFFF));
inline HTREEITEM const TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<LONG_PTR>(-0x0FFFE));

constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;  // a colour not set: the palette's own

constexpr DWORD TVS_HASBUTTONS = 0x0001;
constexpr DWORD TVS_HASLINES = 0x0002;
constexpr DWORD TVS_LINESATROOT = 0x0004;
constexpr DWORD TVS_EDITLABELS = 0x0008;  // TVM_EDITLABELW opens an edit only with it
constexpr DWORD TVS_SHOWSELALWAYS = 0x0020;
constexpr DWORD TVS_TRACKSELECT = 0x0200;
constexpr DWORD TVS_INFOTIP = 0x0800;
constexpr DWORD TVS_EX_DOUBLEBUFFER = 0x0004;
constexpr DWORD TVS_EX_FADEINOUTEXPANDOS = 0x0040;

constexpr UINT TV_FIRST = 0x1100;
constexpr UINT TVM_DELETEITEM = TV_FIRST + 1;
constexpr UINT TVM_GETITEMRECT = TV_FIRST + 4;
constexpr UINT TVM_EXPAND = TV_FIRST + 2;
constexpr UINT TVM_GETCOUNT = TV_FIRST + 5;
constexpr UINT TVM_SETIMAGELIST = TV_FIRST + 9;
constexpr WPARAM TVSIL_NORMAL = 0;
constexpr UINT TVM_GETNEXTITEM = TV_FIRST + 10;
constexpr UINT TVM_SELECTITEM = TV_FIRST + 11;
constexpr UINT TVM_GETEDITCONTROL = TV_FIRST + 15;
constexpr UINT TVM_GETVISIBLECOUNT = TV_FIRST + 16;
constexpr UINT TVM_HITTEST = TV_FIRST + 17;
constexpr UINT TVM_ENSUREVISIBLE = TV_FIRST + 20;
// wParam TRUE cancels the edit, FALSE ends it with the typed text (TVN_ENDLABELEDITW either way).
constexpr UINT TVM_ENDEDITLABELNOW = TV_FIRST + 22;
constexpr UINT TVM_SETITEMHEIGHT = TV_FIRST + 27;
constexpr UINT TVM_GETITEMHEIGHT = TV_FIRST + 28;
constexpr UINT TVM_SETBKCOLOR = TV_FIRST + 29;
constexpr UINT TVM_SETTEXTCOLOR = TV_FIRST + 30;
constexpr UINT TVM_GETBKCOLOR = TV_FIRST + 31;
constexpr UINT TVM_GETTEXTCOLOR = TV_FIRST + 32;
constexpr UINT TVM_SETLINECOLOR = TV_FIRST + 40;
constexpr UINT TVM_GETLINECOLOR = TV_FIRST + 41;
constexpr UINT TVM_SETEXTENDEDSTYLE = TV_FIRST + 44;
constexpr UINT TVM_GETEXTENDEDSTYLE = TV_FIRST + 45;
constexpr UINT TVM_INSERTITEMW = TV_FIRST + 50;
constexpr UINT TVM_GETITEMW = TV_FIRST + 62;
constexpr UINT TVM_SETITEMW = TV_FIRST + 63;
// The layer's own: lParam a TVINSERTITEMSW, many items under one parent in one call, inserted
// as that many TVM_INSERTITEMW one after another would insert them; returns how many went in
// (all, or none when the parent is gone).
constexpr UINT TVM_INSERTITEMSW = TV_FIRST + 0x80;
// lParam the item: asks the parent (TVN_BEGINLABELEDITW, nonzero refuses) and returns the edit
// box laid over the label, or null; Enter or leaving the box ends it with the text, Escape
// with none (TVN_ENDLABELEDITW, pszText null). The label itself is the parent's to change.
constexpr UINT TVM_EDITLABELW = TV_FIRST + 65;

constexpr WPARAM TVGN_ROOT = 0x0000;
constexpr WPARAM TVGN_NEXT = 0x0001;
constexpr WPARAM TVGN_PREVIOUS = 0x0002;
constexpr WPARAM TVGN_PARENT = 0x0003;
constexpr WPARAM TVGN_CHILD = 0x0004;
constexpr WPARAM TVGN_FIRSTVISIBLE = 0x0005;
constexpr WPARAM TVGN_NEXTVISIBLE = 0x0006;
constexpr WPARAM TVGN_PREVIOUSVISIBLE = 0x0007;
constexpr WPARAM TVGN_DROPHILITE = 0x0008;
constexpr WPARAM TVGN_CARET = 0x0009;
constexpr WPARAM TVGN_LASTVISIBLE = 0x000A;

constexpr UINT TVE_COLLAPSE = 0x0001;
constexpr UINT TVE_EXPAND = 0x0002;
constexpr UINT TVE_TOGGLE = 0x0003;
constexpr UINT TVE_COLLAPSERESET = 0x8000;  // with TVE_COLLAPSE: the children go, EXPANDEDONCE too

constexpr UINT TVIF_TEXT = 0x0001;
constexpr UINT TVIF_IMAGE = 0x0002;
constexpr UINT TVIF_PARAM = 0x0004;
constexpr UINT TVIF_STATE = 0x0008;
constexpr UINT TVIF_HANDLE = 0x0010;
constexpr UINT TVIF_SELECTEDIMAGE = 0x0020;
constexpr UINT TVIF_CHILDREN = 0x0040;
constexpr UINT TVIS_SELECTED = 0x0002;
constexpr UINT TVIS_DROPHILITED = 0x0008;
constexpr UINT TVIS_EXPANDED = 0x0020;
constexpr UINT TVIS_EXPANDEDONCE = 0x0040;
constexpr int I_IMAGECALLBACK = -1;
constexpr int I_CHILDRENCALLBACK = -1;

constexpr UINT TVC_UNKNOWN = 0x0000;
constexpr UINT TVC_BYMOUSE = 0x0001;
constexpr UINT TVC_BYKEYBOARD = 0x0002;

constexpr UINT TVN_FIRST = 0u - 400u;
constexpr UINT TVN_SELCHANGEDW = TVN_FIRST - 51;
constexpr UINT TVN_GETDISPINFOW = TVN_FIRST - 52;
constexpr UINT TVN_ITEMEXPANDINGW = TVN_FIRST - 54;
constexpr UINT TVN_DELETEITEMW = TVN_FIRST - 58;
constexpr UINT TVN_BEGINLABELEDITW = TVN_FIRST - 59;
constexpr UINT TVN_ENDLABELEDITW = TVN_FIRST - 60;

struct TVITEMW {
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  UINT stateMask;
  wchar_t* pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int cChildren;
  LPARAM lParam;
};

constexpr UINT TVHT_NOWHERE = 0x0001;
constexpr UINT TVHT_ONITEMICON = 0x0002;
constexpr UINT TVHT_ONITEMLABEL = 0x0004;
constexpr UINT TVHT_ONITEMINDENT = 0x0008;
constexpr UINT TVHT_ONITEMBUTTON = 0x0010;
constexpr UINT TVHT_ONITEMRIGHT = 0x0020;
constexpr UINT TVHT_ONITEMSTATEICON = 0x0040;
constexpr UINT TVHT_ONITEM = TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON;
constexpr UINT TVHT_ABOVE = 0x0100;
constexpr UINT TVHT_BELOW = 0x0200;
constexpr UINT TVHT_TORIGHT = 0x0400;
constexpr UINT TVHT_TOLEFT = 0x0800;

struct TVHITTESTINFO {
  POINT pt;  // client coordinates
  UINT flags;
  HTREEITEM hItem;
};

struct TVINSERTSTRUCTW {
  HTREEITEM hParent;
  HTREEITEM hInsertAfter;
  TVITEMW item;
};

// TVM_INSERTITEMSW's items, in their order: the first goes after hInsertAfter (TVI_FIRST,
// TVI_LAST or an item), each next one after the one before it (with TVI_LAST, each last);
// `inserted`, when given, takes the `count` new handles.
struct TVINSERTITEMSW {
  HTREEITEM hParent;
  HTREEITEM hInsertAfter;
  const TVITEMW* items;
  UINT count;
  HTREEITEM* inserted;
};

struct NMTREEVIEWW {
  NMHDR hdr;
  UINT action;
  TVITEMW itemOld;
  TVITEMW itemNew;
  POINT ptDrag;
};

struct NMTVDISPINFOW {
  NMHDR hdr;
  TVITEMW item;
};

// The control's theme: "DarkMode_Explorer" gives the dark palette, anything else the light one
// (a report list view: its header in the dark scheme).
HRESULT SetWindowTheme(HWND hwnd, const wchar_t* subAppName, const wchar_t* subIdList);
