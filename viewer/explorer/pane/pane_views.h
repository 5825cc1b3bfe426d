#pragma once
// What navigation and the listings ask of the pane's views: the tiles ahead of the files, the
// views' scroll and selection after a move, and the folder tree's follow-up of a move made
// beside the image.
#include <vector>

namespace app {
struct AppContext;
}  // namespace app

namespace explorer {

// The folder tiles of the archive folder shown, from the viewer's archive listing.
void BuildArchiveFolderTiles(app::AppContext& ctx);
// The up item and the tiles of both views, and their summary, from the pane's tiles. With
// `reloadNext` the views only take them: the caller resets the grid and reloads the details
// view right after, which lays them out and draws them.
void UpdateUpItemAndTiles(bool reloadNext = false);
// Both views scrolled to the top with an empty selection.
void ResetViewsToTop();
// The tile of the folder the up command came from gets the focus.
void SelectCameFromTile();
// Selects exactly these list entries in both views.
void SelectFileIndices(const std::vector<int>& indices);
// Whether list entry `index` is selected in the view shown.
bool IsFileSelected(int index);
// Asks the viewer to show the list selection.
void RequestViewerSync(app::AppContext& ctx);
// The selection's status and the preview pane.
void UpdatePreviewPane(app::AppContext& ctx);
// The views' rows again after the model changed, their selection kept.
void ReloadViewRows();
// A view's selection changed: the preview, the chrome and the throttled show in the viewer.
void OnViewSelectionChanged(app::AppContext& ctx);
// The list entry focused in the view of `mode` (0 the grid, else the details list); -1 for none.
int FocusedEntry(int mode);
// Selects list entry `index` alone in both views.
void SelectFromViewer(int index);

}  // namespace explorer
