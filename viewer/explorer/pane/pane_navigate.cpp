/*
 * Carries the pane from one location to the next. A path is parsed once and goes through
 * BeginNavigation to NavigateParsed, which resolves it at once or, on a slow drive, parks it in
 * the pane's state and starts a probe. The probe's answer returns through OnProbeResults and
 * rejoins the same route at NavigateResolved, which refuses the target, opens it in the viewer, or
 * enters it as a shell location, archive or folder. Location, history position and pending probe
 * live in the shared PaneState, used here without a lock, while the fields of the viewer's file
 * list are read under its mutex.
 */
#include "viewer/explorer/pane/pane_navigate.h"

#include <chrono>
#include <limits>

#include "core/base/perf_log.h"
#include "platform/shell/shell_files.h"
#include "platform/window/window.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/frame/frame_host.h"
#include "viewer/explorer/pane/explorer_paths.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_follow.h"
#include "viewer/explorer/pane/pane_host.h"
#include "viewer/explorer/pane/pane_layout.h"
#include "viewer/explorer/pane/pane_life.h"
#include "viewer/explorer/pane/pane_lists.h"
#include "viewer/explorer/pane/pane_shell.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/explorer/pane/pane_views.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/recentdb.h"
#include "viewer/shellitems/shell_paths.h"

using app::AppContext;
using shellitems::IsRecycleBinPath;
using foundation::Lang;
using views::UiState;

namespace explorer {
namespace {

// The steady clock never runs backwards, but its zero point is arbitrary, so only differences
// between two readings mean anything.
double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The shell folders a "::" parsing name may begin with: Gallery, Libraries, Home, Quick access, This PC.
constexpr const wchar_t* kAllowedShellFolders[] = {
    L"::{E88865EA-0E1C-4E20-9AA6-EDCD0212C87C}", L"::{031E4825-7B94-4DC3-B131-E946B44C8DD5}",
    L"::{F874310E-B6B7-47DC-BC84-B9E6B38F5903}", L"::{679F85CB-0220-4080-B29B-5540CC05AAB6}",
    L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}"};

// Folds only a to z, by subtracting 32 ('e' is 101 and becomes 'E', 69). That covers the hex
// digits of the folder ids, and other letters must match exactly.
bool EqualsIgnoringAsciiCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    wchar_t x = a[i], y = b[i];
    if (x >= L'a' && x <= L'z') x = static_cast<wchar_t>(x - 32);
    if (y >= L'a' && y <= L'z') y = static_cast<wchar_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

bool AllowedShellFolder(const std::wstring& parsing) {
  for (const wchar_t* allowed : kAllowedShellFolders) {
    const std::wstring_view a(allowed);
    if (parsing.size() < a.size() || !EqualsIgnoringAsciiCase(std::wstring_view(parsing).substr(0, a.size()), a))
      continue;
    // The match must end the name or stop at a backslash. An allowed id followed by "\sub" passes,
    // but one followed directly by "x" does not.
    if (parsing.size() == a.size() || parsing[a.size()] == L'\\') return true;
  }
  return false;
}

// The folder a folder list was opened from: a source naming the folder as such ("dir/.")
// stands for the folder itself, a source that is the file the viewer opened for its folder.
std::wstring SourceFolderLocation(const filelist::FileList& list) {
  // This refers into the list itself, so the caller must hold the list's mutex.
  const std::wstring& source = list.source;
  if (source.empty()) return {};
  std::wstring folder = source;
  if (filelist::IsFolderDotSource(source)) {
    // Drops the two characters of "/.": "C:\Pics/." has 9 characters and becomes "C:\Pics" with 7.
    folder.resize(source.size() - 2);
  } else if (source == list.openedFile) {
    // For "C:\Pics\a.png" the cut is at 7, which leaves "C:\Pics". A bare file name has no
    // separator and gives no location.
    const size_t cut = source.find_last_of(L"\\/");
    if (cut == std::wstring::npos) return {};
    folder.resize(cut);
  }
  // The source "/." is empty once its ending is dropped, and it stands for the root.
  if (folder.empty()) folder = L"/";
  return NormalizePath(std::move(folder));
}

// INVALID_FILE_ATTRIBUTES has all bits set, so the directory bit alone would take a missing path
// for a folder.
bool IsDirectoryAttr(DWORD a) { return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0; }

// Leaving the old location: the path box, the show retry and the preview forget it.
void LeaveLocation() {
  PaneState& pane = Pane();
  if (pane.pathEdit && IsWindowVisible(pane.pathEdit)) ShowWindow(pane.pathEdit, SW_HIDE);
  if (pane.frameWindow) KillTimer(pane.frameWindow, 150);
  pane.throttle = false;
  pane.wantShow = -1;
  pane.previewIdx = -1;
}

// An empty pending.text is the sign that no probe is running, and the cancel, timeout and result
// handlers test it. Callers must use or copy the saved history position before this call, which
// resets it to -1.
void ClearProbe() {
  PaneState& pane = Pane();
  pane.pending = {};
  pane.probeFromHistory = false;
  pane.probeTreeNav = false;
  pane.probeHistPos = -1;
}

// Wraps from the largest value to 1, so 0 is never handed out as a token.
std::uint64_t NextToken(std::uint64_t token) {
  return token == std::numeric_limits<std::uint64_t>::max() ? 1 : token + 1;
}

}  // namespace

// Without a context there is nowhere to show the toast, and the call does nothing.
void PaneToast(const char* langKey) {
  AppContext* app = Pane().ctx;
  if (app) explorer::host::ShowToast(*app, Lang(langKey), 2200);
}

DWORD ProbeInfo::AttributesOf(const Location& loc) const {
  // An entry inside an archive has no attributes of its own on the disk, so it reports none.
  if (loc.text.empty() || loc.InArchive()) return INVALID_FILE_ATTRIBUTES;
  // The probed answer counts only for the very path that was probed. Any other path is asked of
  // the shell on the calling thread, which can wait on a slow drive.
  if (known && loc.text == path) return attributes;
  return plat::ShellPathAttributes(loc.text);
}

bool IsCurrentSource(AppContext& ctx, const std::wstring& archivePath, const std::wstring& folder) {
  filelist::FileList& list = host::ViewerFileList(ctx);
  std::lock_guard<std::mutex> lock(list.Mutex());
  // For an archive the folder is ignored, so a move between two folders of the open archive counts
  // as the same source.
  if (!archivePath.empty()) return list.isArchive && list.archivePath == archivePath;
  return !list.isArchive && !list.isExplicit && !list.source.empty() && SourceFolderLocation(list) == folder;
}

bool ViewerShowsShellFolderList(AppContext& ctx) {
  filelist::FileList& list = host::ViewerFileList(ctx);
  std::lock_guard<std::mutex> lock(list.Mutex());
  return list.isExplicit && list.explicitKind == filelist::ExplicitKind::ShellFolder;
}

std::wstring ViewerListLocation(AppContext& ctx) {
  filelist::FileList& list = host::ViewerFileList(ctx);
  const int current = explorer::host::CurrentIndex(ctx);
  std::lock_guard<std::mutex> lock(list.Mutex());
  if (list.isExplicit) return {};
  if (list.isArchive) {
    std::wstring location = list.archivePath;
    // The index was read before the lock was taken, so it is checked against the list as it is
    // now.
    if (current >= 0 && static_cast<size_t>(current) < list.paths.size()) {
      const std::wstring& entry = list.paths[static_cast<size_t>(current)];
      const std::wstring prefix = list.archivePath + L"::";
      if (entry.size() > prefix.size() && entry.compare(0, prefix.size(), prefix) == 0) {
        // With the archive "D:\a.zip" and the entry "D:\a.zip::in\b.png" the prefix is 10 long and
        // the cut is at 12, which gives "D:\a.zip::in". For "D:\a.zip::b.png" the last backslash
        // is at 2, inside the prefix, so the location is the archive alone.
        const size_t cut = entry.rfind(L'\\');
        if (cut != std::wstring::npos && cut > prefix.size())
          location += L"::" + entry.substr(prefix.size(), cut - prefix.size());
      }
    }
    return location;
  }
  return SourceFolderLocation(list);
}

void FinishTreeNavInImage(AppContext& ctx) {
  PaneState& pane = Pane();
  if (!pane.treeNavPending) return;
  // The mark is spent before any check, so one tree click is finished at most once, and the
  // navigation at the end of this function cannot come back into it.
  pane.treeNavPending = false;
  const std::wstring clicked = std::move(pane.treeNavPath);
  // A moved-from string may hold anything, so it is emptied explicitly.
  pane.treeNavPath.clear();
  if (*explorer::host::Link(ctx).framed && explorer::CurrentState(ctx) != UiState::Image) return;
  if (!pane.created) return;
  const Location target = ParseLocation(clicked);
  // The pane may have gone elsewhere since the click. A different archive part means that the rows
  // no longer belong to the clicked folder.
  if (clicked.empty() || ArchivePartOf(pane.loc) != target.ArchivePart()) {
    perf::Log("uimode", "list tree-nav image dropped clicked=%ls loc=%ls", clicked.c_str(), pane.loc.c_str());
    return;
  }
  const int rows = pane.model.RowCount();
  if (rows != 0) {
    bool navigated = false;
    // A negative row means that the current image is not among the rows shown, so the first row is
    // opened. Otherwise the image stays.
    if (pane.model.IndexToRow(explorer::host::CurrentIndex(ctx)) < 0) {
      host::NavigateTo(ctx, pane.model.RowToIndex(0));
      navigated = true;
    }
    bool recent = false;
    filelist::FileList& list = host::ViewerFileList(ctx);
    std::wstring source;
    bool explicitList = false;
    {
      // The lock covers only the copying, and the recent files are updated after it is released.
      std::lock_guard<std::mutex> lock(list.Mutex());
      explicitList = list.isExplicit;
      source = list.isArchive ? list.archivePath : list.source;
    }
    if (host::RecentFilesEnabled(ctx) && !explicitList && !source.empty()) {
      foundation::recentdb::Touch(source);
      recent = true;
    }
    perf::Log("uimode", "list tree-nav image count=%d recent=%d nav=%d", rows, recent ? 1 : 0, navigated ? 1 : 0);
    return;
  }
  // The clicked folder has no rows to show as an image, so the viewer leaves fullscreen and falls
  // back to the list state.
  const bool fullscreen = explorer::host::Fullscreen(ctx);
  perf::Log("uimode", "list tree-nav image count=0 -> list fs=%d", fullscreen ? 1 : 0);
  if (fullscreen) explorer::host::LeaveFullscreen(ctx);
  explorer::SetState(ctx, UiState::List, "tree-empty");
  // Navigates only when the pane is at another folder of the same archive part, or at another
  // plain folder.
  if (target.text != pane.loc) NavigateTo(ctx, target, {});
}

bool NavigatePath(AppContext& ctx, const std::wstring& path, bool fromHistory) {
  return Navigate(ctx, path, {.fromHistory = fromHistory});
}

namespace {

// What every navigation does first; false when the pane is not ready for one (not started, or
// its children wait for the engine).
bool BeginNavigation(AppContext& ctx, const std::wstring& path) {
  PaneState& pane = Pane();
  if (path.empty() || !pane.inited) return false;
  pane.ctx = &ctx;
  // upPending marks the next navigation as an upward one, for which upFrom and upSkipSelSync are
  // kept. It is spent just below, so the navigation after that clears them.
  if (!pane.upPending) {
    pane.upFrom.clear();
    pane.upSkipSelSync = false;
  }
  pane.upPending = false;
  // By now the context is stored and upPending is spent, even when the navigation stops here.
  if (!EnsureChildren(ctx)) {
    perf::Log("uimode", "list navigate deferred (engine not ready) %ls", path.c_str());
    return false;
  }
  return true;
}

// A slow drive's location is probed off the UI thread first, unless the viewer lists it already.
bool NavigateParsed(AppContext& ctx, const Location& loc, NavigateHow how) {
  PaneState& pane = Pane();
  const std::wstring& path = loc.text;
  pane.treeNavPending = false;
  pane.treeNavPath.clear();
  // The older probe has to be dropped before StartProbe overwrites the pending location and its
  // saved history position.
  CancelProbe("superseded");
  ProbeInfo info;
  const std::wstring& container = loc.container;
  if (!loc.shell && IsSlowDrivePath(container)) {
    // For an entry this is the archive holding it, for a path with an archive's name the path
    // itself, and for a plain folder it is empty, which makes IsCurrentSource compare folders.
    const std::wstring source = container != path ? container : (loc.archiveName ? path : std::wstring());
    if (!IsCurrentSource(ctx, source, path)) {
      // The returned time is not needed. The call settles the early listing before the probe
      // begins.
      TakeEarlyListing(ctx, path);
      StartProbe(loc, how);
      // False here means not arrived yet: the same navigation may still succeed when
      // OnProbeResults resumes it.
      return false;
    }
    // The viewer lists this place already, so its kind is known without touching the slow drive: a
    // file for an archive, a directory for a folder.
    info.known = true;
    info.attributes = !source.empty() ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_DIRECTORY;
    info.path = container;
  }
  return NavigateResolved(ctx, loc, how, info);
}

}  // namespace

bool Navigate(AppContext& ctx, const std::wstring& path, NavigateHow how) {
  // The path is parsed only when BeginNavigation has accepted it.
  return BeginNavigation(ctx, path) && NavigateParsed(ctx, ParseLocation(path), how);
}

bool NavigateTo(AppContext& ctx, const Location& loc, NavigateHow how) {
  return BeginNavigation(ctx, loc.text) && NavigateParsed(ctx, loc, how);
}

namespace {

// A shell location is listed by the shell enumeration; false when the location is denied.
bool NavigateShellLocation(AppContext& ctx, const Location& loc, bool fromHistory, bool treeNav, double t0) {
  PaneState& pane = Pane();
  const std::wstring& p = loc.text;
  // rfind from position 0 is a test for the beginning. Only names starting with "::" must be on
  // the allowed list, and other shell names pass.
  if (loc.parsing.rfind(L"::", 0) == 0 && !AllowedShellFolder(loc.parsing)) {
    perf::Log("uimode", "list navigate denied:shell-allowlist %ls", p.c_str());
    PaneToast("Explorer.PathNotFound");
    return false;
  }
  const bool changed = p != pane.loc;
  // The way back is saved before PushHistory and the new location overwrite it. A history step has
  // already moved histPos, so its old position comes from histPrevPos.
  if (changed) {
    pane.restoreLoc = pane.loc;
    pane.restoreArc = pane.arc;
    pane.restoreFromHistory = fromHistory;
    pane.savedHistPos = fromHistory ? pane.histPrevPos : pane.histPos;
    pane.savedHistLen = static_cast<int>(pane.history.size());
  }
  if (!fromHistory) PushHistory(p);
  pane.loc = p;
  pane.arc.clear();
  LeaveLocation();
  pane.model.archivePath.clear();
  pane.model.innerPath.clear();
  pane.model.Rebuild();
  bool finish = false;
  // Three cases: the viewer already shows this shell list, which is finished unless an enumeration
  // is running; an enumeration for the same location is running and is left alone; otherwise a new
  // one starts.
  if (!changed && ViewerShowsShellFolderList(ctx) && !pane.loading) {
    if (pane.shellToken != 0)
      perf::Log("uimode", "list shell-enum in flight token=%llu — not restarted",
                static_cast<unsigned long long>(pane.shellToken));
    finish = pane.shellToken == 0;
  } else if (!changed && pane.shellToken != 0) {
    perf::Log("uimode", "list shell-enum in flight token=%llu — not restarted",
              static_cast<unsigned long long>(pane.shellToken));
  } else {
    OnSourceSwap(t0);
    StartShellEnum(ctx, loc, std::wstring());
  }
  // FinishTreeNavInImage does nothing without this mark, so it is set before the call below. When
  // the listing is still to come, the mark stays set.
  pane.treeNavPending = treeNav;
  pane.treeNavPath = treeNav ? p : std::wstring();
  OnLocationChanged(ctx);
  perf::Log("uimode", "list navigate %ls source=shell name=%ls hist=%d/%zu", p.c_str(),
            loc.displayName.c_str(), pane.histPos, pane.history.size());
  if (finish) FinishTreeNavInImage(ctx);
  return true;
}

// Where a path leads: the archive holding it (empty for a folder) and the folder inside it.
struct NavTarget {
  // With a container and an empty inner part, the target is the top of the archive.
  std::wstring container, inner;
};

// Fills `target`; false when the navigation ends here: a file or an archive's entry is opened in
// the viewer instead, or the location is missing.
bool ResolveTarget(AppContext& ctx, const Location& loc, const ProbeInfo& info, NavTarget& target) {
  const std::wstring& p = loc.text;
  std::wstring& container = target.container;
  if (loc.InArchive()) {
    container = loc.archive;
    target.inner = loc.entry;
  } else if (loc.archiveName) {
    const DWORD a = info.AttributesOf(loc);
    // The name alone does not make an archive. A directory called "x.zip" leaves the container
    // empty and is entered as a folder.
    if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY)) container = p;
  }
  if (container.empty()) {
    const DWORD a = info.AttributesOf(loc);
    // An existing file that is no archive goes to the viewer, and the pane's location and history
    // stay as they were. A missing path falls through to the test below.
    if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY)) {
      perf::Log("uimode", "list navigate file -> view %ls", p.c_str());
      host::OpenFile(ctx, p, 0);
      return false;
    }
  }
  bool missing;
  if (!container.empty()) {
    // A probe asked about the container, so its answer is reused here instead of asking the drive
    // again.
    const DWORD a = info.known && info.path == container ? info.attributes : plat::ShellPathAttributes(container);
    // An archive has to be a file, so a directory in its place counts as missing too.
    missing = a == INVALID_FILE_ATTRIBUTES || IsDirectoryAttr(a);
  } else {
    missing = !IsDirectoryAttr(info.AttributesOf(loc));
  }
  if (missing) {
    perf::Log("uimode", "list navigate missing %ls", p.c_str());
    PaneToast("Explorer.PathNotFound");
    return false;
  }
  // An inner path can name a file or a folder. It is taken for a file only when the viewer already
  // lists this archive and has that very entry. Otherwise it is entered as a folder.
  if (!target.inner.empty() && IsCurrentSource(ctx, container, p) && host::ViewerFileList(ctx).IndexOf(p) >= 0) {
    perf::Log("uimode", "list navigate entry -> view %ls", p.c_str());
    host::OpenFile(ctx, p, 0);
    return false;
  }
  return true;
}

// Opens the archive unless it is the viewer's source already; true when its listing is in place.
bool EnterArchiveFolder(AppContext& ctx, const NavTarget& target, bool same, double t0) {
  PaneState& pane = Pane();
  if (!same) {
    OnSourceSwap(t0);
    host::OpenFile(ctx, target.container, 1);
  }
  pane.model.archivePath = target.container;
  pane.model.innerPath = target.inner;
  pane.model.Rebuild();
  // While the list is loading, tiles and selection are left alone, and the false result keeps the
  // caller from finishing a tree click now.
  if (pane.loading) return false;
  BuildArchiveFolderTiles(ctx);
  UpdateUpItemAndTiles();
  ResetViewsToTop();
  RestoreSelection(ctx, false);
  SelectCameFromTile();
  return true;
}

// Lists the folder, taking over the listing begun early when there is one (`early` is its start
// time, negative without); true when the listing is in place.
bool EnterFolder(AppContext& ctx, const Location& loc, bool same, bool changed, double early, double t0) {
  PaneState& pane = Pane();
  bool finish = false;
  pane.model.archivePath.clear();
  pane.model.innerPath.clear();
  pane.model.Rebuild();
  // The viewer's list is already in place. The views go back to the top only when the location
  // changed, so repeating the current one keeps the scroll position.
  if (same) {
    if (changed) {
      pane.model.Rebuild();
      ResetViewsToTop();
      RestoreSelection(ctx, false);
    }
    finish = true;
  } else if (early >= 0) {
    // The swap is given the early listing's own start time, and the folder is not opened a second
    // time.
    OnSourceSwap(early);
    RequestThumbnailsOfTakenListing(ctx);
  } else {
    OnSourceSwap(t0);
    host::OpenFolder(ctx, loc.text, 1);
  }
  RequestFolderTiles(loc);
  return finish;
}

}  // namespace

bool NavigateResolved(AppContext& ctx, const Location& loc, NavigateHow how, const ProbeInfo& info) {
  const bool fromHistory = how.fromHistory, treeNav = how.treeNav;
  PaneState& pane = Pane();
  const std::wstring& p = loc.text;
  const double t0 = NowMs();
  // The start folder's listing begun before the frame was built is this navigation's own.
  const double early = TakeEarlyListing(ctx, p);
  // Refused before history or location is touched, so the pane stays where it is.
  if (IsRecycleBinPath(loc.parsing)) {
    perf::Log("uimode", "list navigate denied:recycle-bin %ls", p.c_str());
    PaneToast("Explorer.VirtualFolderDenied");
    return false;
  }
  if (loc.shell) return NavigateShellLocation(ctx, loc, fromHistory, treeNav, t0);
  NavTarget target;
  // The last way out before the pane changes. From here on the history, the location and the
  // archive are updated together.
  if (!ResolveTarget(ctx, loc, info, target)) return false;
  const std::wstring& container = target.container;
  // Compared before pane.loc is overwritten, since afterwards the two would always be equal.
  const bool changed = p != pane.loc;
  if (!fromHistory) PushHistory(p);
  pane.loc = p;
  pane.arc = container;
  LeaveLocation();
  // An early listing may already be the viewer's source, but the pane has not taken it in yet, so
  // it must go through EnterFolder's branch for it.
  const bool same = early < 0 && IsCurrentSource(ctx, container, p);
  const bool finish = container.empty() ? EnterFolder(ctx, loc, same, changed, early, t0)
                                        : EnterArchiveFolder(ctx, target, same, t0);
  // The viewer's list in place is the pane's list now: no list change comes to sum its sizes
  // for the status, as one does for a list the viewer opens.
  if (same) {
    size_t count = 0;
    pane.totalBytes = SumListBytes(host::ViewerFileList(ctx), count);
  }
  pane.treeNavPending = treeNav;
  pane.treeNavPath = treeNav ? p : std::wstring();
  OnLocationChanged(ctx);
  perf::Log("uimode", "list navigate %ls source=%s hist=%d/%zu", p.c_str(),
            same ? "same" : (container.empty() ? "folder" : "archive"), pane.histPos, pane.history.size());
  // Comes after the tree mark and the location change, both of which it depends on. For a list
  // still loading, `finish` is false.
  if (finish) FinishTreeNavInImage(ctx);
  return true;
}

void StartProbe(const Location& loc, NavigateHow how) {
  PaneState& pane = Pane();
  const std::wstring& path = loc.text;
  pane.pending = loc;
  pane.probeFromHistory = how.fromHistory;
  pane.probeTreeNav = how.treeNav;
  // A history step has already moved histPos, so the position to return to on failure is the
  // previous one.
  pane.probeHistPos = how.fromHistory ? pane.histPrevPos : -1;
  pane.probeStartMs = NowMs();
  // The new token makes the answers of all earlier probes stale.
  pane.probeToken = NextToken(pane.probeToken);
  // The container is probed and not the full path, since an archive's entry does not exist on the
  // disk.
  pane.probeWorker.Start(pane.probeToken, loc.container);
  if (pane.frameWindow) SetTimer(pane.frameWindow, kProbeTimeoutTimer, kProbeTimeoutMs, nullptr);
  if (pane.pathEdit && IsWindowVisible(pane.pathEdit)) ShowWindow(pane.pathEdit, SW_HIDE);
  RefreshFrameChrome();
  if (pane.ctx && (!*explorer::host::Link(*pane.ctx).framed || explorer::CurrentState(*pane.ctx) == UiState::Image))
    PaneToast("Explorer.PathChecking");
  perf::Log("uimode", "list probe start path=%ls token=%llu", path.c_str(),
            static_cast<unsigned long long>(pane.probeToken));
}

void CancelProbe(const char* why) {
  PaneState& pane = Pane();
  if (pane.pending.text.empty()) return;
  perf::Log("uimode", "list probe cancelled token=%llu why=%s path=%ls",
            static_cast<unsigned long long>(pane.probeToken), why ? why : "", pane.pending.text.c_str());
  // The worker may still deliver its answer. With the token moved on, OnProbeResults drops it.
  pane.probeToken = NextToken(pane.probeToken);
  if (pane.frameWindow) KillTimer(pane.frameWindow, kProbeTimeoutTimer);
  // If a step back moved the history from 3 to 2, this returns it to 3. It has to run before
  // ClearProbe, which forgets the position.
  if (pane.probeFromHistory && pane.probeHistPos >= 0) pane.histPos = pane.probeHistPos;
  ClearProbe();
  RefreshFrameChrome();
}

void OnProbeTimeout() {
  PaneState& pane = Pane();
  // Killed before the check for a pending probe, since the timer would otherwise go on firing with
  // nothing to wait for.
  if (pane.frameWindow) KillTimer(pane.frameWindow, kProbeTimeoutTimer);
  if (pane.pending.text.empty()) return;
  perf::Log("uimode", "list probe timeout token=%llu path=%ls ms=%.1f",
            static_cast<unsigned long long>(pane.probeToken), pane.pending.text.c_str(), NowMs() - pane.probeStartMs);
  // An answer that arrives after the timeout is stale and cannot move the pane any more.
  pane.probeToken = NextToken(pane.probeToken);
  if (pane.probeFromHistory && pane.probeHistPos >= 0) pane.histPos = pane.probeHistPos;
  ClearProbe();
  PaneToast("Explorer.PathTimeout");
  RefreshFrameChrome();
}

void OnProbeResults(AppContext& ctx) {
  PaneState& pane = Pane();
  for (const PathProbeWorker::Result& r : pane.probeWorker.TakeResults()) {
    // One batch can hold answers of older probes, so each is checked by token. After the matching
    // one the pending location is cleared, and the rest are skipped unless a new probe has begun.
    if (r.token != pane.probeToken || pane.pending.text.empty()) {
      perf::Log("uimode", "list probe stale token=%llu attrs=0x%08lX ms=%.1f", static_cast<unsigned long long>(r.token),
                static_cast<unsigned long>(r.attributes), r.ms);
      continue;
    }
    // Tells only whether the path exists. Whether it is a file or a folder is decided in
    // NavigateResolved.
    const bool ok = r.attributes != INVALID_FILE_ATTRIBUTES;
    perf::Log("uimode", "list probe result token=%llu ok=%d attrs=0x%08lX ms=%.1f",
              static_cast<unsigned long long>(r.token), ok ? 1 : 0, static_cast<unsigned long>(r.attributes), r.ms);
    // Copied, not referenced, because ClearProbe empties the pending state before the navigation
    // uses it.
    const Location loc = pane.pending;
    const bool fromHistory = pane.probeFromHistory, treeNav = pane.probeTreeNav;
    const int savedPos = pane.probeHistPos;
    ProbeInfo info;
    info.known = true;
    info.attributes = r.attributes;
    info.path = loc.container;
    if (pane.frameWindow) KillTimer(pane.frameWindow, kProbeTimeoutTimer);
    ClearProbe();
    if (!ok) {
      if (fromHistory && savedPos >= 0) pane.histPos = savedPos;
      perf::Log("uimode", "list navigate missing %ls", loc.text.c_str());
      // A navigation that ends without entering a location, for instance by opening a file in the
      // viewer, also puts the history position back.
      PaneToast("Explorer.PathNotFound");
    } else if (!NavigateResolved(ctx, loc, {.fromHistory = fromHistory, .treeNav = treeNav}, info) && fromHistory &&
               savedPos >= 0) {
      pane.histPos = savedPos;
    }
    RefreshFrameChrome();
  }
}

}  // namespace explorer
