#pragma once
// The owner-data form of the report list view (LVS_OWNERDATA): the count and the row states
// live here, the texts with the parent. Used by list_view.cpp only.
#include <string>
#include <vector>

#include "platform/window/list_view.h"

class QPainter;
class QRect;
class QWidget;

namespace plat::detail {

struct ListColumnInfo {
  std::wstring text;
  int width = 0;
  int format = LVCFMT_LEFT;
};

// Kept by list_view.cpp for both forms: the columns and the extended style.
std::vector<ListColumnInfo> ListViewColumnsOf(HWND hwnd);
DWORD ListViewExStyleOf(HWND hwnd);
// Sends a notification of the list to its parent, with the list as sender.
LRESULT ListViewNotifyParent(HWND hwnd, NMHDR& hdr);

bool IsOwnerDataList(HWND hwnd);
// Handles the messages whose meaning differs for an owner-data list; false leaves the
// message to the common procedure (columns, styles, clicks).
bool OwnerDataListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
QWidget* CreateOwnerDataListWidget(HWND hwnd, QWidget* parent);
// The small image list the list was given (LVM_SETIMAGELIST, LVSIL_SMALL); null without one.
HANDLE ListViewSmallImagesOf(HWND hwnd);
// The person's keys reach the list's procedure as WM_KEYDOWN (list_view.cpp).
void InstallListKeys(HWND hwnd, QWidget* view);

// The header window (LVM_GETHEADER) and the tooltips (LVM_GETTOOLTIPS) of a list, made on first
// use and destroyed with the list (list_view_header.cpp).
HWND ListHeaderOf(HWND list);
HWND ListTooltipsOf(HWND list);
void DestroyListHeader(HWND list);
// Asks the list (its subclass) for the custom draw of a header section the table paints; true
// when it drew the section itself (CDRF_SKIPDEFAULT). Only once the header window was asked for.
bool CustomDrawHeaderSection(HWND list, QPainter* painter, const QRect& rect, int section, double ratio);

// Label editing of an owner-data list (list_view_edit.cpp): LVM_EDITLABELW asks the parent
// (LVN_BEGINLABELEDITW) and lays an edit box over the item's first cell; Enter or leaving the box
// ends it with the typed text, Escape and LVM_CANCELEDITLABEL with none (LVN_ENDLABELEDITW).
HWND BeginListLabelEdit(HWND hwnd, int item, const RECT& cell, const std::wstring& text);
HWND ListLabelEditOf(HWND hwnd);
void EndListLabelEdit(HWND hwnd, bool cancel);
// Columns, widths and the grid shown as the window holds them.
void SyncOwnerDataColumns(HWND hwnd);

}  // namespace plat::detail
