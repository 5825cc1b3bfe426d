// Where the browser is and how it moves: locations ("/a/b", "/a/c.zip", "/a/c.zip::vol1\x"),
// their parents, navigation through the viewer's list, folders inside an open archive and the
// Back/Forward/Up history. Locations compare exactly; the viewer's list is the only listing.
#include <algorithm>
#include <string>

#include "core/archive/archive_types.h"
#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/shell/shell_files.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/browser/browser_host.h"
#include "viewer/browser/browser_window.h"
#include "viewer/browser/navigation.h"
#include "viewer/filelist/file_list.h"
#include "viewer/shellitems/shell_paths.h"

using app::AppContext;

namespace browser {

namespace {

// Moves the browser between folders, archives and the folders inside them, and keeps the history.
// A move is mostly a request: Navigate notes the target in pendingTarget, starts a timer and asks
// the viewer to open it; the list change that follows reaches PushHistory, which records the
// location once it equals the target. If that does not happen in four seconds, OnPendingTimeout
// gives up and records where the browser stands. Inside the archive already open no new list is
// needed, so EnterArchiveDir rebuilds the tiles and records the step itself.
constexpr std::size_t kHistoryCap = 50;
// The frame's window procedure writes the same id as a plain 144, so a change here needs one
// there.
constexpr UINT_PTR kPendingTimer = 144;

// Splits at the first "::", so "/a/c.zip::vol1\x" gives "/a/c.zip" and "vol1\x". outer must not be
// the same string as location, as it is overwritten before the inner part is read.
void SplitAtSeparator(const std::wstring& location, std::wstring& outer, std::wstring& inner) {
  const std::size_t sep = location.find(L"::");
  if (sep == std::wstring::npos) {
    outer = location;
    inner.clear();
    return;
  }
  outer = location.substr(0, sep);
  inner = location.substr(sep + 2);
}

std::vector<std::wstring> ArchiveFolderSet(AppContext& ctx) {
  // The folders are copied under the list's mutex, so the caller can search its copy without
  // holding the lock.
  std::lock_guard<std::mutex> lock(browser::host::Files(ctx).Mutex());
  return browser::host::Files(ctx).archiveFolders;
}

}  // namespace

std::wstring ArchiveFolderOfEntry(const std::wstring& entry, const std::wstring& archivePath) {
  if (archivePath.empty() || entry.size() < archivePath.size() + 2 ||
      entry.compare(0, archivePath.size(), archivePath) != 0 || entry.compare(archivePath.size(), 2, L"::") != 0)
    return {};
  const std::wstring inner = entry.substr(archivePath.size() + 2);
  const std::size_t cut = inner.find_last_of(L'\\');
  // "/a/c.zip::vol1\x\1.jpg" gives "vol1\x". An entry at the archive's root gives an empty string,
  // as does an entry of another archive, so the caller cannot tell these apart.
  return cut == std::wstring::npos ? std::wstring() : inner.substr(0, cut);
}

// Repeated calls climb from "/a/c.zip::vol1\x" to "/a/c.zip::vol1", "/a/c.zip", "/a", "/" and then
// to the empty string, which means there is no parent.
std::wstring ParentLocation(const std::wstring& location) {
  if (location.empty()) return {};
  const std::size_t sep = location.find(L"::");
  if (sep != std::wstring::npos) {
    const std::wstring outer = location.substr(0, sep), inner = location.substr(sep + 2);
    const std::size_t cut = inner.find_last_of(L'\\');
    if (cut == std::wstring::npos) return outer;
    return shellitems::JoinArchivePath(outer, inner.substr(0, cut));
  }
  const std::size_t cut = location.find_last_of(L'/');
  if (cut == std::wstring::npos) return {};
  const std::wstring parent = cut == 0 ? std::wstring(L"/") : location.substr(0, cut);
  if (parent == location) return {};
  // A slow mount is never touched on the UI thread: there the parent stays lexical.
  const std::string os = plat::PathToOs(parent);
  if (plat::shellfs::IsRemote(os)) return parent;
  const DWORD attributes = plat::ShellPathAttributes(parent);
  // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit too, so it must be ruled out by
  // its own test. A missing local parent gives no way up.
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
  return parent;
}

std::wstring BrowserWindow::CurrentFolder(AppContext& ctx) { return browser::host::Files(ctx).SourceFolder(); }

std::wstring BrowserWindow::CurrentLocation(AppContext& ctx) {
  const std::wstring archive = browser::host::Files(ctx).ArchivePath();
  if (!archive.empty()) return shellitems::JoinArchivePath(archive, browser::host::Browser(ctx).archiveDir);
  return BrowserWindow::CurrentFolder(ctx);
}

void BrowserWindow::ValidateArchiveDir(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (browser::host::Files(ctx).ArchivePath().empty() || b.requestedArchiveDir.empty()) {
    b.archiveDir.clear();
    return;
  }
  const std::vector<std::wstring> folders = ArchiveFolderSet(ctx);
  // The binary search needs archiveFolders sorted by plain string order. A folder that is not
  // found leaves archiveDir empty, the archive's root, while requestedArchiveDir keeps the wish
  // for a later check.
  const auto it = std::lower_bound(folders.begin(), folders.end(), b.requestedArchiveDir);
  b.archiveDir = it != folders.end() && *it == b.requestedArchiveDir ? b.requestedArchiveDir : std::wstring();
}

void BrowserWindow::PushHistory(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  const std::wstring cur = BrowserWindow::CurrentLocation(ctx);
  if (!cur.empty() && !b.pendingTarget.empty() && cur == b.pendingTarget) {
    b.pendingTarget.clear();
    if (b.frameWnd) KillTimer(b.frameWnd, kPendingTimer);
  }
  // While another target is still awaited nothing is recorded, so a list change on the way to it
  // leaves no entry.
  if (!cur.empty() && b.pendingTarget.empty()) {
    b.upTarget = ParentLocation(cur);
    // After Back or Forward historyPos already points at the location reached, so it counts as the
    // same and the entries after it survive.
    const bool same = b.historyPos >= 0 && b.historyPos < static_cast<int>(b.history.size()) &&
                      b.history[static_cast<std::size_t>(b.historyPos)] == cur;
    if (!same) {
      // A new location drops what lay ahead: with five entries and position 2, three are kept and
      // the new one becomes position 3. Past 50 entries the oldest goes, and the position stays at
      // 49.
      b.history.resize(static_cast<std::size_t>(b.historyPos + 1));
      b.history.push_back(cur);
      if (b.history.size() > kHistoryCap) b.history.erase(b.history.begin());
      b.historyPos = static_cast<int>(b.history.size()) - 1;
      perf::Log("browser", "hist push pos=%d/%d %s", b.historyPos, static_cast<int>(b.history.size()),
                plat::WideToUtf8(cur).c_str());
    }
  }
  BrowserWindow::UpdateNavButtons(ctx);
}

void BrowserWindow::Navigate(AppContext& ctx, const std::wstring& target) {
  BrowserWindow& b = browser::host::Browser(ctx);
  // Comes before the early returns, so even a call that goes nowhere drops the cached ratings.
  b.ratingCache.clear();
  if (target.empty() || !b.frameWnd) return;
  BrowserWindow::LeavePlaylistView(ctx, "navigate");
  std::wstring outer, inner;
  SplitAtSeparator(target, outer, inner);
  if (outer.empty()) return;
  const bool archive = vrellarc::IsArchiveExtension(shellitems::LowerExtension(outer));
  const std::wstring listArchive = browser::host::Files(ctx).ArchivePath();
  // The archive is already listed, so the move needs only another folder of it and no opening.
  if (archive && !listArchive.empty() && outer == listArchive) {
    BrowserWindow::EnterArchiveDir(ctx, inner);
    return;
  }
  b.requestedArchiveDir = inner;
  // Both fields are set before anything is opened: OnListChanged overwrites requestedArchiveDir
  // when no target is pending, and PushHistory needs the target to recognize the arrival.
  b.pendingTarget = target;
  SetTimer(b.frameWnd, kPendingTimer, 4000, nullptr);
  if (!archive) {
    browser::host::SettingsOf(ctx).values.BrowserTreePath = outer;
    browser::host::SettingsOf(ctx).Save();
  }
  perf::Log("browser", "navigate %s arc=%d", plat::WideToUtf8(target).c_str(), archive ? 1 : 0);
  const std::wstring asked = b.pendingTarget;
  if (!archive) {
    // A folder lists its own pictures: its subfolders are tiles of their own.
    browser::host::OpenFolder(ctx, outer);
    return;
  }
  browser::host::OpenFile(ctx, outer);
  // A changed target means that the arrival was already recorded during OpenFile or that another
  // move took over; neither may be overwritten below.
  if (b.pendingTarget != asked) return;
  const std::wstring opened = browser::host::Files(ctx).ArchivePath();
  if (opened.empty()) return;
  std::wstring trimmed = outer;
  while (trimmed.size() > 1 && (trimmed.back() == L'/' || trimmed.back() == L'\\')) trimmed.pop_back();
  if (trimmed != opened) {
    // PushHistory compares exactly, so the target takes the list's own spelling. If
    // "/a/link.zip::vol1" was opened as "/a/c.zip", it becomes "/a/c.zip::vol1"; otherwise it
    // would wait for the timeout.
    b.pendingTarget = inner.empty() ? opened : opened + L"::" + inner;
    perf::Log("browser", "navigate respelled %s", plat::WideToUtf8(b.pendingTarget).c_str());
  }
}

void BrowserWindow::EnterArchiveDir(AppContext& ctx, const std::wstring& dir) {
  BrowserWindow& b = browser::host::Browser(ctx);
  BrowserWindow::LeavePlaylistView(ctx, "archive-dir");
  b.requestedArchiveDir = dir;
  // No list change is awaited here, and PushHistory below records the step only with no other
  // target pending.
  b.pendingTarget.clear();
  if (b.frameWnd) KillTimer(b.frameWnd, kPendingTimer);
  BrowserWindow::ClearThumbnailCache(ctx);
  // The focused tile is an index into folderTiles, so it is dropped before they are rebuilt.
  b.focusedFolderTile = -1;
  b.multiSelection.clear();
  BrowserWindow::RebuildFolderTiles(ctx);
  BrowserWindow::RebuildFileFilter(ctx);
  b.scrollY = 0;
  TileLayout layout;
  BrowserWindow::ComputeTileLayout(layout, ctx);
  BrowserWindow::EnsureFocusVisible(ctx, layout);
  BrowserWindow::RequestVisibleProbes(ctx, layout);
  BrowserWindow::UpdateTitle(ctx);
  BrowserWindow::SetAddressText(ctx, L"");
  BrowserWindow::PushHistory(ctx);
  if (b.viewWnd) InvalidateRect(b.viewWnd, nullptr, FALSE);
  const int files = b.fileFilterActive ? static_cast<int>(b.visibleFiles.size())
                                       : static_cast<int>(browser::host::Files(ctx).Count());
  perf::Log("browser", "archive-dir %s visible=%d tiles=%d", plat::WideToUtf8(b.archiveDir).c_str(), files,
            static_cast<int>(b.folderTiles.size()));
}

void BrowserWindow::GoBack(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (b.historyPos <= 0) return;
  // The position moves before the navigation, so that PushHistory finds the entry already in place
  // on arrival.
  --b.historyPos;
  const std::wstring to = b.history[static_cast<std::size_t>(b.historyPos)];
  perf::Log("browser", "hist back -> %d %s", b.historyPos, plat::WideToUtf8(to).c_str());
  BrowserWindow::Navigate(ctx, to);
}

void BrowserWindow::GoForward(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (b.historyPos < 0 || b.historyPos + 1 >= static_cast<int>(b.history.size())) return;
  ++b.historyPos;
  const std::wstring to = b.history[static_cast<std::size_t>(b.historyPos)];
  perf::Log("browser", "hist forward -> %d %s", b.historyPos, plat::WideToUtf8(to).c_str());
  BrowserWindow::Navigate(ctx, to);
}

void BrowserWindow::GoUp(AppContext& ctx) {
  const std::wstring to = browser::host::Browser(ctx).upTarget;
  if (to.empty()) return;
  perf::Log("browser", "hist up -> %s", plat::WideToUtf8(to).c_str());
  BrowserWindow::Navigate(ctx, to);
}

void BrowserWindow::EnterFolderTile(AppContext& ctx, int index) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (index < 0 || index >= static_cast<int>(b.folderTiles.size())) return;
  // A copy, because the navigation can rebuild folderTiles while the path is still in use.
  const std::wstring to = b.folderTiles[static_cast<std::size_t>(index)].path;
  perf::Log("browser", "tile enter %s", plat::WideToUtf8(to).c_str());
  BrowserWindow::Navigate(ctx, to);
}

void BrowserWindow::OnPendingTimeout(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (b.frameWnd) KillTimer(b.frameWnd, kPendingTimer);
  if (b.pendingTarget.empty()) return;
  perf::Log("browser", "hist pending-timeout %s", plat::WideToUtf8(b.pendingTarget).c_str());
  // With the target gone PushHistory records the actual location. If Back from C to B in A, B, C
  // fails, the position is at B while the browser still shows C; C is pushed after B and the
  // position is 2 again.
  b.pendingTarget.clear();
  BrowserWindow::PushHistory(ctx);
}

}  // namespace browser
