// The folder tree's in-place rename: only the program opens a label edit (a rename or a new
// folder's naming), the control's own edits are refused, and the end hands the old path, the
// typed name and whether a rename is wanted to `onRename`; the label stays as it was until the
// rename's reload brings the new name. While the edit runs, the merge parks what would move
// items; its end posts the one resume that takes that work up.
#include "core/base/perf_log.h"
#include "platform/window/dialog.h"
#include "platform/window/window.h"
#include "viewer/explorer/tree/folder_tree.h"

namespace explorer {
namespace {

constexpr int kMaxLabelChars = 255;

void SetEditLabelsStyle(HWND window, bool on) {
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  const DWORD next = on ? (style | TVS_EDITLABELS) : (style & ~TVS_EDITLABELS);
  if (next != style) SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(next));
}

}  // namespace

bool ExpFolderTree::BeginLabelEdit(HTREEITEM item) {
  if (!window || !item || editItem) return false;
  const TreeNode* node = NodeOf(item);
  if (!node || node->path.empty()) return false;
  if (node->path.size() >= 2 && node->path.find(L"::") != std::wstring::npos) return false;
  const std::wstring path = node->path;
  EndTopRestore("edit", false);
  SendMessageW(window, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
  if (GetFocus() != window) SetFocus(window);
  if (!(static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)) & TVS_EDITLABELS)) {
    SetEditLabelsStyle(window, true);
    editStyleAdded = true;
  }
  editItem = item;
  HWND edit = reinterpret_cast<HWND>(SendMessageW(window, TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(item)));
  if (edit) {
    perf::Log("explorer", "tree label-edit begin path=%ls", path.c_str());
    return true;
  }
  editItem = nullptr;
  if (editStyleAdded) SetEditLabelsStyle(window, false);
  editStyleAdded = false;
  if (probeHold) {
    probeHold = false;
    probeHoldForEdit = false;
    InvalidateRect(window, nullptr, FALSE);
  }
  PostResume();
  perf::Log("explorer", "tree label-edit begin failed path=%ls", path.c_str());
  return false;
}

void ExpFolderTree::ClearLabelEdit() {
  editItem = nullptr;
  if (editStyleAdded && window) SetEditLabelsStyle(window, false);
  editStyleAdded = false;
  PostQueuedProbes();
  if (probeHold && window) {
    probeHold = false;
    probeHoldForEdit = false;
    InvalidateRect(window, nullptr, FALSE);
  }
  PostResume();
}

bool ExpFolderTree::LabelEditActive(std::wstring* keyPath) {
  if (!editItem) return false;
  if (keyPath) *keyPath = KeyPath(NodeOf(editItem));
  return true;
}

void ExpFolderTree::EndLabelEditNow(bool cancel) {
  if (window && editItem) SendMessageW(window, TVM_ENDEDITLABELNOW, cancel ? TRUE : FALSE, 0);
}

LRESULT ExpFolderTree::OnBeginLabelEdit(const NMTVDISPINFOW& info) {
  if (!editItem || info.item.hItem != editItem) return 1;
  if (HWND edit = reinterpret_cast<HWND>(SendMessageW(window, TVM_GETEDITCONTROL, 0, 0))) {
    SendMessageW(edit, EM_LIMITTEXT, kMaxLabelChars, 0);
    SetWindowTheme(edit, dark ? L"DarkMode_Explorer" : L"Explorer", nullptr);
  }
  return 0;
}

void ExpFolderTree::OnEndLabelEdit(const NMTVDISPINFOW& info) {
  HTREEITEM item = info.item.hItem;
  std::wstring newName;
  bool committed = false;
  if (info.item.pszText && info.item.pszText[0]) {
    newName = info.item.pszText;
    committed = true;
  }
  const TreeNode* node = NodeOf(item);
  const std::wstring path = node ? node->path : std::wstring();
  if (committed && ItemText(item) == newName) {
    newName.clear();
    committed = false;
  }
  const bool callBack = onRename && !path.empty();
  if (callBack) renamePending = true;
  ClearLabelEdit();
  perf::Log("explorer", "tree label-edit end committed=%d path=%ls", committed ? 1 : 0, path.c_str());
  if (callBack) onRename(path, newName, committed);
}

}  // namespace explorer
