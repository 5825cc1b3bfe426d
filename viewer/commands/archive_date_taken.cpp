// The date-taken order of an archive listing: its entries' dates are collected on the file
// list's own thread after the list is shown, and the list is sorted again by them when the
// collector reports (WM_APP+27), keeping the shown entry in view.
#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/window/window.h"
#include "viewer/browser/browser_window.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/commands_host.h"
#include "viewer/commands/path_utils.h"
#include "viewer/engine/engine.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/views/views_host.h"
#include "viewer/views/window_entries.h"

namespace commands {
namespace {

constexpr int kSortDateTaken = 4;

}  // namespace

void StartArchiveDateTakenIfNeeded(AppContext& ctx) {
  filelist::FileList& list = viewshost::FileListOf(ctx);
  const HWND hwnd = viewshost::Hwnd(ctx);
  if (viewshost::SettingsOf(ctx).values.SortType != kSortDateTaken || !hwnd || !list.CanReadArchiveHeads()) return;
  list.StartArchiveDateTakenCollect([hwnd] { PostMessageW(hwnd, appwindow::kMsgArchiveDateTaken, 0, 0); });
}

void ApplyArchiveDateTaken(AppContext& ctx) {
  filelist::FileList& list = viewshost::FileListOf(ctx);
  const vrellcore::SettingsValues& v = viewshost::SettingsOf(ctx).values;
  bool& anchorWait = commandshost::AnchorWait(ctx);
  if (list.Count() == 0 || v.SortType != kSortDateTaken) return;
  if (anchorWait || list.AnchorIndex() < 0) {
    perf::Log("sort", "arc-datetaken ignored (list not published)");
    return;
  }
  const std::wstring keep = CurrentPath(ctx);
  const int idx = list.Resort(kSortDateTaken, v.SortReverse, keep);
  RefreshViewsAfterListChange(ctx);
  BrowserWindow::OnListChanged(ctx);
  if (viewshost::Framed(ctx)) pex::OnFileListChanged(ctx, 0);
  commandshost::LastSavedResumeIndex(ctx) = -1;
  int& current = viewshost::CurrentIndex(ctx);
  if (idx >= 0) {
    current = idx;
    anchorWait = false;
    if (const std::unique_ptr<engine::Engine>& engine = viewshost::EngineOf(ctx)) engine->Navigate(idx, 1);
  }
  appwindow::UpdateWindowTitle(ctx, current);
  appwindow::ShowMiniTitle(ctx, current);
  if (HWND hwnd = viewshost::Hwnd(ctx)) InvalidateRect(hwnd, nullptr, FALSE);
  perf::Log("sort", "arc-datetaken applied idx=%d count=%zu", idx, list.Count());
}

}  // namespace commands
