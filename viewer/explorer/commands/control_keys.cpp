// The keys of the folder tree, the search box and the path edit: each control gets a subclass
// procedure when the pane's children are made; what a control does not act on itself goes to
// the pane's key routing.
#include <string>

#include "core/base/perf_log.h"
#include "platform/shell/shell_files.h"
#include "platform/window/common_controls.h"
#include "platform/window/dialog.h"
#include "platform/window/gdi.h"
#include "platform/window/list_controls.h"
#include "platform/window/messages.h"
#include "platform/window/tree_view.h"
#include "platform/window/vkeys.h"
#include "platform/window/window.h"
#include "viewer/explorer/chrome/chrome_state.h"
#include "viewer/explorer/commands/list_commands.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/frame/frame_host.h"
#include "viewer/explorer/pane/explorer_paths.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_navigate.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"

using app::AppContext;
using views::UiState;

namespace explorer {

using namespace cmdid;

namespace {

// Decides for each key press in the tree, the path edit and the search box whether the control
// keeps it, acts on it or passes it on. InstallControlKeys attaches one procedure per control, and
// each detaches itself when its window is destroyed. The tree depends on the frame's state: beside
// an image its keys go to HandleImageTreeKey, otherwise to its own file commands first and then to
// HandleListKey. All three procedures read the shared pane state, and keys that need the
// application are handled only while pane.ctx is set.
constexpr UINT_PTR kTreeSubclass = 3, kPathEditSubclass = 4, kSearchSubclass = 5;
constexpr UINT kSearchKeyMessage = WM_APP + 32;

// The high bit tells whether the key is down; the low bit is only its toggle state.
bool Down(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

bool IsArrow(unsigned vk) { return vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN; }

// The tree's file command of a key in the list state; 0 for none.
unsigned TreeCommandKey(unsigned vk, bool ctrl, bool shift) {
  // Ctrl and Shift must match exactly, so Shift+Delete is no command here. Alt is ruled out by the
  // caller.
  if (vk == VK_DELETE && !ctrl && !shift) return kFileDelete;
  if (vk == VK_F2 && !ctrl && !shift) return kFileRename;
  if (vk == 'N' && ctrl && shift) return kExplorerNewFolder;
  if (ctrl && !shift && vk == 'X') return kExplorerCut;
  if (ctrl && !shift && vk == 'C') return kCopyFile;
  if (ctrl && !shift && vk == 'V') return kExplorerPasteFiles;
  return 0;
}

// A window that is not framed counts as the image state, whatever its current view.
bool ImageStateTree(AppContext& ctx) {
  return !*explorer::host::Link(ctx).framed || explorer::CurrentState(ctx) == UiState::Image;
}

void HidePathEdit() {
  HWND edit = Pane().pathEdit;
  // Enter and Escape hide the edit themselves, and losing the focus asks for it again; the
  // visibility test makes the second request do nothing.
  if (edit && IsWindowVisible(edit)) ShowWindow(edit, SW_HIDE);
}

bool IsExisting(const std::wstring& path) { return plat::ShellPathAttributes(path) != INVALID_FILE_ATTRIBUTES; }

bool StartsWithShell(const std::wstring& text) {
  // "shell:" has six characters, so shorter text cannot match. The comparison ignores case, and
  // "Shell:Downloads" is accepted.
  if (text.size() < 6) return false;
  std::wstring head = text.substr(0, 6);
  for (wchar_t& c : head) c = static_cast<wchar_t>(towlower(c));
  return head == L"shell:";
}

}  // namespace

// The tree's keys: its own file commands in the list state, the image-state handler beside the
// image, the routing for the keys the tree has no use for.
LRESULT TreeSubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR) {
  PaneState& pane = Pane();
  if (msg == WM_NCDESTROY) {
    RemoveWindowSubclass(hwnd, TreeSubclassProc, id);
  } else if (msg == WM_CTLCOLOREDIT && pane.dark && pane.editBrush) {
    // The label edit of the dark tree takes the pane's field and text colours.
    const COLORREF* colors = pane.palette.colors;
    // A zero entry is taken as not set, and the general field colour is used instead.
    const COLORREF field = colors[explorer::kPaneEdit] != 0 ? colors[explorer::kPaneEdit] : colors[explorer::kField];
    HDC dc = reinterpret_cast<HDC>(wParam);
    SetTextColor(dc, colors[explorer::kText]);
    SetBkColor(dc, field);
    // Windows paints the edit's background with the returned brush, so the message must not go on
    // to the default handling.
    return reinterpret_cast<LRESULT>(pane.editBrush);
  } else if ((msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) && pane.ctx) {
    AppContext& ctx = *pane.ctx;
    const unsigned vk = static_cast<unsigned>(wParam);
    // Windows sends Alt combinations as WM_SYSKEYDOWN, so that message alone counts as Alt being
    // down.
    const bool ctrl = Down(VK_CONTROL), shift = Down(VK_SHIFT), alt = msg == WM_SYSKEYDOWN || Down(VK_MENU);
    // One bit per modifier: Ctrl is 1, Shift 2 and Alt 4, so Ctrl+Shift gives 3.
    const unsigned mods = (ctrl ? 1u : 0u) | (shift ? 2u : 0u) | (alt ? 4u : 0u);
    // Default handling turns these keys into a context menu request. Shift+F10 has to leave here,
    // before the routing below claims it as a function key.
    if (vk == VK_APPS || (vk == VK_F10 && shift)) return DefSubclassProc(hwnd, msg, wParam, lParam);
    if (ImageStateTree(ctx)) {
      if (HandleImageTreeKey(ctx, vk, mods)) return 0;
      return DefSubclassProc(hwnd, msg, wParam, lParam);
    }
    if (!alt) {
      if (const unsigned cmd = TreeCommandKey(vk, ctrl, shift)) {
        void* item = pane.created ? reinterpret_cast<void*>(SendMessageW(hwnd, TVM_GETNEXTITEM, TVGN_CARET, 0)) : nullptr;
        if (item) RunTreeOp(ctx, item, cmd, "key");
        else perf::Log("uimode", "tree key id=%d denied:nosel", static_cast<int>(cmd));
        // The key is used up even when no item is selected, so the tree does not also act on it.
        return 0;
      }
    }
    // Plain and Ctrl arrows stay with the tree for moving about; only Alt with an arrow is routed.
    // F2 is left out because it belongs to renaming. A key that the routing declines still reaches
    // the tree.
    const bool routed = (vk >= VK_F1 && vk <= VK_F24 && vk != VK_F2) || vk == VK_TAB || vk == VK_ESCAPE ||
                        (ctrl && !IsArrow(vk) && vk != VK_CONTROL) || (alt && IsArrow(vk)) || (alt && vk == VK_RETURN);
    if (routed && HandleListKey(ctx, vk, mods, "tree")) return 0;
  }
  return DefSubclassProc(hwnd, msg, wParam, lParam);
}

LRESULT SearchBoxSubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR) {
  PaneState& pane = Pane();
  switch (msg) {
    case WM_NCDESTROY: RemoveWindowSubclass(hwnd, SearchBoxSubclassProc, id); break;
    // Without this answer, dialog keyboard handling could take Tab, Enter and Escape before the
    // box sees them.
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
      if (wParam == VK_TAB && pane.ctx) {
        const unsigned mods = (Down(VK_CONTROL) ? 1u : 0u) | (Down(VK_SHIFT) ? 2u : 0u) | (Down(VK_MENU) ? 4u : 0u);
        HandleListKey(*pane.ctx, VK_TAB, mods, "search");
        return 0;
      }
      if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
        // The parent does the actual work and receives the key code in wParam.
        SendMessageW(GetParent(hwnd), kSearchKeyMessage, wParam, 0);
        return 0;
      }
      break;
    case WM_CHAR:
      // The characters belonging to the handled keys are swallowed too, since a single-line edit
      // would answer them with a beep.
      if (wParam == L'\t' || wParam == L'\r' || wParam == 27) return 0;
      break;
    default: break;
  }
  return DefSubclassProc(hwnd, msg, wParam, lParam);
}

LRESULT PathEditSubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR) {
  PaneState& pane = Pane();
  switch (msg) {
    case WM_NCDESTROY: RemoveWindowSubclass(hwnd, PathEditSubclassProc, id); break;
    // Clicking elsewhere abandons the typed path without navigating.
    case WM_KILLFOCUS: HidePathEdit(); break;
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) {
        HidePathEdit();
        FocusList();
        return 0;
      }
      if (wParam == VK_RETURN) {
        // Room for 1024 characters and the terminator; longer text is cut.
        wchar_t buf[1025] = {};
        GetWindowTextW(hwnd, buf, 1025);
        const std::wstring text = NormalizePath(buf);
        HidePathEdit();
        FocusList();
        if (!pane.ctx || text.empty()) return 0;
        // Enter on the unchanged text of a shell location does nothing, as that text is compared
        // with what is shown and not looked up as a path.
        if (IsShellLocation(pane.loc) && text == ShownLocationText()) return 0;
        const bool entry = ArchivePartOf(text) != text;
        // The slow-drive test comes first so that such a path is not probed for existence here.
        // Text with "::" or a "shell:" start names a shell location and needs no existing file.
        // Anything else is refused with a message, and the edit is already hidden by then.
        if (IsSlowDrivePath(text) || (!entry && IsExisting(text)) || text.find(L"::") != std::wstring::npos ||
            StartsWithShell(text)) {
          NavigatePath(*pane.ctx, text, false);
        } else {
          perf::Log("uimode", "list path-edit rejected %ls", text.c_str());
          PaneToast("Explorer.PathNotFound");
        }
        return 0;
      }
      break;
    case WM_CHAR:
      if (wParam == L'\r' || wParam == 27) return 0;
      break;
    default: break;
  }
  return DefSubclassProc(hwnd, msg, wParam, lParam);
}

// Controls that do not exist are skipped, so this has to run after the pane's children are made.
void InstallControlKeys() {
  const PaneState& pane = Pane();
  if (pane.treeWindow) SetWindowSubclass(pane.treeWindow, TreeSubclassProc, kTreeSubclass, 0);
  if (pane.pathEdit) SetWindowSubclass(pane.pathEdit, PathEditSubclassProc, kPathEditSubclass, 0);
  if (pane.searchEdit) SetWindowSubclass(pane.searchEdit, SearchBoxSubclassProc, kSearchSubclass, 0);
}

}  // namespace explorer
