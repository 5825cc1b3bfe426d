#pragma once
// The edit box laid over an item's label while it is renamed in place, shared by the tree and
// the owner-data list: the box exists before the owner's parent is asked (so the parent can reach
// it), Enter or leaving the box ends the edit with the typed text, Escape with none, and the end
// is told once. One box per owner window.
#include <cstdint>
#include <string>

#include "platform/win/types.h"

namespace plat::detail {

// The owner's own item under the box (a tree node, a list row) and its item data.
struct LabelEditItem {
  std::intptr_t item = 0;
  LPARAM param = 0;
};

// Tells the owner's parent of the edit's begin or end (text null: cancelled). A begin answered
// with anything but 0 is refused.
using LabelEditNotify = LRESULT (*)(HWND owner, bool ending, const LabelEditItem& item, wchar_t* text);

HWND BeginLabelEditBox(HWND owner, const LabelEditItem& item, const RECT& box, const std::wstring& text,
                       LabelEditNotify notify);
HWND LabelEditBoxOf(HWND owner);
// False when the owner has no box open.
bool LabelEditBoxItem(HWND owner, LabelEditItem* item);
void EndLabelEditBox(HWND owner, bool cancel);
// The box goes without a notification (the owner is being destroyed).
void ForgetLabelEditBox(HWND owner);

}  // namespace plat::detail
