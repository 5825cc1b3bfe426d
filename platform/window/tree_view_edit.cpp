// Label editing of the tree control: the parent allows the edit (TVN_BEGINLABELEDITW), an edit
// box lies over the item's label, and the end reaches the parent once (TVN_ENDLABELEDITW) with
// the typed text, or with none when it was cancelled. The item's label is left as it was.
#include "platform/window/tree_view_edit.h"

#include <algorithm>
#include <cwchar>

#include "platform/window/common_controls.h"
#include "platform/window/label_edit_box.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"

namespace plat::detail {
namespace {

LRESULT NotifyLabel(HWND tree, bool ending, const LabelEditItem& item, wchar_t* text) {
  NMTVDISPINFOW info{};
  info.hdr.code = ending ? TVN_ENDLABELEDITW : TVN_BEGINLABELEDITW;
  info.hdr.hwndFrom = tree;
  info.hdr.idFrom = static_cast<UINT_PTR>(GetWindowLongPtrW(tree, GWLP_ID));
  info.item.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_TEXT;
  info.item.hItem = reinterpret_cast<HTREEITEM>(item.item);
  info.item.lParam = item.param;
  info.item.pszText = text;
  info.item.cchTextMax = text ? static_cast<int>(std::wcslen(text)) + 1 : 0;
  HWND parent = GetParent(tree);
  return parent ? SendMessageW(parent, WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info.hdr)) : 0;
}

}  // namespace

HWND BeginTreeLabelEdit(HWND tree, HTREEITEM item, LPARAM param, const RECT& label, const std::wstring& text) {
  if (!(static_cast<DWORD>(GetWindowLongPtrW(tree, GWL_STYLE)) & TVS_EDITLABELS)) return nullptr;
  // A little wider than the label, so the first characters typed past its end stay in view.
  const RECT box{label.left, label.top, label.left + std::max<LONG>(label.right - label.left + 40, 80), label.bottom};
  return BeginLabelEditBox(tree, LabelEditItem{reinterpret_cast<std::intptr_t>(item), param}, box, text, &NotifyLabel);
}

HWND TreeLabelEditOf(HWND tree) { return LabelEditBoxOf(tree); }

HTREEITEM TreeLabelEditItem(HWND tree) {
  LabelEditItem item;
  return LabelEditBoxItem(tree, &item) ? reinterpret_cast<HTREEITEM>(item.item) : nullptr;
}

void EndTreeLabelEdit(HWND tree, bool cancel) { EndLabelEditBox(tree, cancel); }

void ForgetTreeLabelEdit(HWND tree) { ForgetLabelEditBox(tree); }

}  // namespace plat::detail
