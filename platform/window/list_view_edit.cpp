// Label editing of an owner-data list: the parent allows the edit (LVN_BEGINLABELEDITW), an
// edit box lies over the item's first cell, and the end reaches the parent once
// (LVN_ENDLABELEDITW) with the typed text, or with none when it was cancelled.
#include <algorithm>
#include <cwchar>

#include "platform/window/common_controls.h"
#include "platform/window/label_edit_box.h"
#include "platform/window/list_view_owner.h"

namespace plat::detail {
namespace {

LRESULT NotifyLabel(HWND list, bool ending, const LabelEditItem& item, wchar_t* text) {
  NMLVDISPINFOW info{};
  info.hdr.code = ending ? LVN_ENDLABELEDITW : LVN_BEGINLABELEDITW;
  info.item.mask = LVIF_TEXT;
  info.item.iItem = static_cast<int>(item.item);
  info.item.pszText = text;
  info.item.cchTextMax = text ? static_cast<int>(std::wcslen(text)) + 1 : 0;
  return ListViewNotifyParent(list, info.hdr);
}

}  // namespace

HWND BeginListLabelEdit(HWND list, int item, const RECT& cell, const std::wstring& text) {
  const RECT box{cell.left, cell.top, cell.left + std::max<LONG>(cell.right - cell.left, 40), cell.bottom};
  return BeginLabelEditBox(list, LabelEditItem{item, 0}, box, text, &NotifyLabel);
}

HWND ListLabelEditOf(HWND list) { return LabelEditBoxOf(list); }

void EndListLabelEdit(HWND list, bool cancel) { EndLabelEditBox(list, cancel); }

}  // namespace plat::detail
