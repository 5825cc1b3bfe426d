#pragma once
// Internal parts of the template dialogs (platform/window only): the parsed template, the
// resource table, the control classes and their widgets.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/dialog.h"

class QFont;
class QWidget;

namespace plat::detail {

struct DialogItemLayout {
  DWORD style = 0;
  DWORD exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  DWORD id = 0;
  WORD classAtom = 0;  // 0: className holds the class
  std::wstring className;
  std::wstring text;
  std::vector<std::uint8_t> creationData;
};

struct DialogLayout {
  int resourceId = 0;  // the registered template's id; 0 for one from memory
  DWORD style = 0;
  DWORD exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  std::wstring title;
  bool hasFont = false;
  WORD pointSize = 0;
  WORD weight = 0;
  bool italic = false;
  std::wstring face;
  std::vector<DialogItemLayout> items;
};

// Reads a DLGTEMPLATE or DLGTEMPLATEEX of at most `size` bytes; false for a template that
// runs past its end or names a menu or a window class of its own.
bool ParseDialogTemplate(const std::uint8_t* bytes, size_t size, DialogLayout& out);
// The registered resource's bytes; false when there is none.
bool FindDialogResource(int id, std::vector<std::uint8_t>& bytes);

// The class names of the standard controls ("BUTTON", "EDIT", "STATIC", "LISTBOX", "COMBOBOX")
// for a template atom;
// null for an atom the layer has no control for.
const wchar_t* ControlClassForAtom(WORD atom);
// The procedures of the dialog class "#32770" and of the control classes.
LRESULT DialogClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT StaticControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ButtonControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT EditControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ListBoxControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ComboBoxControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The widgets of "LISTBOX" and "COMBOBOX" (null for other classes), and the drop-down's
// rows put into its widget.
QWidget* CreateListControlWidget(HWND hwnd, const std::wstring& className, QWidget* parent);
void SyncListControlWidget(HWND hwnd);
LRESULT ListViewControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
QWidget* CreateListViewWidget(HWND hwnd, QWidget* parent);
void SyncListViewWidget(HWND hwnd);
// Called after the window's style was set (SetWindowLongPtrW): an owner-data list view shows its
// report or its plain list as the view bits now say (other windows are left alone).
void ListViewStyleChanged(HWND hwnd, DWORD oldStyle);
// "DarkMode_Explorer" on a list view: its header drawn in the dark scheme (SetWindowTheme).
void SetListDarkTheme(HWND hwnd, bool dark);
// The tree view "SysTreeView32" (tree_view.cpp) and its dark palette (SetWindowTheme).
LRESULT TreeViewControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
QWidget* CreateTreeViewWidget(HWND hwnd, QWidget* parent);
void SyncTreeViewWidget(HWND hwnd);
void SetTreeDarkTheme(HWND hwnd, bool dark);
// The dark or the default look of a toolbar's tips (the theme SetWindowTheme gives the window
// TB_GETTOOLTIPS names, which is the toolbar itself: it shows its own tips).
void SetToolbarTipsDark(HWND hwnd, bool dark);
// The tooltip window "tooltips_class32" (tooltip.cpp).
LRESULT TooltipControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The date and time picker "SysDateTimePick32" (date_picker.cpp).
LRESULT DatePickerControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
QWidget* CreateDatePickerWidget(HWND hwnd, QWidget* parent);
void SyncDatePickerWidget(HWND hwnd);
// The tab control "SysTabControl32" (tab_control.cpp), the up-down control "msctls_updown32"
// (up_down.cpp), the link control "SysLink" (link_control.cpp) and the progress bar
// "msctls_progress32" (progress_bar.cpp).
LRESULT TabControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
QWidget* CreateTabControlWidget(HWND hwnd, QWidget* parent);
void SyncTabControlWidget(HWND hwnd);
LRESULT UpDownControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
QWidget* CreateUpDownWidget(HWND hwnd, QWidget* parent);
LRESULT LinkControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
QWidget* CreateLinkWidget(HWND hwnd, QWidget* parent);
LRESULT ProgressBarControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
QWidget* CreateProgressBarWidget(HWND hwnd, QWidget* parent);
void SyncProgressBarWidget(HWND hwnd);
// The toolbar "ToolbarWindow32" (toolbar.cpp): a plain window of the layer paints and clicks it.
LRESULT ToolbarControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
constexpr const wchar_t* kDialogClassName = L"#32770";
// The widget of a window of a dialog or control class; null for other classes.
QWidget* CreateDialogClassWidget(HWND hwnd, const std::wstring& className, DWORD style, QWidget* parent);
QWidget* CreateControlWidget(HWND hwnd, const std::wstring& className, DWORD style, QWidget* parent);
QWidget* CreateDialogWidget(HWND hwnd, DWORD style, QWidget* owner);
// The window a layer widget that is not a WindowWidget stands for (0 once detached).
HWND HwndProperty(const QWidget* widget);
void SetHwndProperty(QWidget* widget, HWND hwnd);
void ClearHwndProperty(QWidget* widget);

// The test hook's map of the open dialogs and popups (dialog_map.cpp): kept up to date from
// the first dialog or popup on, while PELLAVO_TEST_DIALOG_MAP names a file.
void StartDialogMap();
// The open popup menus' lines of the map (menu.cpp).
std::wstring MenuMapLines();
constexpr const wchar_t* kDialogIdProperty = L"plat.dialogId";

// A window's whole text, as GetWindowTextW gives it.
std::wstring TextOf(HWND hwnd);

// The dialog font of a dialog window (set from its template).
HFONT DialogFontOf(HWND dialog);
// The modal dialog this thread runs that disabled the top-level window `owner` for its run;
// null when none did.
HWND ModalDialogOver(HWND owner);
void ApplyFontToWidget(QWidget* widget, HANDLE font);
// The font WM_SETFONT of `lf` gives a widget whose font was `base`, on a screen of that pixel
// ratio.
QFont WidgetFontOf(QFont base, const LOGFONTW& lf, double pixelRatio);
// Fills the widget's colours from WM_CTLCOLOR* of the parent dialog.
void ApplyControlColours(HWND control, QWidget* widget, UINT ctlColorMessage);
// The parent's answer to WM_CTLCOLOR*: true with the brush's colour in `back` when it gave a
// solid brush; `text` is the text colour it set, kNoColour when it set none.
constexpr COLORREF kNoColour = 0xFFFFFFFFu;
bool ParentColours(HWND control, UINT ctlColorMessage, COLORREF& text, COLORREF& back);
// The dark form of an edit, a combo box or a button (dark_forms.cpp), which SetWindowTheme
// turns on with a dark theme name and off with any other; a dark combo box's list takes the
// parent's WM_CTLCOLORLISTBOX colours each time it opens.
void SetControlDarkForm(HWND hwnd, bool dark);
bool HasDarkForm(const QWidget* widget);
void ApplyComboListColours(HWND combo);

}  // namespace plat::detail
