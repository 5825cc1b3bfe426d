#pragma once
// What the batch dialog reads and asks of the viewer above it: the owner window, the viewer's
// list and shown file, the archive refusal and the file and folder pickers of the commands.
// The viewer's top (viewer/app) answers for its AppContext.
#include <string>
#include <vector>

#include "platform/win/types.h"

namespace app {
struct AppContext;
}  // namespace app

namespace output::host {

HWND OwnerWindow(app::AppContext& ctx);
// The shown file's path kept when no list entry is current.
std::wstring StandalonePath(app::AppContext& ctx);
// The path of the current list entry; empty when none is current.
std::wstring CurrentListPath(app::AppContext& ctx);
// Every path of the navigated list in list order, empty paths left out.
std::vector<std::wstring> ListPaths(app::AppContext& ctx);
bool IsArchiveFilePath(const std::wstring& path);
// The refusal notice of a container as a command's target.
void RefuseContainerTarget(app::AppContext& ctx, int cmd, const std::wstring& path, const char* at);
// The multi-selection picker; the first filter entry preselected.
bool PickFiles(HWND owner, const std::wstring& filterSpec, std::vector<std::wstring>& out);
bool PickFolder(HWND owner, const wchar_t* title, std::wstring& out);
// The viewer's list and view follow a file the rename tab moved.
void FollowRename(app::AppContext& ctx, const std::wstring& oldPath, const std::wstring& newPath);

}  // namespace output::host
