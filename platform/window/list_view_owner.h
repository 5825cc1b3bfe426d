#pragma once
// The owner-data form of the report list view (LVS_OWNERDATA): the count and the row states
// live here, the texts with the parent. Used by list_view.cpp only.
#include <string>
#include <vector>

#include "platform/window/list_view.h"

class QWidget;

namespace plat::detail {

struct ListColumnInfo {
  std::wstring text;
  int width = 0;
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
// Columns, widths and the grid shown as the window holds them.
void SyncOwnerDataColumns(HWND hwnd);

}  // namespace plat::detail
