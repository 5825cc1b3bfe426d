// The playlist edits of the browser: add the selection to a playlist, create, rename and
// delete playlists, remove the selected items of the shown one, and clean broken entries
// through the worker's existence checks. Each edit goes to the store at once, the view is
// read back from it, the playlist manager is told to re-read, and a store failure is a toast.
#include <algorithm>
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/sys/message_box.h"
#include "platform/window/window.h"
#include "viewer/browser/browser_host.h"
#include "viewer/browser/browser_window.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/playlistdb.h"
#include "viewer/output/slideshow.h"

using app::AppContext;
using foundation::Lang;

namespace browser {

using views::Notification;

namespace {

constexpr unsigned kErrorMs = 2500;
constexpr unsigned kInfoMs = 1500;

void Toast(AppContext& ctx, const char* key, unsigned ms) {
  if (browser::host::Browser(ctx).viewWnd)
    Notification::Show(browser::host::Browser(ctx).viewWnd, Lang(key), ms, Notification::Ordinary);
}

bool Confirm(AppContext& ctx, const char* textKey, const char* captionKey) {
  return MessageBoxW(browser::host::Browser(ctx).frameWnd, Lang(textKey), Lang(captionKey),
                     MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2) == IDOK;
}

bool Shows(const BrowserWindow& b, const std::wstring& name) { return b.playlistView && b.playlistName == name; }

}  // namespace

void BrowserWindow::AddSelectionToPlaylist(AppContext& ctx, int index) {
  BrowserWindow& b = browser::host::Browser(ctx);
  const std::vector<std::wstring> paths = BrowserWindow::SelectedPaths(ctx);
  if (paths.empty()) return;
  std::wstring name;
  const bool made = index < 0;
  if (made) {
    name = Lang("Playlist.DefaultName");
    if (!browser::host::PromptPlaylistName(b.frameWnd, name)) return;
    name = foundation::playlistdb::Create(name);
    if (name.empty()) {
      Toast(ctx, "Playlist.OpFailed", kErrorMs);
      return;
    }
  } else if (index < static_cast<int>(b.addToNames.size())) {
    name = b.addToNames[static_cast<std::size_t>(index)];
    if (name.empty()) return;
  } else {
    const std::vector<foundation::playlistdb::Playlist> all = foundation::playlistdb::LoadAll();
    if (index >= static_cast<int>(all.size())) return;
    name = all[static_cast<std::size_t>(index)].name;
  }
  const int added = foundation::playlistdb::AddItems(name, paths);
  if (added < 0) {
    Toast(ctx, "Playlist.OpFailed", kErrorMs);
    return;
  }
  Toast(ctx, added > 0 ? "Playlist.AddedToast" : "Playlist.AlreadyToast", kInfoMs);
  if (Shows(b, name)) BrowserWindow::RefreshPlaylistView(ctx);
  output::playlistmgr::RefreshItems();
  perf::Log("browser", "browser add n=%d added=%d new=%d list=%ls", static_cast<int>(paths.size()), added,
            made ? 1 : 0, name.c_str());
}

void BrowserWindow::CreatePlaylist(AppContext& ctx) {
  std::wstring name = Lang("Playlist.DefaultName");
  if (!browser::host::PromptPlaylistName(browser::host::Browser(ctx).frameWnd, name)) return;
  const std::wstring made = foundation::playlistdb::Create(name);
  if (made.empty()) {
    Toast(ctx, "Playlist.OpFailed", kErrorMs);
    return;
  }
  output::playlistmgr::RefreshItems();
  perf::Log("browser", "browser create %ls", made.c_str());
}

void BrowserWindow::RenamePlaylist(AppContext& ctx, const std::wstring& oldName) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (oldName.empty()) return;
  std::wstring name = oldName;
  if (!browser::host::PromptPlaylistName(b.frameWnd, name) || name == oldName) return;
  const std::wstring given = foundation::playlistdb::Rename(oldName, name);
  if (given.empty()) {
    Toast(ctx, "Playlist.OpFailed", kErrorMs);
    return;
  }
  if (Shows(b, oldName)) {
    b.playlistName = given;
    BrowserWindow::SetAddressText(ctx, BrowserWindow::PlaylistAddressText(ctx));
  }
  output::playlistmgr::RefreshItems();
  perf::Log("browser", "browser rename %ls -> %ls", oldName.c_str(), given.c_str());
}

void BrowserWindow::DeleteShownPlaylist(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!b.playlistView || b.playlistName.empty()) return;
  const std::wstring name = b.playlistName;
  if (!Confirm(ctx, "Playlist.DeleteConfirm", "Playlist.Delete")) return;
  if (!foundation::playlistdb::Delete(name)) {
    Toast(ctx, "Playlist.OpFailed", kErrorMs);
    return;
  }
  if (Shows(b, name)) {
    BrowserWindow::LeavePlaylistView(ctx, "leave");
    BrowserWindow::OnListChanged(ctx);
  }
  output::playlistmgr::RefreshItems();
  perf::Log("browser", "browser delete %ls", name.c_str());
}

void BrowserWindow::RemoveSelectedPlaylistItems(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!b.playlistView || b.playlistName.empty()) return;
  const std::vector<int> selected = BrowserWindow::SelectedIndices(ctx);
  if (selected.empty()) return;
  // From the highest index down, so the lower ones still name the items as shown.
  int failed = 0;
  for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
    if (*it >= static_cast<int>(b.playlistItems.size())) continue;
    const std::wstring& path = b.playlistItems[static_cast<std::size_t>(*it)];
    if (!foundation::playlistdb::RemoveItemAt(b.playlistName, *it, &path)) ++failed;
  }
  if (failed > 0) Toast(ctx, "Playlist.OpFailed", kErrorMs);
  b.selectedIndex = selected.front();
  b.multiSelection.clear();
  BrowserWindow::RefreshPlaylistView(ctx);
  output::playlistmgr::RefreshItems();
  perf::Log("browser", "browser remove-items n=%d left=%d", static_cast<int>(selected.size()),
            static_cast<int>(b.playlistItems.size()));
}

void BrowserWindow::CleanBrokenItems(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!b.playlistView || b.playlistName.empty() || b.playlistItems.empty()) return;
  if (!Confirm(ctx, "Playlist.CleanConfirm", "Playlist.CleanBroken")) return;
  if (!b.treeWorker.Started() && b.frameWnd) b.treeWorker.Start(b.frameWnd, true);
  const std::uint64_t token = ++b.requestSerial;
  b.cleanToken = token;
  b.treeWorker.PostPathCheck(token, b.playlistName, b.playlistItems);
  perf::Log("browser", "clean-broken probe n=%d list=%ls", static_cast<int>(b.playlistItems.size()),
            b.playlistName.c_str());
}

void BrowserWindow::OnPlaylistCheckResult(AppContext& ctx, shellitems::TreeWorkerResult& result) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (result.token == 0 || result.token != b.cleanToken) return;
  b.cleanToken = 0;
  BrowserWindow::OnCleanBrokenResult(ctx, result.text, result.missingPaths);
  // Whatever the check found: the probes answered while it ran are painted now.
  if (b.viewWnd) InvalidateRect(b.viewWnd, nullptr, FALSE);
}

void BrowserWindow::OnCleanBrokenResult(AppContext& ctx, const std::wstring& name,
                                        const std::vector<std::wstring>& missing) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (name.empty()) return;
  if (missing.empty()) {
    Toast(ctx, "Playlist.CleanNone", kInfoMs);
    return;
  }
  // The missing paths go in one transaction of the store, which reads the items left in the
  // same pass: one removal a transaction would hold the window for as many durable commits as
  // there are broken entries, and a second read of the playlist would only repeat that pass.
  // The items shown are what the store held at the last read; the pass moves them out where
  // they still are (only once the removal is committed), and the view takes the list left.
  std::vector<std::wstring> left, none;
  const int removed =
      foundation::playlistdb::RemovePathsAndRead(name, missing, Shows(b, name) ? b.playlistItems : none, left);
  if (removed < 0) {
    Toast(ctx, "Playlist.OpFailed", kErrorMs);
    return;
  }
  if (removed == 0) {
    Toast(ctx, "Playlist.CleanNone", kInfoMs);
    return;
  }
  for (const std::wstring& path : missing) {
    b.missingItems.erase(path);
    b.probesInFlight.erase(path);
  }
  if (Shows(b, name)) BrowserWindow::ShowPlaylistItems(ctx, std::move(left));
  output::playlistmgr::RefreshItems();
  perf::Log("browser", "clean-broken removed=%d list=%ls", removed, name.c_str());
}

}  // namespace browser
