// The gates every identifier passes before dispatch, in their order: the region size
// editor is closed, then the continuous strip's list lock, archive entries that cannot be
// deleted, archive files that are no target, the explorer's and the undo batch's busy
// states, the thumbnail grid's target, and the wait until the target is on screen.
#include <string>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/text/text.h"
#include "viewer/commands/dispatcher.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/path_utils.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/region/region_tools.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/views_host.h"
#include "viewer/views/webtoon_view.h"

using app::AppContext;

namespace commands {

namespace {

// The command target, resolved once for the gates that need it.
struct LazyTarget {
  AppContext& ctx;
  bool resolved = false;
  CommandTarget target;
  const CommandTarget& Get() {
    if (!resolved) target = ResolveCommandTarget(ctx);
    resolved = true;
    return target;
  }
};

bool IsArchiveEntry(const std::wstring& path) { return IsArchiveEntryPath(path); }

}  // namespace

bool RefusedByGates(AppContext& ctx, unsigned id) {
  const int cmd = static_cast<int>(id);
  LazyTarget target{ctx};

  // 1. A command ends numeric size editing; a valid typed value is applied first.
  if (region::search::SizeEdit* edit = region::search::ActiveSizeEdit(ctx);
      edit && edit->field >= 0 && region::search::State(ctx) == region::search::RegionMode::Adjust) {
    perf::Log("region", "size-edit command cmd=%d", cmd);
    region::search::CloseSizeEdit(ctx, 0, "command", "-");
  }

  // 2. The continuous strip holds the whole list laid out: nothing may reorder or remove it.
  if (views::host::WebtoonViewOf(ctx).active && IsListMutating(id)) {
    Toast(ctx, "Cmd.WebtoonListLocked", 2200);
    perf::Log("webtoon", "blocked list-mutating cmd id=%d", cmd);
    return true;
  }

  // 3. An entry inside an archive cannot be deleted on its own.
  if ((id == cmdid::kFileDelete || id == cmdid::kDeletePerm) && IsArchiveEntry(target.Get().path)) {
    Toast(ctx, "Cmd.ArchiveEntryDeleteDenied", 2200);
    perf::Log("archive", "blocked entry-delete cmd id=%d", cmd);
    return true;
  }

  // 4. The archive file itself is no target of a file command.
  if (IsContainerRefused(id) && IsArchiveFilePath(target.Get().path)) {
    RefuseContainerTarget(ctx, cmd, target.Get().path, "gate");
    return true;
  }

  // 5. The explorer's file-operation worker owns the files while it runs.
  if (InExplorerUiMode(ctx) && IsExplorerBusyRefused(id) && explorer::Pane().fileOpBusy) {
    Toast(ctx, "Explorer.FileOpBusy", 2200);
    perf::Log("uimode", "cmd denied:busy id=%d (image screen — fileop worker running)", cmd);
    explorer::RaiseShellOperationWindow();
    return true;
  }

  // 6. A restore batch of the delete stack is moving files back.
  if (IsUndoBusyRefused(id) && commands::BatchRunning()) {
    Toast(ctx, "Explorer.FileOpBusy", 2200);
    perf::Log("delundo", "undo batch busy: %s denied id=%d", "cmd", cmd);
    RaiseBusyUndoBatch(ctx);
    return true;
  }

  // 7. In the thumbnail grid the selection is the target; picture-only commands have none.
  const bool editorInPlace = id == cmdid::kEditImage && views::host::SettingsOf(ctx).values.EditorMode == 1;
  if (views::host::GridViewOf(ctx).active && IsGridCommandTarget(ctx)) {
    if (IsImageOnly(id)) {
      Toast(ctx, "Picker.ErrMode", 2200);
      perf::Log("grid", "blocked image cmd id=%d", cmd);
      return true;
    }
    if (IsTargetShownCommand(id) || editorInPlace) {
      const CommandTarget& t = target.Get();
      if (t.index < 0) {
        Toast(ctx, "Explorer.NoFileSelected", 2200);
        perf::Log("grid", "no selection — cmd id=%d refused", cmd);
        return true;
      }
      perf::Log("file", "grid target id=%d idx=%d cur=%d %s", cmd, t.index, views::host::CurrentIndex(ctx),
                plat::WideToUtf8(t.path).c_str());
    }
  }

  // 8. A file command waits until the current entry is the picture on screen.
  if (IsTargetShownCommand(id) || id == cmdid::kEditImage) {
    if (EnsureCommandTargetShown(ctx, cmd, "gate")) return true;
  }
  return false;
}

void CancelExplorerModalEdit(AppContext& ctx, unsigned id) {
  if (InExplorerUiMode(ctx) && IsExplorerModal(id)) explorer::CancelTreeLabelEdit(ctx, "modal");
}

}  // namespace commands
