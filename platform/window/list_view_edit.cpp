// Label editing of an owner-data list: the parent allows the edit (LVN_BEGINLABELEDITW), an
// edit box lies over the item's first cell, and the end reaches the parent once
// (LVN_ENDLABELEDITW) with the typed text, or with none when it was cancelled.
#include <algorithm>
#include <cwchar>
#include <map>
#include <mutex>
#include <string>

#include "platform/window/common_controls.h"
#include "platform/window/dialog.h"
#include "platform/window/list_view_owner.h"
#include "platform/window/messages.h"
#include "platform/window/tree_view.h"
#include "platform/window/vkeys.h"
#include "platform/window/window.h"

namespace plat::detail {
namespace {

constexpr UINT_PTR kLabelEditSubclass = 0x4C56;

struct LabelEdit {
  HWND edit = nullptr;
  int item = -1;
};

std::mutex g_editMutex;
std::map<HWND, LabelEdit>& Edits() {
  static auto* edits = new std::map<HWND, LabelEdit>();
  return *edits;
}

LRESULT LabelEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  const HWND list = reinterpret_cast<HWND>(data);
  switch (msg) {
    case WM_KEYDOWN:
      if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
        EndListLabelEdit(list, wParam == VK_ESCAPE);
        return 0;
      }
      break;
    case WM_KILLFOCUS: EndListLabelEdit(list, false); break;
    case WM_NCDESTROY: RemoveWindowSubclass(hwnd, &LabelEditProc, kLabelEditSubclass); break;
    default: break;
  }
  return DefSubclassProc(hwnd, msg, wParam, lParam);
}

LRESULT NotifyLabel(HWND list, UINT code, int item, wchar_t* text) {
  NMLVDISPINFOW info{};
  info.hdr.code = code;
  info.item.mask = LVIF_TEXT;
  info.item.iItem = item;
  info.item.pszText = text;
  info.item.cchTextMax = text ? static_cast<int>(std::wcslen(text)) + 1 : 0;
  return ListViewNotifyParent(list, info.hdr);
}

}  // namespace

HWND BeginListLabelEdit(HWND list, int item, const RECT& cell, const std::wstring& text) {
  EndListLabelEdit(list, false);
  // The box exists before the parent is asked, so the parent can reach it (LVM_GETEDITCONTROL).
  const int height = cell.bottom - cell.top;
  HWND edit = CreateWindowExW(0, L"EDIT", text.c_str(), WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, cell.left, cell.top,
                              std::max<LONG>(cell.right - cell.left, 40), std::max(height, 16), list, nullptr,
                              nullptr, nullptr);
  if (!edit) return nullptr;
  {
    std::lock_guard<std::mutex> lock(g_editMutex);
    Edits()[list] = LabelEdit{edit, item};
  }
  std::wstring shown = text;
  if (NotifyLabel(list, LVN_BEGINLABELEDITW, item, shown.data()) != 0) {
    {
      std::lock_guard<std::mutex> lock(g_editMutex);
      Edits().erase(list);
    }
    DestroyWindow(edit);
    return nullptr;
  }
  SetWindowSubclass(edit, &LabelEditProc, kLabelEditSubclass, reinterpret_cast<DWORD_PTR>(list));
  ShowWindow(edit, SW_SHOW);
  SendMessageW(edit, EM_SETSEL, 0, -1);
  SetFocus(edit);
  return edit;
}

HWND ListLabelEditOf(HWND list) {
  std::lock_guard<std::mutex> lock(g_editMutex);
  const auto found = Edits().find(list);
  return found == Edits().end() ? nullptr : found->second.edit;
}

void EndListLabelEdit(HWND list, bool cancel) {
  LabelEdit ending;
  {
    std::lock_guard<std::mutex> lock(g_editMutex);
    const auto found = Edits().find(list);
    if (found == Edits().end()) return;
    ending = found->second;
    Edits().erase(found);
  }
  std::wstring text;
  if (!cancel && IsWindow(ending.edit)) {
    const int n = GetWindowTextLengthW(ending.edit);
    text.assign(static_cast<size_t>(std::max(0, n)) + 1, L'\0');
    text.resize(static_cast<size_t>(std::max(0, GetWindowTextW(ending.edit, text.data(), n + 1))));
  }
  if (IsWindow(list)) NotifyLabel(list, LVN_ENDLABELEDITW, ending.item, cancel ? nullptr : text.data());
  if (IsWindow(ending.edit)) DestroyWindow(ending.edit);
}

}  // namespace plat::detail
