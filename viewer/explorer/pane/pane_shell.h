#pragma once
// The listings the pane hands to its own tree worker: the files, folders and archives of a
// "shell:" location (a partial chunk shown at once, the final result merged with what the
// user did meanwhile) and the folder and archive tiles of a file-system folder.
#include <string>

namespace app {
struct AppContext;
}  // namespace app
namespace shellitems {
struct TreeWorkerResult;
}  // namespace shellitems

namespace explorer {

struct Location;

// Lists a shell location's items; nothing for any other location.
void StartShellEnum(app::AppContext& ctx, const Location& loc, const std::wstring& keepPath);
// Asks for a file-system folder's folder and archive tiles; nothing for an archive's entry path
// or a shell location.
void RequestFolderTiles(const std::wstring& path);
void RequestFolderTiles(const Location& loc);
// WM_APP+23 on the frame window: drains the worker's finished results.
void OnBrowserWorkerResults(app::AppContext& ctx);
void OnShellEnumResult(app::AppContext& ctx, shellitems::TreeWorkerResult& result);
void OnShellEnumFailed(app::AppContext& ctx, int reason);
// The tiles from a result's child entries, in the worker's order.
void ReplaceTiles(const shellitems::TreeWorkerResult& result);

}  // namespace explorer
