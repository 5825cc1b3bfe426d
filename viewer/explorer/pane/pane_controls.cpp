// The pane's test controls: automated checks drive the pane from outside the process, each
// control running the operation a person's key, click or menu choice would run.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/shell/shell_files.h"
#include "platform/window/list_view.h"
#include "platform/window/tree_view.h"
#include "platform/window/vkeys.h"
#include "platform/window/window.h"
#include "viewer/explorer/details/details_view.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/frame/frame_host.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/pane_dnd.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_follow.h"
#include "viewer/explorer/pane/pane_host.h"
#include "viewer/explorer/pane/pane_lists.h"
#include "viewer/explorer/pane/pane_navigate.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/explorer/pane/pane_views.h"
#include "viewer/explorer/tree/folder_tree.h"
#include "viewer/explorer/tree/tree_menu.h"
#include "viewer/explorer/tree/tree_run.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/command_ids.h"

using app::AppContext;
using views::UiState;

namespace explorer {
namespace {

// Filter sends this to the frame window once the search box holds the new text.
constexpr UINT kSearchCommitMessage = 0x8000 + 32;

// The text of one of the control files; empty with the reason in *error when it cannot be read.
std::wstring ReadControlFile(const wchar_t* name, std::uint32_t* error) {
  const std::wstring file = TempFilePath(name);
  *error = 0;
  return file.empty() ? std::wstring() : ReadTextFileUtf8(file, error);
}

// Reads the path without ReadControlFile because the log line also names the file it came from.
// Whether the filter file exists is logged and has no effect on the navigation.
void Nav(AppContext& ctx) {
  const std::wstring file = TempFilePath(L"xq-uimode-nav.txt");
  std::uint32_t error = 0;
  const std::wstring path = file.empty() ? std::wstring() : ReadTextFileUtf8(file, &error);
  const std::wstring filter = TempFilePath(L"xq-uimode-filter.txt");
  const bool filterExists = !filter.empty() && plat::ShellPathAttributes(filter) != INVALID_FILE_ATTRIBUTES;
  perf::Log("uimode", "ctrl nav %ls err=%lu file=%ls filterExists=%d", path.c_str(), static_cast<unsigned long>(error),
            file.c_str(), filterExists ? 1 : 0);
  if (!path.empty()) Navigate(ctx, path);
}

// The details list's items, all at once.
void SetDetailStates(HWND list, UINT state, UINT mask) {
  if (!list) return;
  LVITEMW item{};
  item.state = state;
  item.stateMask = mask;
  // Item -1 addresses the whole list, and bits outside the mask keep their value: state 0 with
  // mask LVIS_SELECTED deselects but leaves the focus where it is.
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
}

// An argument of -1 clears the selection in both views, -2 selects the first item of the details
// list, and 0 or more selects that row in both views. Other negative values do nothing.
void Select(std::intptr_t arg) {
  PaneState& pane = Pane();
  ExpGridView& grid = Grid();
  ExpDetailsView& details = Details();
  if (arg == -1) {
    grid.selection.clear();
    // The anchor goes with the selection, so no old starting point is left behind it.
    grid.anchor = -1;
    grid.RefreshItemPaths();
    grid.Repaint();
    SetDetailStates(details.window, 0, LVIS_SELECTED);
  } else if (arg == -2) {
    if (pane.tiles.empty() || !details.window) return;
    // Selection and focus are taken from the whole list first, so item 0 ends up as the one item
    // holding them. The grid is not touched.
    SetDetailStates(details.window, 0, LVIS_SELECTED | LVIS_FOCUSED);
    LVITEMW st{};
    st.state = st.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(details.window, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&st));
  } else if (arg >= 0 && arg <= INT32_MAX) {
    // Both views ignore an index that names no row.
    grid.SelectAndReveal(static_cast<int>(arg));
    details.SelectOnly(static_cast<int>(arg));
  }
}

// An argument of 1 leaves the text empty, which clears the search; other values take the text from
// the control file.
void Filter(std::intptr_t arg) {
  PaneState& pane = Pane();
  std::wstring text;
  if (arg != 1) {
    std::uint32_t error = 0;
    text = ReadControlFile(L"xq-uimode-filter.txt", &error);
    if (error) {
      // A file that cannot be read is no request to clear the filter: the filter stays.
      perf::Log("uimode", "ctrl filter read failed err=%lu", static_cast<unsigned long>(error));
      return;
    }
  }
  if (!pane.searchEdit) return;
  // The search box holds at most 255 characters, as typed.
  if (text.size() > 255) text.resize(255);
  SetWindowTextW(pane.searchEdit, text.c_str());
  // The text must be in the box before this is sent. SendMessageW returns after the frame window
  // has handled the message, so the control does not come back with the commit still queued.
  SendMessageW(pane.frameWindow, kSearchCommitMessage, 13, 0);
}

// The argument packs one end of the range in its low 16 bits and the other in the next 16, in
// either order. 0x00050002 means 2..5, and with four files in the list it is cut to 2..3.
void SelectRange(AppContext& ctx, std::intptr_t arg) {
  const auto bits = static_cast<std::uint32_t>(arg);
  int first = static_cast<int>(bits & 0xFFFFu), last = static_cast<int>((bits >> 16) & 0xFFFFu);
  if (first > last) std::swap(first, last);
  const int count = static_cast<int>(std::min<std::size_t>(host::ViewerFileList(ctx).Count(), INT32_MAX));
  // An empty list makes both ends -1. The loop then starts at 0 and adds nothing, so
  // SelectFileIndices gets an empty list.
  last = std::min(last, count - 1);
  first = std::min(first, last);
  std::vector<int> indices;
  for (int i = std::max(first, 0); i <= last; ++i) indices.push_back(i);
  SelectFileIndices(indices);
  // Read back after the change, so the log reports the selection that resulted and not the number
  // asked for.
  const int selected = SelectedFileCount();
  if (selected == 1) OnViewSelectionChanged(ctx);
  perf::Log("uimode", "ctrl select-range %d..%d sel=%d", std::max(first, 0), std::max(last, 0), selected);
}

// Finishes a rename that is already open and does not start one. An argument of 1 cancels it;
// other values enter the text of the control file and accept it.
void RenameInject(std::intptr_t arg) {
  PaneState& pane = Pane();
  const bool cancel = arg == 1;
  std::uint32_t error = 0;
  const std::wstring text = cancel ? std::wstring() : ReadControlFile(L"xq-uimode-rename.txt", &error);
  ExpGridView& grid = Grid();
  HWND detailEdit =
      pane.detailWindow ? reinterpret_cast<HWND>(SendMessageW(pane.detailWindow, LVM_GETEDITCONTROL, 0, 0)) : nullptr;
  // View mode 0 is the grid, which keeps its own edit field; in the other modes the list control
  // is asked for its edit window.
  const bool active = pane.viewMode == 0 ? grid.renameEdit != nullptr : detailEdit != nullptr;
  // Logged before the return below, so a control that found no open rename still leaves a trace.
  perf::Log("uimode", "ctrl rename-inject active=%d cancel=%d text=%ls err=%lu view=%d", active ? 1 : 0, cancel ? 1 : 0,
            text.c_str(), static_cast<unsigned long>(error), pane.viewMode);
  if (!active) return;
  if (pane.viewMode != 0) {
    if (!cancel) SetWindowTextW(detailEdit, text.c_str());
    // The details list's edit is ended through its keyboard handling, Enter to accept and Escape
    // to cancel, so the text has to be set before the key is sent.
    const WPARAM key = cancel ? VK_ESCAPE : VK_RETURN;
    SendMessageW(detailEdit, WM_KEYDOWN, key, 1);
    // The value is the usual one for a key release: repeat count 1, with the bits for "was down"
    // and "being released" set.
    SendMessageW(detailEdit, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
    return;
  }
  if (!cancel) SetWindowTextW(grid.renameEdit, text.c_str());
  grid.EndRename(cancel ? 0 : 1);
  // Focus goes back to the grid once its edit field has been ended, so that later keys reach the
  // grid.
  if (grid.window) SetFocus(grid.window);
}

// Dereferences the pane's tree at once, so it may run only after the pane's views exist;
// TreeControl checks that before calling.
void TreeRenameInject(std::intptr_t arg) {
  ExpFolderTree& tree = *Pane().tree;
  const bool cancel = arg == 1;
  std::uint32_t error = 0;
  const std::wstring text = cancel ? std::wstring() : ReadControlFile(L"xq-uimode-rename.txt", &error);
  const bool active = tree.LabelEditActive(nullptr);
  perf::Log("uimode", "ctrl tree-rename-inject active=%d cancel=%d text=%ls err=%lu", active ? 1 : 0, cancel ? 1 : 0,
            text.c_str(), static_cast<unsigned long>(error));
  if (!active) return;
  // The text goes in before the edit is ended, so the edit ends with the new label. On a cancel
  // the field is left as it is.
  if (!cancel) {
    if (HWND edit = reinterpret_cast<HWND>(SendMessageW(tree.window, TVM_GETEDITCONTROL, 0, 0)))
      SetWindowTextW(edit, text.c_str());
  }
  tree.EndLabelEditNow(cancel);
}

// `children` says the pane's views exist; the controls that reach into them do nothing before.
void NavigationControl(AppContext& ctx, unsigned code, std::intptr_t arg, bool children) {
  PaneState& pane = Pane();
  switch (code) {
    case 8:
      Nav(ctx);
      break;
    case 9:
      if (children) Select(arg);
      break;
    // Argument 0 goes back, 1 goes forward and other values go up.
    case 10:
      if (arg == 0) GoBack(ctx);
      else if (arg == 1) GoForward(ctx);
      else GoUp(ctx);
      break;
    case 11:
      // Relies on the three view commands having consecutive ids from kExplorerToolThumbs. The
      // clamp keeps the sum among them: an argument of 7 acts as 2.
      HandleMenuCommand(ctx, cmdid::kExplorerToolThumbs + static_cast<unsigned>(std::clamp<std::intptr_t>(arg, 0, 2)));
      break;
    case 12:
      Filter(arg);
      break;
    case 13: {
      // The low 16 bits are the key code and bits 16 to 18 the value passed beside it: 0x00020026
      // gives key 0x26 and 2.
      const auto bits = static_cast<std::uint32_t>(arg);
      HandleListKey(ctx, bits & 0xFFFFu, (bits >> 16) & 7u, "probe");
      break;
    }
    case 14:
      HandleListKey(ctx, VK_TAB, 0, "probe");
      break;
    case 15:
      ActivateSelection(ctx, "enter");
      break;
    case 16:
      if (arg >= 0 && static_cast<std::size_t>(arg) < pane.tiles.size()) {
        // Copied, because a reference into the tiles would dangle if the navigation replaced them.
        const std::wstring path = pane.tiles[static_cast<std::size_t>(arg)].path;
        Navigate(ctx, path);
      }
      break;
    case 17: {
      std::uint32_t error = 0;
      const std::wstring path = ReadControlFile(L"xq-uimode-nav.txt", &error);
      perf::Log("uimode", "ctrl tree-nav %ls err=%lu", path.c_str(), static_cast<unsigned long>(error));
      // Goes through the tree's own callback where control 8 calls Navigate directly, so the
      // handler bound to the tree is what runs.
      if (children && !path.empty() && pane.tree->onNavigate) pane.tree->onNavigate(path, std::wstring());
      break;
    }
    case 18: {
      std::uint32_t error = 0;
      const std::wstring path = ReadControlFile(L"xq-uimode-nav.txt", &error);
      perf::Log("uimode", "ctrl open-folder %ls err=%lu", path.c_str(), static_cast<unsigned long>(error));
      // Opens the folder through the host instead of moving the pane, and needs the viewer's
      // engine to exist.
      if (!path.empty() && host::ViewerEngine(ctx)) host::OpenFolder(ctx, path, 0);
      break;
    }
    case 20:
      // In the list state this starts the list. In other states it shows the folder tree beside
      // the image, provided the pane is set to have one there and the viewer is not fullscreen;
      // the layout is redone afterwards to fit it.
      if (explorer::CurrentState(ctx) == UiState::List) {
        StartList(ctx);
      } else if (pane.treeInImage && !explorer::host::Fullscreen(ctx)) {
        ShowImageTree(ctx, true);
        explorer::Layout(ctx);
      }
      break;
    default:
      break;
  }
}

void SelectionAndDragControl(AppContext& ctx, unsigned code, std::intptr_t arg, bool children) {
  switch (code) {
    case 21:
      ArmDropTargets();
      break;
    case 30:
      if (children) SelectRange(ctx, arg);
      break;
    case 31:
      if (children) RenameInject(arg);
      break;
    case 32:
      // Argument 1 begins a drag; other values run the probe.
      if (arg == 1) BeginDragOut(ctx);
      else ProbeDragOut();
      break;
    case 33:
      TestDrop(static_cast<unsigned>(arg) & 0xFFu);
      break;
    case 34:
      // Clamped before the cast, since an argument wider than 32 bits would otherwise wrap: 2^32 +
      // 1 would turn into 1.
      ProbeDragOutCycles(static_cast<int>(std::clamp<std::intptr_t>(arg, INT32_MIN, INT32_MAX)));
      break;
    case 35:
      // Limits the delay to 0..60000, so a negative argument means none.
      SetFileOpTestDelay(static_cast<long>(std::clamp<std::intptr_t>(arg, 0, 60000)));
      break;
    default:
      break;
  }
}

void TreeControl(AppContext& ctx, unsigned code, std::intptr_t arg, bool children) {
  switch (code) {
    case 40: {
      std::uint32_t error = 0;
      const std::wstring path = ReadControlFile(L"xq-uimode-nav.txt", &error);
      perf::Log("uimode", "ctrl tree-menu-dump %ls err=%lu", path.c_str(), static_cast<unsigned long>(error));
      // Runs even with an empty path, unlike control 41, which needs a path to act on.
      if (children) DumpTreeMenu(path);
      break;
    }
    case 41: {
      std::uint32_t error = 0;
      const std::wstring path = ReadControlFile(L"xq-uimode-nav.txt", &error);
      perf::Log("uimode", "ctrl tree-exec id=%d %ls err=%lu", static_cast<int>(arg), path.c_str(),
                static_cast<unsigned long>(error));
      // The argument is the id of the tree operation, applied to the path from the control file.
      if (children && !path.empty()) RunTreeOpByPath(ctx, path, static_cast<unsigned>(arg), "hook", nullptr);
      break;
    }
    case 42:
      if (children) TreeRenameInject(arg);
      break;
    default:
      break;
  }
}

}  // namespace

// The test controls come in three groups: moving the pane (8-20), selection, drag and file
// operations (21-35), and the folder tree (40-42).
LRESULT HandleTestControl(AppContext& ctx, unsigned code, std::intptr_t arg) {
  PaneState& pane = Pane();
  // Set before the dispatch, so that code reaching the context through the pane finds it during
  // the control.
  pane.ctx = &ctx;
  const bool children = pane.created;
  // The groups are tested from the highest code down. A code that its group does not list, such as
  // 19 or 22, does nothing, and the result is 0 either way, so the caller cannot tell from it
  // whether a control ran.
  if (code >= 40) TreeControl(ctx, code, arg, children);
  else if (code >= 21) SelectionAndDragControl(ctx, code, arg, children);
  else NavigationControl(ctx, code, arg, children);
  return 0;
}

}  // namespace explorer
