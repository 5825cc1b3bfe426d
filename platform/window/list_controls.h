#pragma once
// The list box and the drop-down list of template dialogs: classes "LISTBOX" and "COMBOBOX"
// (template atoms 0x83 and 0x85). Both keep their rows (text and item data) and their
// selection in the window, so a window without a widget answers alike.
//
// A list box with LBS_OWNERDRAWFIXED asks its parent for the row height once (WM_MEASUREITEM)
// and has each row drawn by the parent (WM_DRAWITEM, ODT_LISTBOX); mouse moves, leaves and
// presses reach its procedure as WM_MOUSEMOVE, WM_MOUSELEAVE and WM_LBUTTONDOWN, so a
// subclass sees them, and a press selects the row under it (LBN_SELCHANGE with LBS_NOTIFY).
// A drop-down list (CBS_DROPDOWNLIST) tells its parent CBN_SELCHANGE when the person picks a
// row; CB_SETCURSEL tells nothing. A combo box is as tall as its closed field whatever height
// it is given: a height set at creation or with SetWindowPos is its open list's extent, and
// the window keeps the field's height (which follows its font) in every query and paint. Its
// list opening and closing, by the person or by CB_SHOWDROPDOWN, reach the parent as
// CBN_DROPDOWN and CBN_CLOSEUP. An editable box (CBS_DROPDOWN) keeps its text in its edit
// field (WM_GETTEXT, WM_SETTEXT, CB_LIMITTEXT), tells CBN_SETFOCUS and CBN_KILLFOCUS, and hands
// Enter and Escape pressed while its list is closed to its procedure as WM_KEYDOWN first, so a
// subclass can take them.
#include "platform/win/types.h"

constexpr WORD kDialogClassListBox = 0x0083;
constexpr WORD kDialogClassComboBox = 0x0085;

// List box styles, messages and notifications.
constexpr DWORD LBS_NOTIFY = 0x0001;
constexpr DWORD LBS_OWNERDRAWFIXED = 0x0010;
constexpr DWORD LBS_HASSTRINGS = 0x0040;
constexpr DWORD LBS_MULTIPLESEL = 0x0008;
constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;
// Several rows selected: a click selects its row alone, Ctrl+click toggles one, Shift+click
// selects the range from the last clicked row.
constexpr DWORD LBS_EXTENDEDSEL = 0x0800;
constexpr UINT LB_ADDSTRING = 0x0180;
constexpr UINT LB_INSERTSTRING = 0x0181;
constexpr UINT LB_DELETESTRING = 0x0182;
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_SETSEL = 0x0185;  // wParam on/off, lParam the row (-1 every row)
constexpr UINT LB_SETCURSEL = 0x0186;
constexpr UINT LB_GETSEL = 0x0187;
constexpr UINT LB_GETSELCOUNT = 0x0190;
constexpr UINT LB_GETSELITEMS = 0x0191;  // wParam the room, lParam an int array; rows written
constexpr UINT LB_GETHORIZONTALEXTENT = 0x0193;
constexpr UINT LB_SETHORIZONTALEXTENT = 0x0194;
constexpr UINT LB_GETCURSEL = 0x0188;
constexpr UINT LB_GETTEXT = 0x0189;
constexpr UINT LB_GETTEXTLEN = 0x018A;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr UINT LB_GETTOPINDEX = 0x018E;
constexpr UINT LB_GETITEMDATA = 0x0199;
constexpr UINT LB_SETITEMDATA = 0x019A;
constexpr UINT LB_SETTOPINDEX = 0x0197;
constexpr UINT LB_GETITEMRECT = 0x0198;
constexpr UINT LB_SETITEMHEIGHT = 0x01A0;
constexpr UINT LB_GETITEMHEIGHT = 0x01A1;
constexpr UINT LB_ITEMFROMPOINT = 0x01A9;
constexpr LRESULT LB_ERR = -1;
constexpr WORD LBN_SELCHANGE = 1;
constexpr WORD LBN_DBLCLK = 2;

// Combo box styles, messages and notifications.
constexpr DWORD CBS_DROPDOWN = 0x0002;
constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
constexpr DWORD CBS_HASSTRINGS = 0x0200;
constexpr UINT CB_GETEDITSEL = 0x0140;  // start in the low word, end in the high word
constexpr UINT CB_LIMITTEXT = 0x0141;
// lParam MAKELPARAM(start, end); a start of -1 removes the selection, an end of -1 runs to the
// text's end.
constexpr UINT CB_SETEDITSEL = 0x0142;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETLBTEXT = 0x0148;
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_INSERTSTRING = 0x014A;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_DELETESTRING = 0x0144;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr UINT CB_SHOWDROPDOWN = 0x014F;
constexpr UINT CB_GETITEMDATA = 0x0150;
constexpr UINT CB_SETITEMDATA = 0x0151;
constexpr UINT CB_GETDROPPEDSTATE = 0x0157;
constexpr LRESULT CB_ERR = -1;
constexpr WORD CBN_SELCHANGE = 1;
constexpr WORD CBN_SETFOCUS = 3;
constexpr WORD CBN_KILLFOCUS = 4;
constexpr WORD CBN_DROPDOWN = 7;
constexpr WORD CBN_CLOSEUP = 8;

constexpr UINT ODT_LISTBOX = 2;
constexpr UINT ODT_COMBOBOX = 3;

// WM_GETDLGCODE answers: a control that wants every key (Tab, Enter and Escape included)
// gets them as WM_KEYDOWN instead of the dialog's focus move, default button and cancel.
constexpr LRESULT DLGC_WANTARROWS = 0x0001;
constexpr LRESULT DLGC_WANTTAB = 0x0002;
constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
constexpr LRESULT DLGC_WANTCHARS = 0x0080;
