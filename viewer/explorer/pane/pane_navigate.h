#pragma once
// Every change of the pane's location: files go to the viewer, folders, archives and shell
// locations become the location, refusals are toasted, and slow paths are probed off the UI
// thread first.
#include <string>

#include "platform/fs/file_api.h"
#include "platform/win/types.h"
#include "viewer/explorer/pane/location.h"

namespace app {
struct AppContext;
}  // namespace app

namespace explorer {

// What navigation already knows of a path, handed from a probe to the resolution.
struct ProbeInfo {
  bool known = false;
  DWORD attributes = INVALID_FILE_ATTRIBUTES;
  std::wstring path;  // the container part of the probed path
  // The attributes of a location outside an archive; none for an entry path.
  DWORD AttributesOf(const Location& loc) const;
};

// How a navigation came: a step through the history (which keeps the history as it is), or
// a click in the folder tree (whose selection the list then follows).
struct NavigateHow {
  bool fromHistory = false;
  bool treeNav = false;
};

// A location given as text is parsed here, once; one parsed already goes on as it is.
bool Navigate(app::AppContext& ctx, const std::wstring& path, NavigateHow how = {});
bool NavigateTo(app::AppContext& ctx, const Location& loc, NavigateHow how = {});
// The up command: the parent of the pane's location.
void GoUp(app::AppContext& ctx);
// A step back and forward in the history.
void GoBack(app::AppContext& ctx);
void GoForward(app::AppContext& ctx);
bool NavigatePath(app::AppContext& ctx, const std::wstring& path, bool fromHistory);
bool NavigateResolved(app::AppContext& ctx, const Location& loc, NavigateHow how, const ProbeInfo& info);
void StartProbe(const Location& loc, NavigateHow how);
void OnProbeResults(app::AppContext& ctx);
// Timer 155: the probe took too long.
void OnProbeTimeout();
void FinishTreeNavInImage(app::AppContext& ctx);
bool IsCurrentSource(app::AppContext& ctx, const std::wstring& archivePath, const std::wstring& folder);
bool ViewerShowsShellFolderList(app::AppContext& ctx);
// The location of the viewer's list: empty for an explicit list; the archive (and the folder
// of the current entry inside it); the source folder.
std::wstring ViewerListLocation(app::AppContext& ctx);
// The viewer's list is still the early listing of the start folder (BeginEarlyListing).
bool EarlyListingCurrent(app::AppContext& ctx);
// A navigation to `location` settles the early listing: its start time when it lists
// `location` and nothing opened since (the pane then takes it), else -1 with the listing
// forgotten. -1 also when there is none.
double TakeEarlyListing(app::AppContext& ctx, const std::wstring& location);
// A taken early listing that ended while the frame was built: the grid's cells in view are
// asked for their thumbnails at once, before the list's end reaches the pane. One still
// running has the engine ask for the files of the first cells as it ends.
void RequestThumbnailsOfTakenListing(app::AppContext& ctx);
// A toast of 2200 ms through the viewer's notifications.
void PaneToast(const char* langKey);

}  // namespace explorer
