// The selection's file commands: delete, copy and cut of several files, and the paste of the
// clipboard's files into a folder, handed to the file-operation worker.
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/clipboard/clipboard.h"
#include "platform/fs/file_api.h"
#include "platform/fs/mount_info.h"
#include "platform/win/last_error.h"
#include "platform/window/drag_drop.h"
#include "viewer/commands/delete_commands.h"
#include "viewer/commands/delete_undo.h"
#include "viewer/commands/file_lists.h"
#include "viewer/commands/path_utils.h"
#include "viewer/explorer/commands/list_commands.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/frame/frame_host.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/explorer_paths.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_host.h"
#include "viewer/explorer/pane/pane_navigate.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/filelist/file_list.h"
#include "viewer/filelist/folder_watcher.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"

using app::AppContext;
using foundation::Lang;

namespace explorer {

using namespace cmdid;

namespace {

// INVALID_FILE_ATTRIBUTES has all its bits set, so without the first test a missing path would
// pass for a folder.
bool IsDirectory(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// The path of the entry the viewer stands on, or an empty string when there is none. The sign is
// tested before the cast, since -1 as an unsigned 64-bit index would become a huge number.
std::wstring CurrentEntryPath(AppContext& ctx) {
  const int nav = explorer::host::CurrentIndex(ctx);
  if (nav < 0) return {};
  return host::ViewerFileList(ctx).PathAt(static_cast<std::uint64_t>(nav));
}

// Whether one of `paths` is a folder; a path on a mount that may stall is not looked at. One look
// at the mounts serves the whole list, and the first folder ends the search.
bool AnyFolderAmong(const std::vector<std::wstring>& paths) {
  const std::shared_ptr<const plat::MountSnapshot> mounts = plat::CurrentMounts();
  for (const std::wstring& path : paths)
    if (!IsSlowDrivePathAmong(path, *mounts) && IsDirectory(path)) return true;
  return false;
}

// Lets a refusal be one return statement: it shows the toast and hands the route string back
// unchanged. A null toastKey refuses without a toast.
const char* Denied(const char* route, const char* toastKey) {
  if (toastKey) PaneToast(toastKey);
  return route;
}

// The clipboard's file list, its move effect and its sequence number; false when the clipboard
// could not be opened.
bool TakeClipboard(std::vector<std::wstring>& paths, bool& move, DWORD& seq) {
  // Another process may hold the clipboard for a moment, so opening it is tried up to ten times
  // with 20 ms between tries. The calling thread sleeps meanwhile, about 200 ms in the worst case.
  bool open = false;
  for (int attempt = 0; attempt < 10 && !open; ++attempt) {
    open = OpenClipboard(nullptr);
    if (!open) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!open) {
    perf::Log("explorer", "clipboard take OpenClipboard FAILED gle=%lu", static_cast<unsigned long>(GetLastError()));
    return false;
  }
  // A clipboard without a file list still counts as taken: paths stays as the caller passed it and
  // the result is true, so the caller has to test for an empty list as well.
  if (HANDLE drop = GetClipboardData(CF_HDROP)) paths = plat::DropListFiles(drop);
  move = false;
  if (HANDLE e = GetClipboardData(RegisterClipboardFormatW(L"Preferred DropEffect"))) {
    // The size is checked before the block is read as a DWORD. Without a usable effect, move stays
    // false and the paste is a copy.
    if (GlobalSize(e) >= 4) {
      if (const auto* v = static_cast<const DWORD*>(GlobalLock(e))) {
        // Only the copy and move bits are compared, and move must stand alone: 2 gives a move, 5
        // (copy and link) masks to 1 and gives a copy, and 3 (copy and move) is a copy too.
        move = (*v & 3) == DROPEFFECT_MOVE;
        GlobalUnlock(e);
      }
    }
  }
  // Read while the clipboard is still open, so that the number belongs to the list just taken and
  // not to a later change by another program.
  seq = GetClipboardSequenceNumber();
  CloseClipboard();
  return true;
}

// Deletes the selected files after a confirmation. The set to delete is built by
// CollectMultiDeleteSet from the row indices, not from the paths the caller gathered, so it may be
// empty on its own account and is tested again here.
const char* DeleteSelection(AppContext& ctx, const std::vector<int>& indices) {
  PaneState& pane = Pane();
  if (host::WebtoonActive(ctx)) {
    PaneToast("Cmd.WebtoonListLocked");
    perf::Log("webtoon", "blocked list-mutating cmd id=%d", static_cast<int>(kFileDelete));
    return "denied:webtoon";
  }
  std::vector<std::int32_t> rows(indices.begin(), indices.end());
  std::vector<std::wstring> set = commands::CollectMultiDeleteSet(ctx, rows);
  if (set.empty()) return "denied:nosel";
  commands::DeleteDecision decision;
  if (!commands::ConfirmMultiDelete(ctx, set, &decision)) {
    perf::Log("uimode", "list multi delete cancelled n=%zu", set.size());
    return "consumed:list-multi";
  }
  // Tested after the confirmation, because a batch may have begun while the question stood open.
  // The running operation's window is raised, so the user sees what is in the way.
  if (commands::BatchRunning()) {
    perf::Log("uimode", "list multi delete denied:undo-running after confirm n=%zu", set.size());
    PaneToast("Explorer.FileOpBusy");
    RaiseShellOperationWindow();
    return "denied:busy";
  }
  commands::Request request;
  // The kinds used in these commands are 0 for delete, 1 for copy and 2 for move.
  request.kind = 0;
  // The set is moved out here, so it must not be read below this line; the log lines that need its
  // size come earlier.
  request.sources = std::move(set);
  (void)pane;
  SubmitFileOperation(ctx, std::move(request), 1, false, decision.recycleUnavailable, std::wstring());
  return "consumed:list-multi";
}

}  // namespace

// Works on the text alone and takes either slash. "/pics/a.jpg" gives "/pics", "/a.jpg" gives "/"
// because the root keeps its slash, and a bare name gives an empty string, which callers take as
// no parent.
std::wstring ParentFolderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return {};
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// Adds a slash only when the folder does not end in one: "/" and "a.jpg" give "/a.jpg", "/pics"
// and "a.jpg" give "/pics/a.jpg". An empty folder gives the name alone.
std::wstring JoinFolder(const std::wstring& folder, const std::wstring& name) {
  if (folder.empty()) return name;
  return folder + (folder.back() == L'/' ? L"" : L"/") + name;
}

// Adds a folder to the list the tree refreshes later, dropping empty and repeated ones. Moving
// /a/x and /a/y into /b therefore leaves two entries, /b and /a.
void AddTreeRefreshPath(const std::wstring& folder) {
  PaneState& pane = Pane();
  if (folder.empty()) return;
  for (const auto& f : pane.treeRefreshPaths)
    if (f == folder) return;
  pane.treeRefreshPaths.push_back(folder);
}

// Gets the viewer out of a path that is about to be moved or removed, and so has to run before the
// operation is submitted. Returns true only when it navigated; stopping the watcher alone still
// gives false.
bool LeaveLocationBeforeOp(AppContext& ctx, const std::wstring& path, const char* opName) {
  PaneState& pane = Pane();
  // A watch on the folder, or above it, would hold what is about to go.
  filelist::FolderWatcher& watcher = host::ViewerFolderWatcher(ctx);
  const std::wstring watched = watcher.Folder();
  if (!watched.empty() && IsSameOrUnder(watched, path)) {
    watcher.Stop();
    perf::Log("uimode", "tree op %s folder-watch stopped %ls", opName, watched.c_str());
  }
  // With an archive open, the archive file itself is the place to compare, since its entries live
  // and go with it. Otherwise it is the container of the current location.
  const std::wstring base = !pane.arc.empty() ? pane.arc : LexicalContainer(pane.loc);
  if (base.empty() || IsShellLocation(base) || !IsSameOrUnder(base, path)) return false;
  const std::wstring parent = ParentFolderOf(path);
  // Without a parent there is nowhere to go, so the pane stays where it is.
  if (parent.empty()) return false;
  perf::Log("uimode", "tree op %s leave-location from=%ls to=%ls", opName, pane.loc.c_str(), parent.c_str());
  pane.treeOp = std::string(opName) + " leave-location";
  NavigatePath(ctx, parent, false);
  return true;
}

// Runs a file command on the whole selection and returns a route string that says how it ended.
// The refusals come in a fixed order, and a command reaches the switch only with at least one path
// and no archive involved.
const char* RunListMultiCommand(AppContext& ctx, unsigned id) {
  PaneState& pane = Pane();
  pane.ctx = &ctx;
  if (id == kDeletePerm) {
    perf::Log("uimode", "list cmd denied:multi-perm id=%d sel=%d", static_cast<int>(id), SelectedFileCount());
    return Denied("denied:multi-perm", "Explorer.MultiDeletePermDenied");
  }
  // Paste acts on the clipboard and the current folder, so it is handled before the selection is
  // read; an empty selection must not refuse it.
  if (id == kExplorerPasteFiles) return PasteFiles(ctx, pane.loc, false);
  const std::vector<int> indices = SelectedFileIndices();
  std::vector<std::wstring> paths;
  std::size_t archived = 0;
  filelist::FileList& list = host::ViewerFileList(ctx);
  for (int i : indices) {
    std::wstring p = list.PathAt(static_cast<std::uint64_t>(i));
    if (p.empty()) continue;
    // A path with "::" is an entry inside an archive. One such entry refuses the command for the
    // whole selection, and the count goes to the log.
    if (p.find(L"::") != std::wstring::npos) ++archived;
    paths.push_back(std::move(p));
  }
  if (paths.empty()) {
    perf::Log("uimode", "list cmd denied:nosel id=%d", static_cast<int>(id));
    return Denied("denied:nosel", "Explorer.NoFileSelected");
  }
  if (archived > 0 || !pane.arc.empty() || pane.loc.find(L"::") != std::wstring::npos) {
    perf::Log("uimode", "list cmd denied:archive id=%d n=%zu virtual=%zu", static_cast<int>(id), paths.size(), archived);
    return Denied("denied:archive", "Explorer.ArchiveEntryReadOnly");
  }
  switch (id) {
    case kFileDelete:
      return DeleteSelection(ctx, indices);
    case kCopyFile:
    case kExplorerCut: {
      const bool cut = id == kExplorerCut;
      const bool ok = commands::SetClipboardFiles(paths, cut);
      perf::Log("uimode", "list multi %s n=%zu ok=%d", cut ? "cut" : "copy", paths.size(), ok ? 1 : 0);
      if (ok)
        PaneToastText(std::wstring(Lang(cut ? "Explorer.FileCutDone" : "Explorer.FilesCopiedToClipboard")) + L" (" +
                      std::to_wstring(paths.size()) + L")");
      else
        PaneToast("Cmd.ClipboardCopyFailed");
      return "consumed:list-multi";
    }
    default:
      perf::Log("uimode", "list cmd denied:multi id=%d sel=%zu", static_cast<int>(id), paths.size());
      return Denied("denied:multi", "Explorer.NoFileSelected");
  }
}

// Copies or moves the clipboard's files into destFolder. All sources are checked before anything
// is changed, so a refusal leaves the location, the watcher and the disk as they were.
const char* PasteFiles(AppContext& ctx, const std::wstring& destFolder, bool fromTree) {
  PaneState& pane = Pane();
  pane.ctx = &ctx;
  if (host::WebtoonActive(ctx)) {
    PaneToast("Cmd.WebtoonListLocked");
    perf::Log("webtoon", "blocked list-mutating cmd id=%d", static_cast<int>(kExplorerPasteFiles));
    return "denied:webtoon";
  }
  std::vector<std::wstring> clip;
  bool move = false;
  DWORD seq = 0;
  if (!TakeClipboard(clip, move, seq) || clip.empty()) {
    perf::Log("uimode", "list paste denied:noclip");
    return Denied("denied:noclip", "Explorer.PasteNoFiles");
  }
  const std::wstring dest = NormalizePath(destFolder);
  // Read before LeaveLocationBeforeOp can navigate away and change the current entry.
  const std::wstring current = CurrentEntryPath(ctx);
  std::wstring displayedNewPath;
  std::vector<std::wstring> sources;
  std::size_t sameFolder = 0;
  for (const std::wstring& path : clip) {
    if (path.empty() || commands::IsArchiveEntryPath(path)) continue;
    // A folder cannot go into itself or below itself: with /a on the clipboard and /a/b as target
    // the whole paste is refused, even if other sources would be fine.
    if (IsSameOrUnder(dest, path)) {
      perf::Log("uimode", "list paste denied:into-self src=%ls dest=%ls", path.c_str(), dest.c_str());
      return Denied("denied:into-self", "Explorer.TreePasteIntoSelf");
    }
    if (move) {
      // Moving a file to the folder it is already in would do nothing, so it is skipped and
      // counted. A copy into the same folder goes on to the worker.
      if (NormalizePath(ParentFolderOf(path)) == dest) {
        ++sameFolder;
        continue;
      }
      // If the file on show is among those moved, its new path goes along with the job: /a/1.jpg
      // moved to /b becomes /b/1.jpg.
      if (current == path) displayedNewPath = JoinFolder(dest, commands::FileNameOf(path));
    }
    sources.push_back(path);
  }
  if (sources.empty()) {
    const bool same = sameFolder > 0;
    perf::Log("uimode", "list paste denied:%s n=%zu", same ? "same-folder" : "noclip", clip.size());
    return same ? Denied("denied:same-folder", "Explorer.PasteSameFolder") : Denied("denied:noclip", "Explorer.PasteNoFiles");
  }
  if (move)
    for (const std::wstring& s : sources) LeaveLocationBeforeOp(ctx, s, "paste-move");
  // Whether a folder is among the sources matters once the job is done, when the tree is to
  // show it. A copy's sources are looked at while the worker copies them; a move's before they
  // leave their place.
  const bool folderMoved = !fromTree && move && AnyFolderAmong(sources);
  commands::Request request;
  request.kind = move ? 2 : 1;
  // Copied, not moved, because the sources are needed again after the request has been handed
  // over.
  request.sources = sources;
  request.targetFolder = dest;
  if (SubmitFileOperation(ctx, std::move(request), 2, move, false, std::move(displayedNewPath))) {
    // Kept only for a job that was accepted, so that it names the clipboard state this job came
    // from.
    pane.fileOpContext.clipboardSeq = seq;
    const bool folderPasted = move ? folderMoved : !fromTree && AnyFolderAmong(sources);
    if (fromTree || folderPasted) {
      pane.treeRefreshPending = true;
      pane.treeRefreshPaths.clear();
      AddTreeRefreshPath(dest);
      // A move changes the folders the sources came from as well as the target, so their parents
      // are refreshed too. A copy leaves them as they were.
      if (move)
        for (const std::wstring& s : sources) AddTreeRefreshPath(ParentFolderOf(s));
    }
  }
  return "consumed:list-multi";
}

}  // namespace explorer
