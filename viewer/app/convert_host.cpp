// The batch dialog's view of the viewer: each answer read from AppContext or handed to the
// commands' own steps.
#include "viewer/output/convert_host.h"

#include "viewer/app/app_context.h"
#include "viewer/commands/command_target.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/file_dialogs.h"
#include "viewer/commands/rename.h"

namespace output::host {

// Supplies the batch dialog with the paths it can work on and hands its pickers, refusals and
// renames to the command code. Paths are returned by value, so a later change to the list does not
// disturb what the dialog holds.
HWND OwnerWindow(app::AppContext& ctx) { return ctx.hwnd; }

std::wstring StandalonePath(app::AppContext& ctx) { return ctx.nav.docPath; }

std::wstring CurrentListPath(app::AppContext& ctx) {
  // Tested before the cast, which would turn -1 into a huge unsigned index.
  if (ctx.nav.currentIndex < 0) return {};
  return ctx.fileList.PathAt(static_cast<std::uint64_t>(ctx.nav.currentIndex));
}

std::vector<std::wstring> ListPaths(app::AppContext& ctx) {
  std::vector<std::wstring> paths;
  const std::size_t n = ctx.fileList.Count();
  paths.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::wstring path = ctx.fileList.PathAt(i);
    // Entries without a path are left out, so positions can shift against the list: "a", "", "c"
    // gives "a", "c", with "c" at 1 instead of 2.
    if (!path.empty()) paths.push_back(std::move(path));
  }
  return paths;
}

bool IsArchiveFilePath(const std::wstring& path) { return commands::IsArchiveFilePath(path); }

void RefuseContainerTarget(app::AppContext& ctx, int cmd, const std::wstring& path, const char* at) {
  commands::RefuseContainerTarget(ctx, cmd, path, at);
}

bool PickFiles(HWND owner, const std::wstring& filterSpec, std::vector<std::wstring>& out) {
  // Handed over by address and then dropped, so a value written to it does not reach the caller.
  std::uint32_t type = 1;
  return commands::PickFiles(owner, nullptr, filterSpec, 1, &type, out);
}

bool PickFolder(HWND owner, const wchar_t* title, std::wstring& out) { return commands::PickFolder(owner, title, out); }

void FollowRename(app::AppContext& ctx, const std::wstring& oldPath, const std::wstring& newPath) {
  commands::FollowRenamedFile(ctx, oldPath, newPath);
}

}  // namespace output::host
