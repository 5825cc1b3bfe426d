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

using app::AppContext;

namespace commands {

using browser::BrowserWindow;

namespace {

constexpr int kSortDateTaken = 4;

}  // namespace

void StartArchiveDateTakenIfNeeded(AppContext& ctx) {
  filelist::FileList& list = views::host::FileListOf(ctx);
  const HWND hwnd = views::host::Hwnd(ctx);
  if (views::host::SettingsOf(ctx).values.SortType != kSortDateTaken || !hwnd || !list.CanReadArchiveHeads()) return;
  list.StartArchiveDateTakenCollect([hwnd] { PostMessageW(hwnd, window::kMsgArchiveDateTaken, 0, 0); });
}

void ApplyArchiveDateTaken(AppContext& ctx) {
  filelist::FileList& list = views::host::FileListOf(ctx);
  const vrellcore::SettingsValues& v = views::host::SettingsOf(ctx).values;
  bool& anchorWait = commands::host::AnchorWait(ctx);
  if (list.Count() == 0 || v.SortType != kSortDateTaken) return;
  if (anchorWait || list.AnchorIndex() < 0) {
    perf::Log("sort", "arc-datetaken ignored (list not published)");
    return;
  }
  const std::wstring keep = CurrentPath(ctx);
  const int idx = list.Resort(kSortDateTaken, v.SortReverse, keep);
  RefreshViewsAfterListChange(ctx);
  BrowserWindow::OnListChanged(ctx);
  if (views::host::Framed(ctx)) explorer::OnFileListChanged(ctx, 0);
  commands::host::LastSavedResumeIndex(ctx) = -1;
  int& current = views::host::CurrentIndex(ctx);
  if (idx >= 0) {
    current = idx;
    anchorWait = false;
    if (const std::unique_ptr<engine::Engine>& engine = views::host::EngineOf(ctx)) engine->Navigate(idx, 1);
  }
  window::UpdateWindowTitle(ctx, current);
  window::ShowMiniTitle(ctx, current);
  if (HWND hwnd = views::host::Hwnd(ctx)) InvalidateRect(hwnd, nullptr, FALSE);
  perf::Log("sort", "arc-datetaken applied idx=%d count=%zu", idx, list.Count());
}

}  // namespace commands
