#pragma once
// What the explorer pane asks of the viewer above it: its file list, its sort settings and the
// three ways of opening something. viewer/app/pane_host.cpp answers each for AppContext.
#include <cstdint>
#include <string>
#include <vector>

namespace app {
struct AppContext;
}  // namespace app

namespace engine {
class Engine;
}

namespace filelist {
class FileList;
class FolderWatcher;
}

namespace explorer::host {

filelist::FileList& ViewerFileList(app::AppContext& ctx);
// The viewer's decode engine; null before the start made it.
engine::Engine* ViewerEngine(app::AppContext& ctx);
// The viewer's SortType and SortReverse settings.
void ViewerSort(app::AppContext& ctx, int* sortType, bool* reverse);
// window::OpenFile with OpenIntent `intent` (0 user, 1 start-up).
void OpenFile(app::AppContext& ctx, const std::wstring& path, int intent);
// window::OpenFolder of the folder alone (Recurse 1) with OpenIntent `intent`.
void OpenFolder(app::AppContext& ctx, const std::wstring& path, int intent);
void OpenShellFolderList(app::AppContext& ctx, std::vector<std::wstring> files, std::vector<std::uint64_t> sizes,
                         const std::wstring& anchor, bool sameListing);

// commands::NavigateTo: the viewer shows list entry `index`.
void NavigateTo(app::AppContext& ctx, int index);
// The viewer's folder watcher.
filelist::FolderWatcher& ViewerFolderWatcher(app::AppContext& ctx);
// The viewer shows its continuous strip (webtoon view).
bool WebtoonActive(app::AppContext& ctx);
// The viewer's in-canvas toast text (empty: none) and whether its time still runs.
std::wstring ViewerNotice(app::AppContext& ctx, bool* active);
// The viewer's RecentFilesEnabled setting.
bool RecentFilesEnabled(app::AppContext& ctx);
// A listing of the viewer's folder waits for the one in progress to end (timer 161).
bool ReenumerationDeferred(app::AppContext& ctx);

}  // namespace explorer::host
