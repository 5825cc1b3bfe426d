#pragma once
// The tree control's label edit (tree_view_edit.cpp): TVM_EDITLABELW asks the parent
// (TVN_BEGINLABELEDITW) and lays an edit box over the item's label; Enter or leaving the box
// ends it with the typed text, Escape and TVM_ENDEDITLABELNOW (TRUE) with none
// (TVN_ENDLABELEDITW). Without TVS_EDITLABELS no edit opens.
#include <string>

#include "platform/win/types.h"
#include "platform/window/tree_view.h"

namespace plat::detail {

HWND BeginTreeLabelEdit(HWND tree, HTREEITEM item, LPARAM param, const RECT& label, const std::wstring& text);
HWND TreeLabelEditOf(HWND tree);
HTREEITEM TreeLabelEditItem(HWND tree);
void EndTreeLabelEdit(HWND tree, bool cancel);
// The edit box goes without a notification (the control is being destroyed).
void ForgetTreeLabelEdit(HWND tree);

}  // namespace plat::detail
