// How the pane looks without changing what it shows: the grid's cell size in six steps, the
// options read again after the options dialog, and the folder tree beside the image.
#include <algorithm>

#include "core/base/perf_log.h"
#include "platform/window/window.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/explorer_settings.h"
#include "viewer/explorer/frame/frame_host.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_host.h"
#include "viewer/explorer/pane/pane_layout.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/explorer/tree/folder_tree.h"
#include "viewer/filelist/file_list.h"

using app::AppContext;
using views::UiState;

namespace explorer {
namespace {

bool Framed(AppContext& ctx) { return *explorer::host::Link(ctx).framed; }

// A REG_DWORD of the Explorer key, the default when it is missing or of another type.
DWORD ReadOption(const wchar_t* name, DWORD fallback) {
  DWORD v = 0;
  return explorer::ReadExplorerDword(name, v) ? v : fallback;
}

void LoadTreeRootOnce() {
  PaneState& pane = Pane();
  if (pane.treeRootsFilled) return;
  FolderTree().LoadRoot();
  pane.treeRootsFilled = true;
}

}  // namespace

bool SetCellSizeStep(AppContext& ctx, int step, const char* why) {
  PaneState& pane = Pane();
  if (!pane.inited) return false;
  pane.ctx = &ctx;
  const float size = kCellSizes[std::clamp(step, 0, 5)];
  if (size == pane.gridCellDip) return false;
  ExpGridView& grid = Grid();
  // With its window the grid lays out again and asks for the thumbnails now in view; without
  // it the size waits in the grid for its creation.
  if (pane.created) grid.SetCellSize(size);
  else grid.SnapCellSize(size);
  pane.gridCellDip = grid.cellSize;
  WriteExplorerDword(L"GridCellSize", static_cast<int>(pane.gridCellDip));
  if (Framed(ctx)) explorer::RefreshChrome(ctx);
  perf::Log("uimode", "list cellsize dip=%.0f step=%d why=%s", pane.gridCellDip, CellSizeStep(pane.gridCellDip),
            why ? why : "");
  return true;
}

void ApplyOptions(AppContext& ctx) {
  PaneState& pane = Pane();
  if (!pane.inited) return;
  pane.ctx = &ctx;
  const bool tree = ReadOption(L"TreePane", 1) != 0;
  const bool preview = ReadOption(L"PreviewPane", 1) != 0;
  const bool treeInImage = ReadOption(L"TreeInImage", 0) != 0;
  const DWORD cell = ReadOption(L"GridCellSize", 160);
  const bool info = ReadOption(L"GridInfoLine", 1) != 0;
  bool changed = false;
  if (tree != pane.treePane || preview != pane.previewPane) {
    pane.treePane = tree;
    pane.previewPane = preview;
    if (pane.visible) {
      UpdatePaneVisibility();
      LayoutPane(pane.area);
      if (pane.treePane && pane.created && !pane.loc.empty()) FolderTree().RevealPath(pane.loc);
    }
    changed = true;
  }
  if (treeInImage != pane.treeInImage) {
    pane.treeInImage = treeInImage;
    // In the list state the choice waits for the next entry to the image state.
    if (Framed(ctx) && !explorer::host::Fullscreen(ctx) && explorer::CurrentState(ctx) == UiState::Image) {
      ShowImageTree(ctx, treeInImage);
      explorer::Layout(ctx);
    }
    changed = true;
  }
  const float snapped = SnapCellSize(cell);
  if (pane.created) {
    ExpGridView& grid = Grid();
    if (grid.SetCellSize(snapped)) changed = true;
    pane.gridCellDip = grid.cellSize;
    if (info != grid.infoLine) {
      grid.infoLine = info;
      pane.gridInfoLine = info;
      grid.Repaint();
    }
  }
  if (changed && pane.frameWindow) InvalidateRect(pane.frameWindow, nullptr, TRUE);
  if (Framed(ctx)) explorer::RefreshChrome(ctx);
  perf::Log("uimode", "list options applied tree=%d preview=%d treeInImage=%d cell=%.0f info=%d changed=%d",
            tree ? 1 : 0, preview ? 1 : 0, treeInImage ? 1 : 0, snapped, info ? 1 : 0, changed ? 1 : 0);
}

void ShowImageTree(AppContext& ctx, bool shown) {
  PaneState& pane = Pane();
  if (!pane.inited) return;
  pane.ctx = &ctx;
  if (shown && !pane.created) EnsureChildren(ctx);
  // Without the windows there is no tree to show, whatever was asked.
  if (!pane.created) {
    pane.imageTreeShown = false;
    return;
  }
  if (shown == pane.imageTreeShown) return;
  pane.imageTreeShown = shown;
  if (shown && pane.loc.empty() && host::ViewerFileList(ctx).Count() > 0) {
    // The tree then reveals the folder of the image shown.
    FollowViewerLocation(ctx);
    UpdatePaneVisibility();
  } else {
    UpdatePaneVisibility();
    if (!shown) {
      perf::Log("uimode", "list image-tree shown=%d loc=%ls", 0, pane.loc.c_str());
      return;
    }
  }
  LoadTreeRootOnce();
  if (!pane.loc.empty()) FolderTree().RevealPath(pane.loc);
  perf::Log("uimode", "list image-tree shown=%d loc=%ls", 1, pane.loc.c_str());
}

}  // namespace explorer
