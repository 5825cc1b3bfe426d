// Label editing of the tree control: the parent allows the edit (TVN_BEGINLABELEDITW), an edit
// box lies over the item's label, and the end reaches the parent once (TVN_ENDLABELEDITW) with
// the typed text, or with none when it was cancelled. The item's label is left as it was.
#include <algorithm>
#include <cwchar>
#include <map>
#include <mutex>
#include <string>

#include "platform/window/common_controls.h"
#include "platform/window/dialog.h"
#include "platform/window/messages.h"
#include "platform/window/tree_view.h"
#include "platform/window/tree_view_edit.h"
#include "platform/window/vkeys.h"
#include "platform/window/window.h"

namespace plat::detail {
namespace {

constexpr UINT_PTR kTreeEditSubclass = 0x5445;

struct TreeEdit {
  HWND edit = nullptr;
  HTREEITEM item = nullptr;
  LPARAM param = 0;
};

std::mutex g_treeEditMutex;
std::map<HWND, TreeEdit>& Edits() {
  static auto* edits = new std::map<HWND, TreeEdit>();
  return *edits;
}

LRESULT TreeEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  const HWND tree = reinterpret_cast<HWND>(data);
  switch (msg) {
    case WM_KEYDOWN:
      if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
        EndTreeLabelEdit(tree, wParam == VK_ESCAPE);
        return 0;
      }
      break;
    case WM_KILLFOCUS: EndTreeLabelEdit(tree, false); break;
    case WM_NCDESTROY: RemoveWindowSubclass(hwnd, &TreeEditProc, kTreeEditSubclass); break;
    default: break;
  }
  return DefSubclassProc(hwnd, msg, wParam, lParam);
}

LRESULT NotifyLabel(HWND tree, UINT code, HTREEITEM item, LPARAM param, wchar_t* text) {
  NMTVDISPINFOW info{};
  info.hdr.code = code;
  info.hdr.hwndFrom = tree;
  info.hdr.idFrom = static_cast<UINT_PTR>(GetWindowLongPtrW(tree, GWLP_ID));
  info.item.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_TEXT;
  info.item.hItem = item;
  info.item.lParam = param;
  info.item.pszText = text;
  info.item.cchTextMax = text ? static_cast<int>(std::wcslen(text)) + 1 : 0;
  HWND parent = GetParent(tree);
  return parent ? SendMessageW(parent, WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info.hdr)) : 0;
}

}  // namespace

HWND BeginTreeLabelEdit(HWND tree, HTREEITEM item, LPARAM param, const RECT& label, const std::wstring& text) {
  if (!(static_cast<DWORD>(GetWindowLongPtrW(tree, GWL_STYLE)) & TVS_EDITLABELS)) return nullptr;
  EndTreeLabelEdit(tree, false);
  // The box exists before the parent is asked, so the parent can reach it (TVM_GETEDITCONTROL).
  const int height = label.bottom - label.top;
  HWND edit = CreateWindowExW(0, L"EDIT", text.c_str(), WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, label.left, label.top,
                              std::max<LONG>(label.right - label.left + 40, 80), std::max(height, 16), tree, nullptr,
                              nullptr, nullptr);
  if (!edit) return nullptr;
  {
    std::lock_guard<std::mutex> lock(g_treeEditMutex);
    Edits()[tree] = TreeEdit{edit, item, param};
  }
  std::wstring shown = text;
  if (NotifyLabel(tree, TVN_BEGINLABELEDITW, item, param, shown.data()) != 0) {
    {
      std::lock_guard<std::mutex> lock(g_treeEditMutex);
      Edits().erase(tree);
    }
    DestroyWindow(edit);
    return nullptr;
  }
  SetWindowSubclass(edit, &TreeEditProc, kTreeEditSubclass, reinterpret_cast<DWORD_PTR>(tree));
  ShowWindow(edit, SW_SHOW);
  SendMessageW(edit, EM_SETSEL, 0, -1);
  SetFocus(edit);
  return edit;
}

HWND TreeLabelEditOf(HWND tree) {
  std::lock_guard<std::mutex> lock(g_treeEditMutex);
  const auto found = Edits().find(tree);
  return found == Edits().end() ? nullptr : found->second.edit;
}

HTREEITEM TreeLabelEditItem(HWND tree) {
  std::lock_guard<std::mutex> lock(g_treeEditMutex);
  const auto found = Edits().find(tree);
  return found == Edits().end() ? nullptr : found->second.item;
}

void EndTreeLabelEdit(HWND tree, bool cancel) {
  TreeEdit ending;
  {
    std::lock_guard<std::mutex> lock(g_treeEditMutex);
    const auto found = Edits().find(tree);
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
  if (IsWindow(tree)) NotifyLabel(tree, TVN_ENDLABELEDITW, ending.item, ending.param, cancel ? nullptr : text.data());
  if (IsWindow(ending.edit)) DestroyWindow(ending.edit);
}

void ForgetTreeLabelEdit(HWND tree) {
  HWND edit = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_treeEditMutex);
    const auto found = Edits().find(tree);
    if (found == Edits().end()) return;
    edit = found->second.edit;
    Edits().erase(found);
  }
  if (IsWindow(edit)) DestroyWindow(edit);
}

}  // namespace plat::detail
