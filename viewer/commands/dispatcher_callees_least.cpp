// Off forms of the commands the dispatcher hands work to: each does nothing, and those that
// answer report that nothing was done (no folder was chosen, no undo started), so no caller
// shows a success.
#include <functional>
#include <string>
#include <vector>

#include "viewer/commands/dispatcher.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/app/app_context.h"

namespace commands {

[[gnu::weak]] void SetRating(AppContext&, int) {}
[[gnu::weak]] void TogglePickFlag(AppContext&, bool) {}
[[gnu::weak]] void ShowInExplorer(AppContext&) {}
[[gnu::weak]] void OpenNewWindow(AppContext&) {}
[[gnu::weak]] void OpenInExternalEditor(AppContext&) {}
[[gnu::weak]] void SetTargetAsWallpaper(AppContext&) {}
[[gnu::weak]] void OpenGpsMap(AppContext&, int) {}
[[gnu::weak]] void SaveToAlbum(AppContext&, int) {}
[[gnu::weak]] void EditDateTaken(AppContext&) {}
[[gnu::weak]] void EditGps(AppContext&) {}
[[gnu::weak]] void ToggleBookmark(AppContext&) {}
[[gnu::weak]] void AddTargetToPlaylist(AppContext&, int) {}
[[gnu::weak]] void AddToPlaylist(AppContext&, const std::wstring&, const std::wstring&, bool) {}
[[gnu::weak]] void ShowOptions(AppContext&) {}

}  // namespace commands
