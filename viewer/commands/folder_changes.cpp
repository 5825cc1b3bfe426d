// The folder watcher's batches applied to the list: the shown file follows its renames (or
// is decoded again when it was replaced through a temporary name), gives way to its
// neighbour when it was deleted, and the folder is listed again; and the thumbnail views
// rebuilt after the colour target changed.
#include <sys/stat.h>

#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/browser/browser_window.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/commands_host.h"
#include "viewer/commands/path_utils.h"
#include "viewer/engine/engine.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/views_host.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/views/window_entries.h"

using app::AppContext;

namespace commands {

using browser::BrowserWindow;
using browser::TileLayout;
using views::FilmStrip;
using views::GridView;
using views::WebtoonView;

namespace {

// Brings the file list and the current file in line with a batch of renames, and separately
// refreshes thumbnails in the views. Both ApplyFolderChanges forms lead to ApplyChanges, which
// tells the grid, follows the current path through the renames, drops the entry if its file is
// gone and then lists the folder again. That order matters, because the deletion test looks at the
// path the renames led to. The state it changes lives in the AppContext and is reached through the
// host accessors.
std::string Utf8(const std::wstring& w) { return plat::WideToUtf8(w); }

// A failed test counts as missing; a dangling symbolic link still names an entry.
bool Exists(const std::wstring& path) {
  struct stat st {};
  return ::lstat(plat::PathToOs(path).c_str(), &st) == 0;
}

// These overloads let the templates below read either form of batch with one body.
const std::wstring& OldOf(const filelist::PathChange& c) { return c.oldPath; }
const std::wstring& NewOf(const filelist::PathChange& c) { return c.newPath; }
const std::wstring& OldOf(const std::pair<std::wstring, std::wstring>& c) { return c.first; }
const std::wstring& NewOf(const std::pair<std::wstring, std::wstring>& c) { return c.second; }

// Follows cur through the batch: each hop takes the first pair whose old path is exactly
// cur. The pairs are indexed by old path once (the first pair of each path kept), so a
// batch costs linear time; a cycle stops after one hop more than there are pairs.
template <typename Pair>
bool FollowRenames(const std::vector<Pair>& changes, std::wstring& cur) {
  std::unordered_map<std::wstring, std::size_t> firstByOld;
  firstByOld.reserve(changes.size());
  for (std::size_t k = 0; k < changes.size(); ++k) firstByOld.emplace(OldOf(changes[k]), k);
  bool matched = false;
  // The order of the pairs does not matter: with b to c listed before a to b, a still ends at c. A
  // cycle of two pairs, a to b and b to a, makes three hops and ends at b.
  for (std::size_t hops = 0; hops <= changes.size(); ++hops) {
    const auto it = firstByOld.find(cur);
    if (it == firstByOld.end()) break;
    cur = NewOf(changes[it->second]);
    matched = true;
  }
  return matched;
}

// The list is empty: the watched folder is listed afresh, the viewer waiting for its entries.
void RelistWatchedFolder(AppContext& ctx) {
  const std::wstring folder = commands::host::FolderWatcherOf(ctx).Folder();
  if (folder.empty()) return;
  WebtoonView::SuspendForListMutation(ctx);
  views::host::EngineOf(ctx)->ApplyListRemoval();
  BrowserWindow::OnListChanged(ctx);
  if (views::host::Framed(ctx)) explorer::OnFileListChanged(ctx, 0);
  views::host::CurrentIndex(ctx) = -1;
  commands::host::OpenInFlight(ctx) = true;
  commands::host::AnchorWait(ctx) = true;
  commands::host::ListOpenPending(ctx) = true;
  views::host::GridViewOf(ctx).pendingIndex = -1;
  filelist::FileList& list = views::host::FileListOf(ctx);
  // The folder is passed with "/." appended; the root is handled apart so that it becomes "/." and
  // not "//.".
  list.SetFolderSource(folder == L"/" ? std::wstring(L"/.") : folder + L"/.", filelist::Recurse::Keep);
  list.StartEnumeration(window::ListSwappedCallback(ctx));
}

template <typename Pair>
void ApplyChanges(AppContext& ctx, const std::vector<Pair>& changes, const std::vector<filelist::PathChange>& forGrid) {
  const std::unique_ptr<engine::Engine>& engine = views::host::EngineOf(ctx);
  filelist::FileList& list = views::host::FileListOf(ctx);
  // A reference into the context, not a copy.
  const int& current = views::host::CurrentIndex(ctx);
  std::wstring& docPath = commands::host::DocPath(ctx);
  if (!engine || !views::host::SettingsOf(ctx).values.WatchFolder) return;
  {
    // Folder changes do not alter an archive's list, so the batch is dropped. The lock covers just
    // this test and is released before the calls on the list below.
    std::lock_guard<std::mutex> lock(list.Mutex());
    if (list.isArchive) return;
  }
  GridView::OnPathsChanged(ctx, forGrid);
  std::wstring cur;
  if (current >= 0) cur = list.PathAt(static_cast<std::uint64_t>(current));
  if (cur.empty()) cur = docPath;
  // An archive entry is not a file lstat could find; without this test it would be taken for
  // deleted and removed.
  const bool outsideArchive = !cur.empty() && !IsArchiveEntryPath(cur);
  if (outsideArchive && !changes.empty()) {
    const std::wstring old = cur;
    if (FollowRenames(changes, cur) && current >= 0) {
      // Follow the rename if the new path exists, or if neither does, in which case the deletion
      // test below removes the entry. Otherwise the old name is in use again: a.jpg to tmp and tmp
      // to a.jpg ends at tmp, which is missing while a.jpg exists, so the file was replaced in
      // place.
      if (Exists(cur) || !Exists(old)) {
        list.ReplacePath(static_cast<std::uint64_t>(current), cur);
        docPath = cur;
        std::wstring& errorPage = commands::host::ErrorPagePath(ctx);
        if (errorPage == old) {
          errorPage = cur;
          perf::Log("watch", "current renamed keeps load-error page -> %s", Utf8(cur).c_str());
        }
        if (views::host::ShownPath(ctx) == old) commands::host::ShownPathAfterRename(ctx) = cur;
        perf::Log("watch", "current renamed -> %s", Utf8(cur).c_str());
      } else {
        cur = old;
        perf::Log("watch", "current replaced in place -> %s", Utf8(cur).c_str());
        // The path is unchanged but the content behind it is new, so images decoded from the old
        // file must not be reused.
        engine->InvalidateDecodedCache();
      }
    }
  }
  // Also reached with an empty batch, so a plain deletion is noticed without any rename.
  if (outsideArchive && !Exists(cur)) {
    perf::Log("watch", "current deleted -> adjacent %s", Utf8(cur).c_str());
    RemoveCurrentEntry(ctx);
  }
  // Counted after the removal above, which may have taken the last entry.
  if (list.Count() != 0) ReenumerateFolderKeeping(ctx, std::wstring(), filelist::Recurse::Keep);
  else RelistWatchedFolder(ctx);
  perf::Log("watch", "apply renames=%zu count=%zu", changes.size(), list.Count());
}

}  // namespace

void ApplyFolderChanges(AppContext& ctx, const std::vector<filelist::PathChange>& changes) {
  ApplyChanges(ctx, changes, changes);
}

// The grid takes PathChange records, so the pairs are converted for it, first as the old path and
// second as the new.
void ApplyFolderChanges(AppContext& ctx, const std::vector<std::pair<std::wstring, std::wstring>>& changes) {
  std::vector<filelist::PathChange> forGrid;
  forGrid.reserve(changes.size());
  for (const auto& c : changes) forGrid.push_back({c.first, c.second});
  ApplyChanges(ctx, changes, forGrid);
}

// Cached thumbnails are dropped even for views that are not showing; the conditions decide on
// repaints and new requests. The int flags only feed the log line.
void RefreshColorTargetViews(AppContext& ctx, const char* why) {
  GridView::ClearThumbnailCache(ctx);
  int grid = 0;
  const HWND hwnd = views::host::Hwnd(ctx);
  if (views::host::GridViewOf(ctx).active) {
    grid = 1;
    if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
  }
  FilmStrip::ResetRequests(ctx);
  int film = 0;
  const bool filmWanted = views::host::SettingsOf(ctx).values.ShowFilmstrip || views::host::FilmStripOf(ctx).shown;
  if (filmWanted && FilmStrip::SuppressReason(ctx) == 0 && hwnd && !IsIconic(hwnd)) {
    film = 1;
    InvalidateRect(hwnd, nullptr, FALSE);
  }
  int xgrid = 0;
  explorer::ExpGridView& explorerGrid = explorer::Grid();
  if (explorerGrid.window) {
    // The cache is cleared before the requests, so that visible thumbnails are fetched anew. This
    // runs for a hidden grid too, as long as its window exists.
    explorerGrid.ClearThumbnailCache();
    explorer::GridLayout layout;
    explorerGrid.ComputeLayout(layout);
    explorerGrid.RequestVisibleThumbnails(layout);
    InvalidateRect(explorerGrid.window, nullptr, FALSE);
    xgrid = explorerGrid.IsVisible() ? 1 : 0;
  }
  int browser = 0;
  const BrowserWindow& browserWindow = commands::host::BrowserOf(ctx);
  if (browserWindow.frameWnd) {
    BrowserWindow::ClearThumbnailCache(ctx);
    // The playlist view skips the tile layout and its probes but is still repainted.
    if (!browserWindow.playlistView) {
      TileLayout layout;
      BrowserWindow::ComputeTileLayout(layout, ctx);
      BrowserWindow::RequestVisibleProbes(ctx, layout);
    }
    InvalidateRect(browserWindow.viewWnd, nullptr, FALSE);
    browser = 1;
  }
  perf::Log("shell", "color-target views refreshed why=%s grid=%d film=%d xgrid=%d browser=%d", why ? why : "?", grid,
            film, xgrid, browser);
}

}  // namespace commands
