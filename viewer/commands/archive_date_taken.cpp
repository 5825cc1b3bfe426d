// The date-taken order of an archive listing: its entries' dates are collected on the file
// list's own thread after the list is shown, and the list is sorted again by them when the
// collector reports (WM_APP+27), keeping the shown entry in view.
#include "core/base/perf_log.h"
#include "platform/window/window.h"
#include "viewer/app/app_context.h"
#include "viewer/browser/browser_window.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/path_utils.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/views/window_entries.h"

namespace commands {
namespace {

constexpr int kSortDateTaken = 4;

}  // namespace

void StartArchiveDateTakenIfNeeded(AppContext& ctx) {
  if (ctx.settings.values.SortType != kSortDateTaken || !ctx.hwnd || !ctx.fileList.CanReadArchiveHeads()) return;
  const HWND hwnd = ctx.hwnd;
  ctx.fileList.StartArchiveDateTakenCollect([hwnd] { PostMessageW(hwnd, appwindow::kMsgArchiveDateTaken, 0, 0); });
}

void ApplyArchiveDateTaken(AppContext& ctx) {
  if (ctx.fileList.Count() == 0 || ctx.settings.values.SortType != kSortDateTaken) return;
  if (ctx.opening.anchorWait || ctx.fileList.AnchorIndex() < 0) {
    perf::Log("sort", "arc-datetaken ignored (list not published)");
    return;
  }
  const std::wstring keep = CurrentPath(ctx);
  const int idx = ctx.fileList.Resort(kSortDateTaken, ctx.settings.values.SortReverse, keep);
  RefreshViewsAfterListChange(ctx);
  BrowserWindow::OnListChanged(ctx);
  if (ctx.attach.framed) pex::OnFileListChanged(ctx, 0);
  ctx.lastSavedResumeIndex = -1;
  if (idx >= 0) {
    ctx.currentIndex = idx;
    ctx.opening.anchorWait = false;
    if (ctx.engine) ctx.engine->Navigate(idx, 1);
  }
  appwindow::UpdateWindowTitle(ctx, ctx.currentIndex);
  appwindow::ShowMiniTitle(ctx, ctx.currentIndex, false, false);
  if (ctx.hwnd) InvalidateRect(ctx.hwnd, nullptr, FALSE);
  perf::Log("sort", "arc-datetaken applied idx=%d count=%zu", idx, ctx.fileList.Count());
}

}  // namespace commands
