// The explorer pane's view of the viewer: its list, its sort and the window's opening steps.
#include "viewer/explorer/pane/pane_host.h"

#include "viewer/app/app_context.h"
#include "viewer/commands/commands.h"
#include "viewer/window/app_window.h"
#include "viewer/window/opening/opening.h"

using views::Notification;

namespace explorer::host {

filelist::FileList& ViewerFileList(app::AppContext& ctx) { return ctx.fileList; }

engine::Engine* ViewerEngine(app::AppContext& ctx) { return ctx.engine.get(); }

// Both pointers are written unconditionally, so neither may be null.
void ViewerSort(app::AppContext& ctx, int* sortType, bool* reverse) {
  *sortType = static_cast<int>(ctx.settings.values.SortType);
  *reverse = ctx.settings.values.SortReverse;
}

// Only intent 1 means a start-up open; 0, 2 or any other value is treated as the user's own.
void OpenFile(app::AppContext& ctx, const std::wstring& path, int intent) {
  window::OpenFile(ctx, path, intent == 1 ? window::OpenIntent::Startup : window::OpenIntent::User);
}

void OpenFolder(app::AppContext& ctx, const std::wstring& path, int intent) {
  // Recursion is fixed to off here, so a caller cannot ask for subfolders through this call.
  window::OpenFolder(ctx, path, filelist::Recurse::Off,
                     intent == 1 ? window::OpenIntent::Startup : window::OpenIntent::User);
}

void OpenShellFolderList(app::AppContext& ctx, std::vector<std::wstring> files, std::vector<std::uint64_t> sizes,
                         const std::wstring& anchor, bool sameListing) {
  // The two vectors arrive by value and are moved on, which spares a second copy of a long
  // listing.
  window::OpenShellFolderList(ctx, std::move(files), std::move(sizes), anchor, sameListing);
}

void NavigateTo(app::AppContext& ctx, int index) { commands::NavigateTo(ctx, index); }

filelist::FolderWatcher& ViewerFolderWatcher(app::AppContext& ctx) { return ctx.folderWatcher; }

bool WebtoonActive(app::AppContext& ctx) { return ctx.webtoonView.active; }

std::wstring ViewerNotice(app::AppContext& ctx, bool* active) {
  const Notification& n = ctx.notification;
  // The end of the duration still counts as active: with a start of 1000 and a duration of 1500, a
  // reading of 2500 is active and 2501 is not. A caller that needs only the text may pass null.
  if (active) *active = !n.toastText.empty() && n.Now() - n.toastStart <= n.toastDuration;
  // The text comes back even after the toast has run out, so only the active flag tells whether it
  // is current.
  return n.toastText;
}
bool RecentFilesEnabled(app::AppContext& ctx) { return ctx.settings.values.RecentFilesEnabled; }

bool ReenumerationDeferred(app::AppContext& ctx) { return ctx.deferred.deferredReenum.pending; }

}  // namespace explorer::host
