// The pane's two views after a change of the location's tiles or rows: the up item, the tiles
// ahead of the files, and the reload that drops or keeps the selection.
#include "viewer/explorer/pane/pane_views.h"

#include "viewer/explorer/details/details_view.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/explorer_paths.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/foundation/lang.h"

using foundation::Lang;

namespace explorer {

void UpdateUpItemAndTiles(bool reloadNext) {
  PaneState& pane = Pane();
  const bool up = pane.created && !pane.loading && !pane.loc.empty() && CanGoUp() && !ParentLocation().empty();
  const std::wstring label = Lang("Browser.TileUp");
  ExpGridView& grid = Grid();
  if (grid.hasUpTile != up || grid.upTileLabel != label) {
    grid.hasUpTile = up;
    grid.upTileLabel = label;
    grid.focusedTile = -1;
    if (grid.window && !reloadNext) {
      GridLayout l;
      grid.ComputeLayout(l);
      grid.ClampScroll(l);
      grid.Repaint();
    }
  }
  Details().SetUpItem(up, label);
  // A filtered list and a listing still loading show files only.
  const bool none = !pane.model.filterText.empty() || pane.loading;
  std::vector<GridTile> shown = none ? std::vector<GridTile>{} : pane.tiles;
  std::vector<bool> archives = none ? std::vector<bool>{} : pane.tileIsArchive;
  if (reloadNext) {
    grid.StoreTiles(shown, archives);
    Details().StoreTiles(std::move(shown), std::move(archives));
    return;
  }
  grid.SetTiles(shown, archives);
  Details().SetTiles(std::move(shown), std::move(archives));
}

void ResetViewsToTop() {
  if (!Pane().created) return;
  Grid().ResetForList(false);
  Details().Reload(false);
}

void ReloadViewRows() {
  if (!Pane().created) return;
  Grid().OnRowsChanged(true);
  Details().Reload(true);
}

}  // namespace explorer
