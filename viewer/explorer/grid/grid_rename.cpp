// Renaming a file in place: an edit box laid over the name line of the anchor's cell, with
// the base name selected. Enter or leaving the box commits, Escape cancels; the grid renames
// nothing itself but hands a changed name to the pane.
#include <algorithm>
#include <cwchar>

#include "platform/window/common_controls.h"
#include "platform/window/dialog.h"
#include "platform/window/gdi.h"
#include "platform/window/list_controls.h"
#include "platform/window/messages.h"
#include "platform/window/tree_view.h"
#include "platform/window/vkeys.h"
#include "platform/window/window.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/list_model.h"
#include "viewer/foundation/lang.h"

namespace explorer {

namespace {
constexpr UINT_PTR kRenameSubclassId = 1;
}

// The end of the selection that covers the base name: before the last '.', or everything
// (-1) when there is none or it opens the name.
int RenameSelectionEnd(const std::wstring& name) {
  const std::size_t dot = name.rfind(L'.');
  if (dot == std::wstring::npos || dot == 0) return -1;
  return static_cast<int>(dot);
}

void ExpGridView::BeginRename() {
  if (!window || !parentWindow || !model || !model->list || anchor == -1) return;
  if (renameEdit) {
    SetFocus(renameEdit);
    return;
  }
  const int cell = CellOfIndex(anchor);
  if (cell < 0) return;
  const std::wstring path = PathOf(anchor);
  const std::wstring name = GridFileName(path);
  if (name.empty()) return;
  GridLayout l;
  ComputeLayout(l);
  EnsureCellVisible(l, cell);
  const int col = cell % l.columns, row = cell / l.columns;
  const float left = static_cast<float>(col) * (l.cellWidth + l.gap) + l.leftOffset;
  const float top = Dip(10) + Dip(4) + static_cast<float>(row) * l.rowPitch - scrollY + l.cellWidth + Dip(1);
  POINT corners[2] = {{static_cast<LONG>(left), static_cast<LONG>(top)},
                      {static_cast<LONG>(left + l.cellWidth), static_cast<LONG>(top + Dip(22))}};
  // From the grid's client area to the host's, through the screen.
  for (POINT& p : corners) {
    ClientToScreen(window, &p);
    ScreenToClient(parentWindow, &p);
  }
  HWND edit = CreateWindowExW(0, L"EDIT", name.c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL | ES_CENTER,
                              corners[0].x, corners[0].y, corners[1].x - corners[0].x, corners[1].y - corners[0].y,
                              parentWindow, nullptr, nullptr, nullptr);
  if (!edit) return;
  renameEdit = edit;
  renameIndex = anchor;
  renamePath = path;
  SetWindowTheme(edit, dark ? L"DarkMode_Explorer" : L"Explorer", nullptr);
  if (!renameFont) {
    LOGFONTW lf{};
    lf.lfHeight = static_cast<LONG>(static_cast<int>(dpi) * -12 / 96);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = 5;  // ClearType
    std::wcsncpy(lf.lfFaceName, foundation::UiFontName(), LF_FACESIZE - 1);
    renameFont = CreateFontIndirectW(&lf);
  }
  if (renameFont) SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(renameFont), TRUE);
  SetWindowSubclass(edit, &ExpGridView::RenameEditProc, kRenameSubclassId, reinterpret_cast<DWORD_PTR>(this));
  SetWindowPos(edit, HWND_TOP, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
  SendMessageW(edit, EM_SETSEL, 0, static_cast<LPARAM>(RenameSelectionEnd(name)));
  SetFocus(edit);
  Repaint();
}

void ExpGridView::EndRename(int commit) {
  if (!renameEdit || renameEnding) return;
  renameEnding = true;
  wchar_t buffer[260] = {};
  GetWindowTextW(renameEdit, buffer, 260);
  const std::wstring text(buffer);
  HWND edit = renameEdit;
  renameEdit = nullptr;
  const int index = renameIndex;
  renameIndex = -1;
  const std::wstring path = std::move(renamePath);
  renamePath.clear();
  RemoveWindowSubclass(edit, &ExpGridView::RenameEditProc, kRenameSubclassId);
  DestroyWindow(edit);
  renameEnding = false;
  Repaint();
  if (!commit || index < 0 || text.empty() || !onRename || !model || !model->list) return;
  const std::wstring compared = path.empty() ? PathOf(index) : path;
  // Case-sensitive: a change of case alone is a rename.
  if (text != GridFileName(compared)) onRename(index, path, text);
}

LRESULT ExpGridView::RenameEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                    DWORD_PTR refData) {
  auto* view = reinterpret_cast<ExpGridView*>(refData);
  switch (message) {
    case WM_KILLFOCUS:
      if (view) view->EndRename(1);
      return DefSubclassProc(hwnd, message, wParam, lParam);
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
      if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
        if (view) {
          view->EndRename(wParam == VK_RETURN ? 1 : 0);
          if (view->window) SetFocus(view->window);
        }
        return 0;
      }
      break;
    case WM_CHAR:
      if (wParam == 13 || wParam == 27) return 0;
      break;
    default: break;
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace explorer
