#pragma once
// Template dialogs: DialogBoxParamW and its companions over a QDialog.
//
// A dialog is built from a template in the platform's classic layout (DLGTEMPLATE or
// DLGTEMPLATEEX, items on 4-byte boundaries, classes by atom 0x80 button, 0x81 edit,
// 0x82 static or by name). Positions and sizes are dialog units: a horizontal unit is a
// quarter of the dialog font's average character width, a vertical unit an eighth of its
// height, the font being the template's (DS_SETFONT) at the owner's DPI. The dialog is a
// window of the class "#32770"; each item is a child window of the class it names, so the
// dialog procedure speaks to its controls with the usual messages.
//
// Templates come from memory (DialogBoxIndirectParamW) or from the program's dialog
// resources, which a program registers by id (plat::RegisterDialogResource).
//
// The modal loop is a nested Qt loop: posted messages, sends, timers and the paints of other
// windows go on while the dialog is open; the owner is disabled meanwhile.
//
// Test hook: with PELLAVO_TEST_HOOKS=1 and PELLAVO_TEST_DIALOG_ANSWER set, a modal dialog
// is not shown. After WM_INITDIALOG it is answered as a person would: "cancel" sends the
// IDCANCEL command; "ok" or "ok:<text>" first puts <text> into the first edit control of the
// template (when there is one and a text is given), then sends the IDOK command. A dialog
// that its procedure does not end then ends with IDCANCEL. "okwait" or "okwait:<text>" answers
// as "ok" does, then the dialog (still not shown) runs its timers and messages until its
// procedure ends it, or ends with IDCANCEL after 60 s. Each answered dialog is written
// to stderr and kept for plat::LastTestDialog.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/sys/message_box.h"  // IDOK, IDCANCEL
#include "platform/window/list_controls.h"
#include "platform/window/list_view.h"
#include "platform/window/menu.h"         // DRAWITEMSTRUCT
#include "platform/window/window.h"

using INT_PTR = std::intptr_t;
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

#pragma pack(push, 2)
struct DLGTEMPLATE {
  DWORD style;
  DWORD dwExtendedStyle;
  WORD cdit;
  short x;
  short y;
  short cx;
  short cy;
};
struct DLGITEMTEMPLATE {
  DWORD style;
  DWORD dwExtendedStyle;
  short x;
  short y;
  short cx;
  short cy;
  WORD id;
};
#pragma pack(pop)
using LPCDLGTEMPLATEW = const DLGTEMPLATE*;

inline WPARAM MAKEWPARAM(int lo, int hi) {
  return static_cast<WPARAM>(static_cast<DWORD>(static_cast<WORD>(lo)) | (static_cast<DWORD>(static_cast<WORD>(hi)) << 16));
}

// Dialog styles.
constexpr DWORD DS_ABSALIGN = 0x01;
constexpr DWORD DS_SYSMODAL = 0x02;
constexpr DWORD DS_SETFONT = 0x40;
constexpr DWORD DS_MODALFRAME = 0x80;
constexpr DWORD DS_NOIDLEMSG = 0x100;
constexpr DWORD DS_SETFOREGROUND = 0x200;
constexpr DWORD DS_3DLOOK = 0x0004;
constexpr DWORD DS_FIXEDSYS = 0x0008;
constexpr DWORD DS_CONTROL = 0x0400;
constexpr DWORD DS_CENTER = 0x0800;
constexpr DWORD DS_CENTERMOUSE = 0x1000;
constexpr DWORD DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;

// Static styles.
constexpr DWORD SS_LEFT = 0x00;
constexpr DWORD SS_CENTER = 0x01;
constexpr DWORD SS_RIGHT = 0x02;
constexpr DWORD SS_SIMPLE = 0x0B;
constexpr DWORD SS_LEFTNOWORDWRAP = 0x0C;
constexpr DWORD SS_OWNERDRAW = 0x0D;
constexpr DWORD SS_ETCHEDHORZ = 0x10;
constexpr DWORD SS_ETCHEDVERT = 0x11;
constexpr DWORD SS_ETCHEDFRAME = 0x12;
constexpr DWORD SS_TYPEMASK = 0x1F;
constexpr DWORD SS_NOPREFIX = 0x80;
constexpr DWORD SS_NOTIFY = 0x100;
constexpr DWORD SS_CENTERIMAGE = 0x200;
constexpr DWORD SS_ENDELLIPSIS = 0x4000;
constexpr DWORD SS_PATHELLIPSIS = 0x8000;  // a text too long is cut in the middle with "…"

// Button styles.
constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD BS_CHECKBOX = 0x2;
constexpr DWORD BS_AUTOCHECKBOX = 0x3;
constexpr DWORD BS_RADIOBUTTON = 0x4;
constexpr DWORD BS_3STATE = 0x5;
constexpr DWORD BS_AUTO3STATE = 0x6;
constexpr DWORD BS_GROUPBOX = 0x7;
constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
constexpr DWORD BS_OWNERDRAW = 0xB;
constexpr DWORD BS_TYPEMASK = 0xF;

// Edit styles.
constexpr DWORD ES_LEFT = 0x0;
constexpr DWORD ES_CENTER = 0x1;
constexpr DWORD ES_RIGHT = 0x2;
constexpr DWORD ES_MULTILINE = 0x4;
constexpr DWORD ES_PASSWORD = 0x20;
constexpr DWORD ES_AUTOVSCROLL = 0x40;
constexpr DWORD ES_AUTOHSCROLL = 0x80;
constexpr DWORD ES_READONLY = 0x800;
constexpr DWORD ES_WANTRETURN = 0x1000;
constexpr DWORD ES_NUMBER = 0x2000;

// Control atoms of the templates.
constexpr WORD kDialogClassButton = 0x0080;
constexpr WORD kDialogClassEdit = 0x0081;
constexpr WORD kDialogClassStatic = 0x0082;

// Dialog, button, edit and colour messages and notifications.
constexpr UINT WM_CTLCOLORMSGBOX = 0x0132;
constexpr UINT WM_CTLCOLOREDIT = 0x0133;
constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
constexpr UINT WM_CTLCOLORBTN = 0x0135;
constexpr UINT WM_CTLCOLORDLG = 0x0136;
constexpr UINT WM_CTLCOLORSCROLLBAR = 0x0137;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
constexpr UINT WM_NEXTDLGCTL = 0x0028;
constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr WORD DC_HASDEFID = 0x534B;
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_GETSTATE = 0x00F2;
constexpr UINT BM_SETSTATE = 0x00F3;
constexpr UINT BM_SETSTYLE = 0x00F4;
constexpr UINT BM_CLICK = 0x00F5;
constexpr UINT BST_UNCHECKED = 0;
constexpr UINT BST_CHECKED = 1;
constexpr UINT BST_INDETERMINATE = 2;
constexpr WORD BN_CLICKED = 0;
constexpr UINT EM_GETSEL = 0x00B0;
constexpr UINT EM_SETSEL = 0x00B1;
constexpr UINT EM_GETRECT = 0x00B2;  // lParam: RECT* of the formatting rectangle
constexpr UINT EM_GETLINECOUNT = 0x00BA;  // lines as wrapped at the control's width
constexpr UINT EM_REPLACESEL = 0x00C2;  // wParam TRUE: the replacement can be undone
constexpr UINT EM_LIMITTEXT = 0x00C5;
constexpr UINT EM_SETLIMITTEXT = EM_LIMITTEXT;
constexpr UINT EM_SETREADONLY = 0x00CF;
constexpr UINT EM_SETMARGINS = 0x00D3;  // wParam EC_ flags, lParam MAKELONG(left, right)
constexpr UINT EM_GETMARGINS = 0x00D4;
constexpr UINT EM_GETLIMITTEXT = 0x00D5;
// The client position of a character (wParam its index): MAKELONG(x, y), -1 past the end.
constexpr UINT EM_POSFROMCHAR = 0x00D6;
constexpr WPARAM EC_LEFTMARGIN = 0x0001;
constexpr WPARAM EC_RIGHTMARGIN = 0x0002;
// The grey text a one-line edit shows while empty (lParam the text); EM_GETCUEBANNER copies it
// into wParam's buffer of lParam characters.
constexpr UINT EM_SETCUEBANNER = 0x1501;
constexpr UINT EM_GETCUEBANNER = 0x1502;
constexpr WORD EN_SETFOCUS = 0x0100;
constexpr WORD EN_KILLFOCUS = 0x0200;
constexpr WORD EN_CHANGE = 0x0300;
constexpr WORD EN_UPDATE = 0x0400;  // the text changed and is about to be drawn
constexpr WORD STN_CLICKED = 0;

// Owner-drawn controls (WM_DRAWITEM's DRAWITEMSTRUCT, declared with the menus).
constexpr UINT ODT_BUTTON = 4;
constexpr UINT ODT_STATIC = 5;

// Window-data indices of a dialog (GetWindowLongPtrW / SetWindowLongPtrW).
constexpr int DWLP_MSGRESULT = 0;
constexpr int DWLP_DLGPROC = static_cast<int>(sizeof(LONG_PTR));
constexpr int DWLP_USER = static_cast<int>(2 * sizeof(LONG_PTR));

// The error of a dialog resource that is not registered.
constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;
constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;

// Modal dialogs: the value given to EndDialog, or -1 when the dialog could not be made
// (GetLastError tells why: a missing resource, a damaged template, an unknown control
// class, no UI on this thread).
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc, LPARAM initParam);
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW tmpl, HWND owner, DLGPROC proc,
                                LPARAM initParam);
// Modeless dialogs: shown when the template has WS_VISIBLE; DestroyWindow closes them. A
// template with WS_CHILD makes a page inside `owner` (its position in the owner's client area).
HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc, LPARAM initParam);
HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW tmpl, HWND owner, DLGPROC proc,
                                LPARAM initParam);
// Ends a modal dialog: its loop returns `result` after the current message.
BOOL EndDialog(HWND dialog, INT_PTR result);
LRESULT DefDlgProcW(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int maxCount);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);
// Dialog units of `dialog` to pixels.
BOOL MapDialogRect(HWND dialog, RECT* rect);
// The base units of the default dialog font: width in the low word, height in the high.
LONG GetDialogBaseUnits();

namespace plat {

// Registers the dialog template `id` of the program (a copy of the bytes is kept).
void RegisterDialogResource(int id, const void* bytes, size_t size);
bool HasDialogResource(int id);

// Writes a classic template (DLGTEMPLATE with DS_SETFONT when a face is given, items with
// class atoms), for resources and dialogs made in memory.
class DialogTemplateWriter {
 public:
  DialogTemplateWriter(DWORD style, short x, short y, short cx, short cy, const std::wstring& title,
                       WORD pointSize = 0, const std::wstring& face = std::wstring());
  void Add(DWORD style, short x, short y, short cx, short cy, WORD id, WORD classAtom, const std::wstring& text);
  // An item whose class is given by name ("SysListView32").
  void AddNamed(DWORD style, short x, short y, short cx, short cy, WORD id, const std::wstring& className,
                const std::wstring& text);
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  const DLGTEMPLATE* Template() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }

 private:
  void AddItem(DWORD style, short x, short y, short cx, short cy, WORD id, WORD classAtom, const std::wstring& className,
               const std::wstring& text);
  std::vector<std::uint8_t> bytes_;
};

// Called inside a modal dialog's loop once the dialog shows (tests answer dialogs from here).
void SetDialogShownHook(std::function<void(HWND dialog)> hook);

// What the test hook found in the dialog it answered.
struct TestDialogItem {
  int id = 0;
  std::wstring className;
  std::wstring text;
  bool visible = false;
  UINT check = 0;  // buttons: BM_GETCHECK
};
struct TestDialog {
  std::wstring caption;
  std::vector<TestDialogItem> items;
  std::string answer;
  INT_PTR result = 0;
};
TestDialog LastTestDialog();

// The dialog as it is drawn now (controls included), as a PNG file; false without a UI.
bool SaveDialogPng(HWND dialog, const std::string& path);

}  // namespace plat
