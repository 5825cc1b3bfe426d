// The outcome of the pane's file operations: the list follows what happened on disk, the
// arrivals in the shown folder are selected, the delete stack learns what an undo can bring
// back, deletes refused by a sharing violation are tried once more, and one toast tells it.
#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/clipboard/clipboard.h"
#include "platform/fs/file_api.h"
#include "platform/window/window.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/delete_undo.h"
#include "viewer/commands/path_utils.h"
#include "viewer/explorer/commands/list_commands.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/frame/frame_host.h"
#include "viewer/explorer/pane/explorer_paths.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_host.h"
#include "viewer/explorer/pane/pane_lists.h"
#include "viewer/explorer/pane/pane_navigate.h"
#include "viewer/explorer/pane/pane_shell.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/explorer/tree/folder_tree.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"

using app::AppContext;
using foundation::Lang;

namespace explorer {

namespace {

constexpr unsigned kSelSyncTimer = 153;

bool IsSharingViolation(HRESULT hr) {
  const auto v = static_cast<std::uint32_t>(hr);
  return v == 0x80270027u || v == 0x80270028u || v == 0x80070020u;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring Num(std::uint64_t n) { return std::to_wstring(n); }

// The delete stack gets the operation's entries: the permanent marker first, the recycled
// files on top of it.
void PushUndoEntries(FileOpContext& op) {
  if (op.permanentCount > 0) commands::PushPermanent(static_cast<std::size_t>(op.permanentCount));
  if (!op.recycledPaths.empty()) {
    std::vector<std::wstring> copy = op.recycledPaths;
    commands::PushRecycled(copy, op.startFileTime);
  }
}

// A paste that moved its files empties the clipboard, unless another program put something
// else there meanwhile.
void ClearClipboardAfterMove(std::uint32_t seq) {
  bool open = false;
  for (int attempt = 0; attempt < 10 && !open; ++attempt) {
    open = OpenClipboard(nullptr);
    if (!open) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!open) return;
  const DWORD now = GetClipboardSequenceNumber();
  if (seq != 0 && now != seq) {
    CloseClipboard();
    perf::Log("explorer", "clipboard paste-move not cleared (changed during move) seq=%lu now=%lu",
              static_cast<unsigned long>(seq), static_cast<unsigned long>(now));
    return;
  }
  EmptyClipboard();
  CloseClipboard();
}

struct Tally {
  std::size_t gone = 0, present = 0;
};

std::wstring ComposeToast(const FileOpContext& op, const commands::Result& r, const Tally& t, bool intoHere,
                          bool treeRefresh) {
  std::wstring text;
  bool okRow = false;
  if (op.kind == 0) {
    if (op.okCount >= 1) {
      okRow = true;
      if (!op.recycledPaths.empty() && op.permanentCount > 0)
        text = std::wstring(Lang("Cmd.DeletedToRecycleBin")) + L" (" + Num(op.recycledPaths.size()) + L") / " +
               Lang("Cmd.DeletedPermanently") + L" " + Num(op.permanentCount);
      else
        text = std::wstring(Lang(op.permanentCount > 0 ? "Cmd.DeletedPermanently" : "Cmd.DeletedToRecycleBin")) +
               L" (" + Num(static_cast<std::uint64_t>(op.okCount)) + L")";
    } else if (op.failCount > 0) {
      text = Lang("Cmd.DeleteFailed");
    } else if (r.aborted || t.present > 0) {
      text = Lang("Explorer.FileOpCancelled");
    } else {
      text = Lang(t.gone > 0 ? "Cmd.FileNotFound" : "Cmd.DeleteFailed");
    }
  } else {
    if (r.aborted && op.okCount == 0) {
      text = Lang("Explorer.FileOpCancelled");
    } else if (op.okCount >= 1) {
      okRow = true;
      text = std::wstring(Lang(op.tag == 2 ? "Explorer.PasteDone" : op.isMove ? "Explorer.DropMoved" : "Explorer.DropCopied")) +
             L" (" + Num(static_cast<std::uint64_t>(op.okCount)) + L")";
      if (!intoHere) text += L" \u2192 " + commands::FileNameOf(op.destFolder);
    } else if (op.failCount > 0 || FAILED(r.hr) || (r.renamePassRan && FAILED(r.hr2))) {
      text = Lang(op.tag == 2 ? "Explorer.PasteFailed" : "Explorer.DropFailed");
    } else if (op.skipCount > 0) {
      text = Lang("Explorer.FileOpCancelled");
    }
  }
  if (okRow && op.failCount >= 1)
    text += std::wstring(L" / ") + Lang("Browser.FailLabel") + L" " + Num(static_cast<std::uint64_t>(op.failCount));
  if (treeRefresh && op.kind == 0 && op.okCount > 0 && op.failCount <= 0)
    text = Lang(op.permanentCount > 0 ? "Explorer.TreeDeletedPermanently" : "Explorer.TreeDeleted");
  return text;
}

// The items' list entries (-1 for none), found in one pass under one hold of the list's mutex.
std::vector<int> FindItemRows(filelist::FileList& list, const commands::Result& r) {
  const double m0 = perf::NowMs();
  std::vector<std::wstring> sources;
  sources.reserve(r.items.size());
  for (const auto& item : r.items) sources.push_back(item.path);
  std::size_t found = 0, count = 0;
  std::vector<int> itemIndex;
  {
    std::lock_guard<std::mutex> lock(list.Mutex());
    count = list.paths.size();
    itemIndex = filelist::FindPathIndices(list.paths, sources);
  }
  for (int i : itemIndex) found += i >= 0 ? 1 : 0;
  perf::Log("uimode", "list fileop map items=%zu rows=%zu count=%zu ms=%.1f", r.items.size(), found, count,
            perf::NowMs() - m0);
  return itemIndex;
}

// What the items' outcomes ask of the list, the selection and the retry.
struct ItemOutcomes {
  std::vector<int> removed;  // list rows whose files are gone
  std::vector<std::wstring> arrivals;  // new names in the destination folder
  std::vector<std::wstring> retry;  // deletes refused by a sharing violation
  Tally tally;
};

// Sorts each item's outcome into `out` and the operation's delete records; the first twenty
// items worth a look (failed, unreported, renamed, deleted for good) are logged.
void SortOutcomes(FileOpContext& op, const commands::Result& r, const std::vector<int>& itemIndex,
                  const std::wstring& dest, ItemOutcomes& out) {
  const int kind = r.kind;
  const char* kindName = FileOpKindName(kind);
  int lines = 0;
  for (std::size_t i = 0; i < r.items.size(); ++i) {
    const commands::ItemOutcome& item = r.items[i];
    const bool nameChanged = kind != 0 && !item.newPath.empty() &&
                             commands::FileNameOf(item.newPath) != commands::FileNameOf(item.path);
    if (lines < 20 && (!item.reported || FAILED(item.hr) || nameChanged ||
                       (kind == 0 && item.reported && SUCCEEDED(item.hr) && !item.recycled))) {
      ++lines;
      perf::Log("fileop", "item kind=%s hr=0x%08lX reported=%d recycled=%d gone=%d present=%d new=%ls src=%ls",
                kindName, static_cast<unsigned long>(item.hr), item.reported ? 1 : 0, item.recycled ? 1 : 0,
                item.gone ? 1 : 0, item.stillPresent ? 1 : 0, item.newPath.c_str(), item.path.c_str());
    }
    if (item.reported) {
      if (kind == 0 && IsSharingViolation(item.hr)) {
        if (!op.retryScheduled) out.retry.push_back(item.path);
      } else if (SUCCEEDED(item.hr)) {
        if (kind == 0) {
          if (item.stillPresent) {
            ++out.tally.present;
          } else {
            if (itemIndex[i] >= 0) out.removed.push_back(itemIndex[i]);
            if (item.recycled) op.recycledPaths.push_back(item.path);
            else ++op.permanentCount;
          }
        } else if (!item.newPath.empty()) {
          if (kind == 2 && itemIndex[i] >= 0) out.removed.push_back(itemIndex[i]);
          if (NormalizePath(ParentFolderOf(item.newPath)) == dest)
            out.arrivals.push_back(JoinFolder(dest, commands::FileNameOf(item.newPath)));
        }
      }
    } else if (kind == 0 && item.gone) {
      if (itemIndex[i] >= 0) out.removed.push_back(itemIndex[i]);
      ++out.tally.gone;
    }
  }
  std::sort(out.removed.begin(), out.removed.end());
  out.removed.erase(std::unique(out.removed.begin(), out.removed.end()), out.removed.end());
}

// The lines of a drop's operation: each pass, then the whole.
void LogDrop(const FileOpContext& op, const commands::Result& r, const std::wstring& dest) {
  const std::size_t n = r.sources.size() + r.renameSources.size();
  if (!r.sources.empty())
    perf::Log("explorer", "drop fileop move=%d n=%zu rc=%d aborted=%d rename=0 ms=%.0f -> %ls", op.isMove ? 1 : 0,
              r.sources.size(), FAILED(r.hr) ? 1 : 0, r.aborted ? 1 : 0, r.durationMs, dest.c_str());
  if (r.renamePassRan)
    perf::Log("explorer", "drop fileop move=0 n=%zu rc=%d aborted=%d rename=1 ms=%.0f -> %ls", r.renameSources.size(),
              FAILED(r.hr2) ? 1 : 0, r.aborted ? 1 : 0, r.durationMs, dest.c_str());
  const bool ok = SUCCEEDED(r.hr) && !r.aborted && !(r.renamePassRan && FAILED(r.hr2));
  perf::Log("explorer", "drop done move=%d ok=%d aborted=%d n=%zu same=%zu ms=%.0f -> %ls", op.isMove ? 1 : 0,
            ok ? 1 : 0, r.aborted ? 1 : 0, n, r.renameSources.size(), perf::NowMs() - op.startMs, dest.c_str());
}

// Files arrived in the shown folder: it is listed again with the arrivals to select, keeping
// the shown file (or the one it moved to, or the first arrival).
void ReenumerateWithArrivals(AppContext& ctx, PaneState& pane, const FileOpContext& op, filelist::FileList& list,
                             const std::vector<std::wstring>& arrivals) {
  pane.pendingSelPaths = arrivals;
  const int nav = explorer::host::CurrentIndex(ctx);
  std::wstring keep = nav >= 0 ? list.PathAt(static_cast<std::uint64_t>(nav)) : std::wstring();
  if (!op.displayedNewPath.empty() && Exists(op.displayedNewPath) && (keep.empty() || !Exists(keep))) {
    keep = op.displayedNewPath;
    perf::Log("fileop", "displayed file moved -> %ls", keep.c_str());
  }
  if (pane.frameWindow) KillTimer(pane.frameWindow, kSelSyncTimer);
  if (keep.empty() && !arrivals.empty()) keep = arrivals.front();
  if (!keep.empty()) commands::ReenumerateFolderKeeping(ctx, keep, 2);
  else HandleMenuCommand(ctx, cmdid::kExplorerRefresh);
}

}  // namespace

void OnFileOpDone(AppContext& ctx) {
  std::unique_ptr<commands::Result> result = commands::Worker::Instance().TakeResult();
  if (result) ApplyFileOpResult(ctx, *result);
}

void ApplyFileOpResult(AppContext& ctx, const commands::Result& r) {
  PaneState& pane = Pane();
  const double t0 = perf::NowMs();
  FileOpContext& op = pane.fileOpContext;
  op.okCount += r.ok;
  op.failCount += r.fail;
  op.skipCount += r.skip;
  const int kind = r.kind;
  const char* kindName = FileOpKindName(kind);
  filelist::FileList& list = host::ViewerFileList(ctx);
  const std::vector<int> itemIndex =
      kind == 0 || kind == 2 ? FindItemRows(list, r) : std::vector<int>(r.items.size(), -1);
  const std::wstring dest = NormalizePath(op.destFolder);
  ItemOutcomes out;
  SortOutcomes(op, r, itemIndex, dest, out);
  if (!out.removed.empty()) commands::RemoveEntriesFromList(ctx, out.removed);
  const bool relocated = op.locationAtStart != pane.loc;
  if (op.tag == 3) LogDrop(op, r, dest);

  if (!out.retry.empty() && pane.frameWindow) {
    op.failCount -= static_cast<std::int32_t>(out.retry.size());
    op.retryScheduled = true;
    const std::size_t n = out.retry.size();
    pane.fileOpRetry = std::move(out.retry);
    SetTimer(pane.frameWindow, kRetryTimer, kRetryDelayMs, nullptr);
    perf::Log("fileop", "retry scheduled n=%zu (sharing violation) removed_now=%zu", n, out.removed.size());
    return;
  }

  pane.fileOpBusy = false;
  op.active = false;
  CloseProgressWindow();
  RestoreTopmostAfterShellWindow(ctx);
  const char* outcome = r.aborted ? "aborted" : op.okCount >= 1 ? "ok" : op.failCount > 0 ? "fail" : "skip";
  pane.fileOpLast = std::string(kindName) + ":" + outcome;
  if (kind == 1 || kind == 2) {
    if (op.okCount > 0) {
      pane.undoNoticeArmed = true;
      pane.undoNoticeMark = commands::Generation();
    }
  } else if (kind == 0) {
    PushUndoEntries(op);
    pane.undoNoticeArmed = false;
  }
  const bool intoHere = (kind == 1 || kind == 2) && pane.created && !pane.loading && pane.arc.empty() &&
                        !pane.loc.empty() && NormalizePath(pane.loc) == dest;
  const bool reenum = intoHere && op.okCount > 0;
  if (reenum) ReenumerateWithArrivals(ctx, pane, op, list, out.arrivals);
  if (op.tag == 2 && op.isMove && op.okCount > 0) ClearClipboardAfterMove(op.clipboardSeq);
  const std::wstring toast = ComposeToast(op, r, out.tally, intoHere, pane.treeRefreshPending);
  PaneToastText(toast);
  const std::wstring first = r.items.empty() ? std::wstring() : r.items.front().newPath;
  perf::Log("fileop",
            "done kind=%s tag=%d ok=%d fail=%d skip=%d aborted=%d hr=0x%08lX ms=%.0f recycled=%zu permanent=%zu gone=%zu "
            "present=%zu",
            kindName, op.tag, op.okCount, op.failCount, op.skipCount, r.aborted ? 1 : 0,
            static_cast<unsigned long>(r.hr), perf::NowMs() - op.startMs, op.recycledPaths.size(),
            static_cast<std::size_t>(op.permanentCount), out.tally.gone, out.tally.present);
  perf::Log("uimode",
            "list fileop apply removed=%zu reenum=%d intoHere=%d relocated=%d sel=%zu undo=%zu/%zu ms=%.1f dest=%ls "
            "first=%ls",
            out.removed.size(), reenum ? 1 : 0, intoHere ? 1 : 0, relocated ? 1 : 0, out.arrivals.size(),
            op.recycledPaths.size(), static_cast<std::size_t>(op.permanentCount), perf::NowMs() - t0, dest.c_str(),
            first.c_str());
  RefreshTreeAfterFileOp();
  RefreshFrameChrome();
}

void RetrySharingViolations(AppContext& ctx) {
  PaneState& pane = Pane();
  if (pane.frameWindow) KillTimer(pane.frameWindow, kRetryTimer);
  std::vector<std::wstring> paths = std::move(pane.fileOpRetry);
  pane.fileOpRetry.clear();
  if (paths.empty()) return;
  const std::size_t n = paths.size();
  commands::Request request;
  request.kind = 0;
  request.sources = std::move(paths);
  FileOpContext& op = pane.fileOpContext;
  if (SubmitFileOperation(ctx, std::move(request), 4, false, op.permanent, std::wstring())) return;
  op.failCount += static_cast<std::int32_t>(n);
  pane.fileOpBusy = false;
  op.active = false;
  CloseProgressWindow();
  RestoreTopmostAfterShellWindow(ctx);
  RefreshTreeAfterFileOp();
  PushUndoEntries(op);
  RefreshFrameChrome();
}

void RefreshTreeAfterFileOp() {
  PaneState& pane = Pane();
  if (!pane.treeRefreshPending) return;
  pane.treeRefreshPending = false;
  const std::vector<std::wstring> paths = std::move(pane.treeRefreshPaths);
  pane.treeRefreshPaths.clear();
  for (const std::wstring& path : paths) {
    const double t0 = perf::NowMs();
    const bool node = pane.created && FolderTree().RefreshPath(path, false);
    const double t1 = perf::NowMs();
    if (!pane.loc.empty() && pane.arc.empty() && NormalizePath(pane.loc) == NormalizePath(path))
      RequestFolderTiles(pane.loc);
    perf::Log("uimode", "tree op refresh-after path=%ls node=%d tree_ms=%.1f tiles_ms=%.1f", path.c_str(), node ? 1 : 0,
              t1 - t0, perf::NowMs() - t1);
  }
}

void ApplyUndoResult(AppContext& ctx, const std::vector<std::wstring>& restored, bool select) {
  PaneState& pane = Pane();
  if (!pane.created) {
    perf::Log("uimode", "list undo apply skipped (list not created) restored=%zu", restored.size());
    return;
  }
  if (select && !restored.empty()) {
    if (&restored != &pane.pendingSelPaths) pane.pendingSelPaths = restored;
    // A sync armed by a list that the listing under way replaces would take the restored files
    // out of the waiting list before that listing holds them.
    if (pane.selSyncArmed && (host::ViewerFileList(ctx).IsEnumerating() || host::ReenumerationDeferred(ctx))) {
      pane.selSyncArmed = false;
      if (pane.frameWindow) KillTimer(pane.frameWindow, kSelSyncTimer);
    }
  }
  std::vector<std::wstring> parents;
  std::unordered_set<std::wstring> seen;
  for (const std::wstring& p : restored) {
    if (IsSlowDrivePath(p)) continue;
    const std::wstring parent = ParentFolderOf(p);
    if (parent.empty() || !seen.insert(parent).second) continue;
    const DWORD a = GetFileAttributesW(parent.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) parents.push_back(parent);
  }
  for (const std::wstring& parent : parents) {
    const double t0 = perf::NowMs();
    const bool node = FolderTree().RefreshPath(parent, false);
    const double t1 = perf::NowMs();
    if (pane.arc.empty() && !pane.loc.empty() && NormalizePath(pane.loc) == NormalizePath(parent) &&
        pane.loc.find(L"::") == std::wstring::npos && !IsShellLocation(pane.loc))
      RequestFolderTiles(pane.loc);
    perf::Log("uimode", "tree undo refresh parent=%ls node=%d attr_ms=%.1f tree_ms=%.1f tiles_ms=%.1f", parent.c_str(),
              node ? 1 : 0, 0.0, t1 - t0, perf::NowMs() - t1);
  }
  perf::Log("uimode", "list undo had=1 restored=%zu", restored.size());
}

}  // namespace explorer
