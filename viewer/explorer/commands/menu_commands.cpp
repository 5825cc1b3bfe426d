// The explorer's own commands: view modes, panes, history, favourites, selection, new folder,
// refresh, properties and cell size. The viewer's dispatcher offers them every id of the
// explorer's block first.
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/fs/file_api.h"
#include "platform/window/window.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/file_lists.h"
#include "viewer/explorer/commands/list_commands.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/explorer_settings.h"
#include "viewer/explorer/frame/frame_host.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/explorer_paths.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_host.h"
#include "viewer/explorer/pane/pane_layout.h"
#include "viewer/explorer/pane/pane_lists.h"
#include "viewer/explorer/pane/pane_navigate.h"
#include "viewer/explorer/pane/pane_shell.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/explorer/pane/pane_views.h"
#include "viewer/explorer/tree/folder_tree.h"
#include "viewer/explorer/treeops/tree_node_class.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/command_ids.h"

using app::AppContext;
using views::UiState;

namespace explorer {

using namespace cmdid;

namespace {

bool Framed(AppContext& ctx) { return *explorer::host::Link(ctx).framed; }

bool FrameShowsList(AppContext& ctx) { return Framed(ctx) && explorer::CurrentState(ctx) == UiState::List; }

// Repaints the whole frame with its background erased, and does nothing while there is no frame
// window.
void Invalidate() {
  if (HWND f = Pane().frameWindow) InvalidateRect(f, nullptr, TRUE);
}

std::wstring CurrentEntryPath(AppContext& ctx) {
  const int nav = explorer::host::CurrentIndex(ctx);
  if (nav < 0) return {};
  return host::ViewerFileList(ctx).PathAt(static_cast<std::uint64_t>(nav));
}

// The tree has two independent switches, one for the list view and one for the image view, each
// stored under its own setting. Which one is flipped depends on what the frame shows at the
// moment.
void ToggleTree(AppContext& ctx) {
  PaneState& pane = Pane();
  if (FrameShowsList(ctx)) {
    pane.treePane = !pane.treePane;
    explorer::WriteExplorerDword(L"TreePane", pane.treePane ? 1 : 0);
    UpdatePaneVisibility();
    explorer::Layout(ctx);
    // A tree that has just appeared is brought to the current location; when it is being hidden,
    // or there is no location yet, there is nothing to reveal.
    if (pane.treePane && pane.created && !pane.loc.empty()) FolderTree().RevealPath(pane.loc);
    Invalidate();
    RefreshFrameChrome();
    return;
  }
  pane.treeInImage = !pane.treeInImage;
  explorer::WriteExplorerDword(L"TreeInImage", pane.treeInImage ? 1 : 0);
  // Outside the frame or in fullscreen only the stored switch changes, and the layout is left
  // alone.
  if (Framed(ctx) && !explorer::host::Fullscreen(ctx)) {
    ShowImageTree(ctx, pane.treeInImage);
    explorer::Layout(ctx);
    Invalidate();
  }
  RefreshFrameChrome();
  perf::Log("uimode", "list tree-in-image=%d", pane.treeInImage ? 1 : 0);
}

void TogglePreview(AppContext& ctx) {
  PaneState& pane = Pane();
  pane.previewPane = !pane.previewPane;
  explorer::WriteExplorerDword(L"PreviewPane", pane.previewPane ? 1 : 0);
  UpdatePaneVisibility();
  explorer::Layout(ctx);
  Invalidate();
  RefreshFrameChrome();
}

// Favourites whose folders are gone are dropped. A favourite on a slow mount (a network
// share, a removable or optical drive) is kept untested: it may only be unplugged, and asking
// it would stall the window.
void PruneFavourites() {
  // The survivors are collected in their old order, which matters because the favourites menu
  // addresses them by position.
  PaneState& pane = Pane();
  const std::size_t before = pane.favDirs.size();
  std::vector<std::wstring> kept;
  for (const std::wstring& f : pane.favDirs) {
    if (IsSlowDrivePath(f) || GetFileAttributesW(f.c_str()) != INVALID_FILE_ATTRIBUTES) kept.push_back(f);
  }
  pane.favDirs = std::move(kept);
  SaveFavorites();
  perf::Log("uimode", "list fav prune %zu->%zu", before, pane.favDirs.size());
}

// Selects every file in the current view. Mode 0 is the grid, which does this itself; the other
// modes go through the model, whose rows have to be translated into file indices because
// SelectFileIndices works with those.
void SelectAllFiles() {
  PaneState& pane = Pane();
  if (!pane.created) return;
  if (pane.viewMode == 0) {
    Grid().SelectAll();
    return;
  }
  // The details list: every file row, never the up item or the tiles.
  std::vector<int> all;
  for (int row = 0; row < pane.model.RowCount(); ++row) all.push_back(pane.model.RowToIndex(row));
  SelectFileIndices(all);
}

// Creates a folder in the current location, then brings the tiles and the tree up to date. Shell
// locations, archives and an empty location are refused first, as none of them is a plain folder
// on disk.
void NewFolder(AppContext& ctx) {
  PaneState& pane = Pane();
  if (IsShellLocation(pane.loc)) {
    PaneToast("Explorer.VirtualFolderDenied");
    perf::Log("uimode", "list new-folder denied (virtual)");
    return;
  }
  if (!pane.arc.empty() || pane.loc.find(L"::") != std::wstring::npos || pane.loc.empty()) {
    PaneToast("Explorer.ArchiveEntryReadOnly");
    perf::Log("uimode", "list new-folder denied (archive)");
    return;
  }
  std::wstring created;
  const bool ok = commands::CreateNewFolder(pane.loc, created);
  perf::Log("uimode", "list new-folder ok=%d %ls", ok ? 1 : 0, created.c_str());
  if (!ok) return;
  RequestFolderTiles(pane.loc);
  const double t0 = perf::NowMs();
  ExpFolderTree& tree = FolderTree();
  std::vector<HTREEITEM> items;
  tree.FindItemsByPath(pane.loc, items);
  const double t1 = perf::NowMs();
  // The tree may hold no node for this folder, for instance when its branch was never opened; then
  // nothing is left to refresh.
  if (items.empty()) return;
  for (size_t i = 0; i < items.size(); ++i)
    if (i == 0 || tree.ContainsItem(items[i])) tree.RefreshItem(items[i], false);
  perf::Log("explorer", "tree refresh-path hits=%zu match_ms=%.1f total_ms=%.1f path=%ls", items.size(), t1 - t0,
            perf::NowMs() - t0, pane.loc.c_str());
}

// Reloads the current location in one of three ways: a shell location is enumerated again, a plain
// folder is re-read together with its tiles and tree node, and an archive is opened anew.
void Refresh(AppContext& ctx) {
  PaneState& pane = Pane();
  if (pane.loc.empty()) return;
  perf::Log("uimode", "list refresh %ls", pane.loc.c_str());
  if (IsShellLocation(pane.loc)) {
    // The current entry is read before OnSourceSwap, while the old list is still in place, so that
    // it can be found again in the new one.
    const std::wstring keep = CurrentEntryPath(ctx);
    OnSourceSwap(perf::NowMs());
    StartShellEnum(ctx, ParseLocation(pane.loc), keep);
    RefreshFrameChrome();
    return;
  }
  if (pane.arc.empty()) {
    commands::ReenumerateFolderKeeping(ctx, std::wstring(), 2);
    RequestFolderTiles(pane.loc);
    FolderTree().ManualRefresh(pane.loc);
    return;
  }
  // The archive is looked at first, except on a slow mount, where the question itself could stall
  // the window. If it is gone, is a folder or is named by a path with "::", a toast is shown and
  // the present list stays.
  if (!IsSlowDrivePath(pane.arc)) {
    const DWORD a = GetFileAttributesW(pane.arc.c_str());
    if (pane.arc.find(L"::") != std::wstring::npos || a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) {
      PaneToast("Explorer.PathNotFound");
      return;
    }
  }
  const std::wstring keep = CurrentEntryPath(ctx);
  // Has to be set before OpenFile, so that the selection is already waiting when the list arrives.
  // With no current entry, the pending list is left untouched.
  if (!keep.empty()) pane.pendingSelPaths = {keep};
  OnSourceSwap(perf::NowMs());
  host::OpenFile(ctx, pane.arc, 1);
  RefreshFrameChrome();
}

}  // namespace

// Returns whether the id belongs to the explorer, not whether the command did anything: a true
// result ends the dispatcher's search. Two id ranges are claimed, and ids between them are left to
// others.
bool HandleMenuCommand(AppContext& ctx, unsigned id) {
  const bool ours = (id >= kExplorerViewImage && id <= kExplorerRefresh) ||
                    (id >= kExplorerFavFirst && id <= kExplorerCellSmaller);
  if (!ours) return false;
  PaneState& pane = Pane();
  // Before the pane is set up its ids are swallowed without effect, so no other handler gets them.
  if (!pane.inited) return true;
  pane.ctx = &ctx;
  switch (id) {
    case kExplorerViewImage:
      // Opening the selected item is tried first; only if ActivateSelection reports that it did
      // nothing is the view switched to the image directly.
      if (Framed(ctx) && !explorer::host::Fullscreen(ctx) && explorer::CurrentState(ctx) == UiState::List &&
          !ActivateSelection(ctx, "menu-image"))
        explorer::SetState(ctx, UiState::Image, "menu-image");
      return true;
    case kExplorerToolThumbs: case kExplorerToolDetails: case kExplorerToolList:
      // The mode is the distance from the first tool id, so these three ids must stay consecutive
      // and in the order of the modes, with thumbnails as mode 0.
      SetViewMode(ctx, id - kExplorerToolThumbs);
      return true;
    case kExplorerTreePane: ToggleTree(ctx); return true;
    case kExplorerPreviewPane: TogglePreview(ctx); return true;
    case kExplorerNavBack: GoBack(ctx); return true;
    case kExplorerNavForward: GoForward(ctx); return true;
    case kExplorerNavUp: GoUp(ctx); return true;
    case kExplorerHistoryMenu: ShowHistoryMenu(ctx, nullptr, 0); return true;
    case kExplorerFavToggle: ToggleFavourite(LexicalContainer(pane.loc)); return true;
    case kExplorerFavPrune: PruneFavourites(); return true;
    case kExplorerSelectAll: SelectAllFiles(); return true;
    case kExplorerNewFolder: NewFolder(ctx); return true;
    case kExplorerRefresh: Refresh(ctx); return true;
    case kExplorerProperties:
      if (pane.created) ShowSelectionProperties();
      return true;
    case kExplorerCellLarger: case kExplorerCellSmaller:
      // The stored cell size is turned into its step and moved by one: from step 2, larger asks
      // for 3 and smaller for 1.
      SetCellSizeStep(ctx, CellSizeStep(pane.gridCellDip) + (id == kExplorerCellLarger ? 1 : -1), "menu");
      return true;
    default:
      break;
  }
  if (id >= kExplorerFavFirst && id <= kExplorerFavLast) {
    const size_t n = id - kExplorerFavFirst;
    // The id range is fixed while the list varies. With three favourites the valid offsets are 0
    // to 2; an id beyond them is consumed and goes nowhere.
    if (n < pane.favDirs.size()) NavigatePath(ctx, pane.favDirs[n], false);
    return true;
  }
  if (id >= kExplorerCellSize0 && id <= kExplorerCellLast) {
    SetCellSizeStep(ctx, static_cast<int>(id - kExplorerCellSize0), "menu");
    return true;
  }
  return true;
}

}  // namespace explorer
