// The in-place rename of one selected file: the edit opens in the shown view, its outcome is
// committed on a one-shot timer outside the view's edit handling, and the commit checks
// everything again, because the list may have changed while the user typed.
#include <string>

#include "core/base/perf_log.h"
#include "platform/window/window.h"
#include "viewer/commands/delete_undo.h"
#include "viewer/commands/rename.h"
#include "viewer/explorer/commands/list_commands.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/frame/frame_host.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_host.h"
#include "viewer/explorer/pane/pane_navigate.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"

using app::AppContext;
using foundation::Lang;

namespace explorer {

namespace {

bool BusyForRename() {
  const PaneState& pane = Pane();
  return pane.fileOpBusy || pane.pendingDrop || commands::BatchRunning() || pane.loading || pane.dragging;
}

// The refusal of a rename: busy or inside an archive.
void RefuseRename(const char* format, int idx) {
  const PaneState& pane = Pane();
  const bool busy = BusyForRename();
  perf::Log("uimode", format, busy ? "busy" : "archive", idx);
  PaneToast(busy ? "Explorer.FileOpBusy" : "Explorer.ArchiveEntryReadOnly");
  if (pane.fileOpBusy || pane.pendingDrop || commands::BatchRunning()) RaiseShellOperationWindow();
}

std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
}

}  // namespace

bool CanRenameInline(int fileIndex) {
  const PaneState& pane = Pane();
  if (!pane.created || !pane.ctx || !pane.model.list) return false;
  if (BusyForRename() || !pane.arc.empty()) return false;
  filelist::FileList& list = *pane.model.list;
  if (fileIndex < 0 || static_cast<std::size_t>(fileIndex) >= list.Count()) return false;
  return list.PathAt(static_cast<std::uint64_t>(fileIndex)).find(L"::") == std::wstring::npos;
}

bool BeginInlineRename() {
  PaneState& pane = Pane();
  const int idx = SingleSelectedFileIndex();
  if (idx < 0) return false;
  if (pane.ctx && host::WebtoonActive(*pane.ctx)) {
    PaneToast("Cmd.WebtoonListLocked");
    perf::Log("webtoon", "blocked list-mutating cmd id=%d", static_cast<int>(cmdid::kFileRename));
    return false;
  }
  if (!CanRenameInline(idx)) {
    RefuseRename("list rename-inline denied:%s idx=%d", idx);
    return false;
  }
  perf::Log("uimode", "list rename-inline begin idx=%d view=%d", idx, pane.viewMode);
  if (pane.viewMode == 0) {
    ExpGridView& grid = Grid();
    if (pane.model.IndexToRow(idx) < 0) return true;
    grid.SelectOnly(idx);
    grid.BeginRename();
    return true;
  }
  // The details list runs its own label edit on the focused row.
  if (pane.detailWindow) SetFocus(pane.detailWindow);
  return true;
}

void QueueInlineRename(int index, const std::wstring& oldPath, const std::wstring& newName) {
  PaneState& pane = Pane();
  pane.renamePendingIndex = index;
  pane.renamePendingPath = oldPath;
  pane.renamePendingName = newName;
  if (pane.frameWindow) SetTimer(pane.frameWindow, kRenameCommitTimer, 1, nullptr);
}

void CommitInlineRename(AppContext& ctx) {
  PaneState& pane = Pane();
  if (pane.frameWindow) KillTimer(pane.frameWindow, kRenameCommitTimer);
  int idx = pane.renamePendingIndex;
  std::wstring name = std::move(pane.renamePendingName);
  const std::wstring startPath = std::move(pane.renamePendingPath);
  pane.renamePendingIndex = -1;
  pane.renamePendingName.clear();
  pane.renamePendingPath.clear();
  if (idx < 0) return;
  filelist::FileList& list = host::ViewerFileList(ctx);
  const bool inside = static_cast<std::size_t>(idx) < list.Count();
  // The entry is followed by the path it had when the edit began; an index alone could name
  // another file once the list changed, so an edit without that path is not carried out.
  if (startPath.empty() || !inside || list.PathAt(static_cast<std::uint64_t>(idx)) != startPath) {
    const int found = startPath.empty() ? -1 : list.IndexOf(startPath);
    if (found < 0) {
      perf::Log("uimode", "list rename-inline commit lost idx=%d path=%ls", idx, startPath.c_str());
      PaneToast("Cmd.RenameFailed");
      return;
    }
    perf::Log("uimode", "list rename-inline commit remapped idx=%d -> %d", idx, found);
    idx = found;
  }
  if (!CanRenameInline(idx)) {
    RefuseRename("list rename-inline commit denied:%s idx=%d", idx);
    return;
  }
  while (!name.empty() && (name.back() == L' ' || name.back() == L'.')) name.pop_back();
  const std::wstring path = list.PathAt(static_cast<std::uint64_t>(idx));
  pane.renameSelectPath = FolderOf(path) + L"/" + name;
  bool done = false;
  if (path.empty()) {
    done = false;
  } else if (path.find(L"::") != std::wstring::npos) {
    explorer::host::ShowToast(ctx, Lang("Cmd.ArchiveEntryRenameDenied"), 2000);
  } else {
    done = commands::RenameEntry(ctx, path, idx, name);
  }
  if (!done) pane.renameSelectPath.clear();
  perf::Log("uimode", "list rename-inline commit ok=%d idx=%d", done ? 1 : 0, idx);
}

}  // namespace explorer
