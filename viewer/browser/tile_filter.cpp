// The browser's tile model: the folder tiles of the location (the parent tile first, the
// folders of an open archive, or a folder listing from the tree worker), and the name and star
// filter over them and the viewer's list.
#include <algorithm>
#include <cwctype>
#include <string>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/shell/shell_files.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/browser/browser_host.h"
#include "viewer/browser/browser_window.h"
#include "viewer/browser/navigation.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/lang.h"
#include "viewer/metadata/rating.h"
#include "viewer/shellitems/shell_paths.h"
#include "viewer/shellitems/tree_worker.h"

using app::AppContext;
using foundation::Lang;

namespace browser {

namespace {

// Case-blind by code point.
bool ContainsNoCase(const std::wstring& text, const std::wstring& part) {
  // Needed for an empty text: std::search would return begin(), which is also end(), and the empty
  // part would count as not found.
  if (part.empty()) return true;
  const auto it = std::search(text.begin(), text.end(), part.begin(), part.end(), [](wchar_t a, wchar_t b) {
    return std::towlower(static_cast<wint_t>(a)) == std::towlower(static_cast<wint_t>(b));
  });
  return it != text.end();
}

// Natural order of labels: runs of digits compare by value.
bool NaturalLess(const std::wstring& a, const std::wstring& b) {
  std::size_t i = 0, j = 0;
  // Each round consumes one run of digits from both labels, or one character from both.
  while (i < a.size() && j < b.size()) {
    if (std::iswdigit(static_cast<wint_t>(a[i])) && std::iswdigit(static_cast<wint_t>(b[j]))) {
      std::size_t ie = i, je = j;
      while (ie < a.size() && std::iswdigit(static_cast<wint_t>(a[ie]))) ++ie;
      while (je < b.size() && std::iswdigit(static_cast<wint_t>(b[je]))) ++je;
      // Skips leading zeros but keeps the last digit, so "000" still compares as "0".
      std::size_t ia = i, jb = j;
      while (ia + 1 < ie && a[ia] == L'0') ++ia;
      while (jb + 1 < je && b[jb] == L'0') ++jb;
      // With the zeros gone, the longer run is the larger number, so "img9" comes before "img10".
      // Runs of equal length compare digit by digit. Nothing is converted to an integer, so a long
      // run can't overflow.
      if (ie - ia != je - jb) return ie - ia < je - jb;
      const int c = a.compare(ia, ie - ia, b, jb, je - jb);
      if (c != 0) return c < 0;
      i = ie;
      j = je;
      continue;
    }
    const wint_t x = std::towlower(static_cast<wint_t>(a[i])), y = std::towlower(static_cast<wint_t>(b[j]));
    if (x != y) return x < y;
    ++i;
    ++j;
  }
  // One label is used up here, and the one with less left goes first. Equal labels give false, as
  // std::sort requires; "a01" and "A1" also count as equal.
  return a.size() - i < b.size() - j;
}

// The stars asked for by a filter of exactly "*1" to "*5", so "*3" gives 3. Everything else, such
// as "*", "*6" or "*3 ", gives 0 and is matched as a name.
int StarFilter(const std::wstring& text) {
  if (text.size() == 2 && text[0] == L'*' && text[1] >= L'1' && text[1] <= L'5') return text[1] - L'0';
  return 0;
}

}  // namespace

// The lookup runs once, on the first call, and its result is kept even when it is -1.
// SystemIconBitmap answers a negative index with no bitmap. SHGFI_USEFILEATTRIBUTES makes the
// shell go by the directory attribute alone, so no item called "folder" has to exist.
int FolderIconIndex() {
  static const int index = [] {
    shellitems::EnsureSysImageList();
    SHFILEINFOW info{};
    if (!SHGetFileInfoW(L"folder", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info,
                        SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES | SHGFI_SMALLICON))
      return -1;
    return info.iIcon;
  }();
  return index;
}

// Puts the parent tile in front of the others; calling it again changes nothing. The insertion
// moves the index of every other tile up by one, so visibleFolderTiles has to be rebuilt
// afterwards, as RebuildFolderTiles does.
void BrowserWindow::InsertUpTile(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!b.folderTiles.empty() && b.folderTiles.front().isUp) return;
  const std::wstring parent = ParentLocation(BrowserWindow::CurrentLocation(ctx));
  if (parent.empty()) return;
  // At the root of an archive the step up leaves the archive, and the label says so.
  const bool leavesArchive = !browser::host::Files(ctx).ArchivePath().empty() && b.archiveDir.empty();
  FolderTile up;
  up.path = parent;
  up.label = Lang(leavesArchive ? "Browser.TileUpArchive" : "Browser.TileUp");
  up.iconIndex = FolderIconIndex();
  up.isUp = true;
  b.folderTiles.insert(b.folderTiles.begin(), std::move(up));
}

// Fills folderTiles for the current location. An archive's folders are already in memory and are
// done at once. A folder on disk gets its parent tile now and the rest from a listing posted to
// the worker. With no location everything is emptied.
void BrowserWindow::RebuildFolderTiles(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  // Comes before the location and archiveDir are read, so that the rest works with the directory
  // this call leaves behind.
  BrowserWindow::ValidateArchiveDir(ctx);
  const std::wstring loc = BrowserWindow::CurrentLocation(ctx);
  const std::wstring archive = browser::host::Files(ctx).ArchivePath();
  if (!archive.empty()) {
    b.folderTiles.clear();
    const std::wstring& dir = b.archiveDir;
    // Length of the prefix to cut, with its backslash. For dir "a\b" it is 4: "a\b\c" leaves "c"
    // and becomes a tile, while "a\b\c\d" leaves "c\d" and is passed over as a deeper folder.
    const std::size_t n = dir.empty() ? 0 : dir.size() + 1;
    std::vector<std::wstring> folders;
    {
      // Only the copy is made under the lock; building and sorting the tiles need not hold up
      // other users of the list.
      std::lock_guard<std::mutex> lock(browser::host::Files(ctx).Mutex());
      folders = browser::host::Files(ctx).archiveFolders;
    }
    for (const std::wstring& q : folders) {
      // Also keeps the index q[dir.size()] below within the string.
      if (q.size() <= n) continue;
      // The backslash test keeps "ab\x" out of the folder "a".
      if (!dir.empty() && (q.compare(0, dir.size(), dir) != 0 || q[dir.size()] != L'\\')) continue;
      const std::wstring rest = q.substr(n);
      if (rest.find(L'\\') != std::wstring::npos) continue;
      FolderTile t;
      t.path = shellitems::JoinArchivePath(archive, q);
      t.label = rest;
      t.iconIndex = FolderIconIndex();
      b.folderTiles.push_back(std::move(t));
    }
    std::sort(b.folderTiles.begin(), b.folderTiles.end(),
              [](const FolderTile& x, const FolderTile& y) { return NaturalLess(x.label, y.label); });
    // Reversed before the parent tile goes in, so that tile stays first in either order.
    if (browser::host::SettingsOf(ctx).values.SortReverse) std::reverse(b.folderTiles.begin(), b.folderTiles.end());
    BrowserWindow::InsertUpTile(ctx);
    b.folderTilesFolder = loc;
    // No listing is awaited for an archive.
    b.folderTilesToken = 0;
    BrowserWindow::RebuildFolderFilter(ctx);
    perf::Log("browser", "tiles archive n=%d dir=%s", static_cast<int>(b.folderTiles.size()),
              plat::WideToUtf8(b.archiveDir).c_str());
    return;
  }
  if (!loc.empty()) {
    // The tiles of this location are already there or on their way, so only the filter is applied
    // again and no second listing is posted.
    if (loc == b.folderTilesFolder) {
      BrowserWindow::RebuildFolderFilter(ctx);
      return;
    }
    b.folderTiles.clear();
    b.visibleFolderTiles.clear();
    b.folderTilesFolder = loc;
    BrowserWindow::InsertUpTile(ctx);
    BrowserWindow::RebuildFolderFilter(ctx);
    // A new number for each request; folderTilesToken holds the latest, which tells its answer
    // from that of a location left meanwhile.
    b.folderTilesToken = ++b.requestSerial;
    if (!b.treeWorker.Started() && b.frameWnd) b.treeWorker.Start(b.frameWnd, true);
    b.treeWorker.Post(b.folderTilesToken, shellitems::TreeJobKind::FolderTiles, nullptr, loc);
    return;
  }
  b.folderTiles.clear();
  b.visibleFolderTiles.clear();
  b.folderTilesFolder.clear();
  b.folderTilesToken = 0;
}

// visibleFolderTiles holds indexes into folderTiles and is used only while there is a filter.
// Without one it stays empty although every tile shows, so readers must look at filterText first,
// as FocusTile does. The parent tile passes every filter.
void BrowserWindow::RebuildFolderFilter(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  b.visibleFolderTiles.clear();
  if (b.filterText.empty()) return;
  for (std::size_t i = 0; i < b.folderTiles.size(); ++i)
    if (b.folderTiles[i].isUp || ContainsNoCase(b.folderTiles[i].label, b.filterText))
      b.visibleFolderTiles.push_back(static_cast<int>(i));
}

// visibleFiles holds indexes into the viewer's list. When fileFilterActive is false it is empty
// and means nothing; when true, an empty one means that no file shows. In an archive the filter is
// always active, since only the entries of archiveDir belong in the view.
void BrowserWindow::RebuildFileFilter(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  b.visibleFiles.clear();
  const std::wstring archive = browser::host::Files(ctx).ArchivePath();
  const bool arc = !archive.empty();
  if (b.filterText.empty() && !arc) {
    b.fileFilterActive = false;
    return;
  }
  // Set before the early returns below, so that they show no files instead of all of them.
  b.fileFilterActive = true;
  const int stars = StarFilter(b.filterText);
  if (stars > 0 && arc) return;  // entries of an archive have no sidecars
  std::vector<std::wstring> paths;
  {
    // The names are copied so that the sidecar reads below don't run under the list's lock.
    std::lock_guard<std::mutex> lock(browser::host::Files(ctx).Mutex());
    paths = browser::host::Files(ctx).paths;
  }
  // A slow mount is never read on the UI thread: there the star filter shows nothing.
  if (stars > 0) {
    const std::wstring folder = BrowserWindow::CurrentFolder(ctx);
    if (!folder.empty() && plat::shellfs::IsRemote(plat::PathToOs(folder))) {
      // Remembers the folder, so that typing on in the same one doesn't repeat the log line.
      if (b.slowSkipLogged != folder) {
        b.slowSkipLogged = folder;
        perf::Log("browser", "browser slow-path skip %s", plat::WideToUtf8(folder).c_str());
      }
      return;
    }
  }
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::wstring& path = paths[i];
    if (arc && ArchiveFolderOfEntry(path, archive) != b.archiveDir) continue;
    if (b.filterText.empty()) {
      b.visibleFiles.push_back(static_cast<int>(i));
    } else if (stars > 0) {
      // Files without a sidecar drop out here, before any metadata is read.
      if (plat::ShellPathAttributes(metadata::SidecarPath(path)) == INVALID_FILE_ATTRIBUTES) continue;
      int r = -1;
      std::wstring label;
      // The stars are a minimum: "*3" shows files rated 3, 4 and 5.
      if (metadata::Read(path, &r, label) && r >= stars) b.visibleFiles.push_back(static_cast<int>(i));
    } else {
      const std::wstring name = shellitems::ItemDisplayName(path);
      if (!name.empty() && ContainsNoCase(name, b.filterText)) b.visibleFiles.push_back(static_cast<int>(i));
    }
  }
}

void BrowserWindow::SetFilter(AppContext& ctx, const std::wstring& text) {
  BrowserWindow& b = browser::host::Browser(ctx);
  // Stands before the comparison below, so setting even an unchanged filter leaves the playlist
  // view.
  if (b.playlistView && b.frameWnd) {
    BrowserWindow::LeavePlaylistView(ctx, "leave");
    BrowserWindow::OnListChanged(ctx);
  }
  if (text == b.filterText) return;
  b.filterText = text;
  // Both lists must be rebuilt before the tile lookups and the layout below, which depend on what
  // is visible.
  BrowserWindow::RebuildFileFilter(ctx);
  BrowserWindow::RebuildFolderFilter(ctx);
  b.multiSelection.clear();
  // A focused folder that the filter hides gives up the focus.
  if (b.focusedFolderTile >= 0 && BrowserWindow::TileOfFolderTile(ctx, b.focusedFolderTile) < 0)
    b.focusedFolderTile = -1;
  TileLayout layout;
  BrowserWindow::ComputeTileLayout(layout, ctx);
  // Fewer tiles may leave the old scroll position past the end. Content of 300 in a view of 500
  // gives a limit of 0, not -200.
  b.scrollY = std::clamp(b.scrollY, 0.0f, std::max(0.0f, layout.contentHeight - layout.viewHeight));
  if (BrowserWindow::TileOfFileIndex(ctx, b.selectedIndex) >= 0) BrowserWindow::EnsureFocusVisible(ctx, layout);
  BrowserWindow::RequestVisibleProbes(ctx, layout);
  BrowserWindow::UpdateTitle(ctx);
  if (b.viewWnd) InvalidateRect(b.viewWnd, nullptr, FALSE);
  perf::Log("browser", "filter chars=%d visible=%d/%d", static_cast<int>(text.size()), BrowserWindow::TileCount(ctx),
            static_cast<int>(browser::host::Files(ctx).Count()));
}

// `position` counts the tiles as shown, folder tiles first, and is clamped to them. A folder tile
// takes the focus without changing selectedIndex; a file tile changes the selection and takes the
// focus back from the folders.
void BrowserWindow::FocusTile(AppContext& ctx, int position) {
  BrowserWindow& b = browser::host::Browser(ctx);
  TileLayout layout;
  BrowserWindow::ComputeTileLayout(layout, ctx);
  if (layout.tileCount <= 0) return;
  position = std::clamp(position, 0, layout.tileCount - 1);
  if (BrowserWindow::FolderTileAt(ctx, position)) {
    // With a filter the position has to be translated: if visibleFolderTiles is {0, 4, 7},
    // position 2 is folder tile 7.
    const int k = b.filterText.empty() ? position : b.visibleFolderTiles[static_cast<std::size_t>(position)];
    if (k == b.focusedFolderTile) return;
    b.focusedFolderTile = k;
    BrowserWindow::EnsureFocusVisible(ctx, layout);
    BrowserWindow::RequestVisibleProbes(ctx, layout);
    if (b.viewWnd) InvalidateRect(b.viewWnd, nullptr, FALSE);
    return;
  }
  const int f = BrowserWindow::FileIndexOfTile(ctx, position);
  // The selected file is still handled when a folder tile has the focus, as the focus must then
  // return to it.
  if (f < 0 || (f == b.selectedIndex && b.focusedFolderTile < 0)) return;
  b.focusedFolderTile = -1;
  b.selectedIndex = f;
  BrowserWindow::EnsureFocusVisible(ctx, layout);
  BrowserWindow::RequestVisibleProbes(ctx, layout);
  BrowserWindow::UpdateTitle(ctx);
  if (b.viewWnd) InvalidateRect(b.viewWnd, nullptr, FALSE);
}

}  // namespace browser
