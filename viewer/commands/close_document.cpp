// The view method (single page, two pages, four pages, continuous strip) remembered for the
// next list, the strip entered at a width, and command 10091, which closes the shown
// document and leaves the empty viewer (or closes the window when nothing is open).
#include "core/base/perf_log.h"
#include "platform/window/window.h"
#include "viewer/app/app_context.h"
#include "viewer/browser/browser_window.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/dispatcher.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/key_handling.h"
#include "viewer/commands/window_fit_state.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/region/region_tools.h"
#include "viewer/views/anim_player.h"
#include "viewer/views/dual_view.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/notification.h"
#include "viewer/views/quad_view.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/views/window_entries.h"

namespace commands {
namespace {

void QuadOff(AppContext& ctx) {
  if (!ctx.quadView.active) return;
  QuadView::ReleaseAuxPages(ctx);
  perf::Log("mode", "quad off (mode switch)");
  if (ctx.hwnd) InvalidateRect(ctx.hwnd, nullptr, FALSE);
}

// The shown document's own state goes back to the empty viewer's.
void ResetDocumentState(AppContext& ctx) {
  ctx.shown.tiledImage.Reset();
  ctx.shown = ShownPicture{};
  ctx.docPath.clear();
  ctx.shownPath.clear();
  ctx.opening.shownPathAfterRename.clear();
  ctx.miniTitlePath.clear();
  ctx.opening.lastShowChangeMs = 0;
  ctx.comicLayout = ComicLayout{};
  ctx.currentIndex = -1;
  ctx.opening.lastShownIndex = -1;
  if (ctx.engine) ctx.engine->shownIndex.store(-1);
  KeyPaceState(ctx) = PaceState{};
  ctx.openInFlight = false;
  ctx.opening.anchorWait = false;
  ctx.opening.listOpenPending = false;
}

void DropDeferredReenumeration(AppContext& ctx) {
  DeferredWork::DeferredReenum& d = ctx.deferred.deferredReenum;
  if (d.pending) perf::Log("nav", "reenum deferred dropped (document closed)");
  d.pending = false;
  d.keepPath.clear();
  d.recurse = 2;
  if (ctx.hwnd) KillTimer(ctx.hwnd, appwindow::kTimerDeferredReenum);
}

}  // namespace

void PersistViewMethod(AppContext& ctx) {
  ctx.restoreViewMode = false;
  vrellcore::SettingsValues& v = ctx.settings.values;
  v.DualView = ctx.dualView.active;
  v.DualMode = static_cast<int>(ctx.dualView.mode);
  v.WebtoonMode = ctx.webtoonView.active;
  if (ctx.webtoonView.active) v.WebtoonWidth = ctx.webtoonView.width;
  ctx.settings.Save();
  RearmWindowAutoFit(ctx, "view-method");
}

void SetWebtoonMode(AppContext& ctx, int width) {
  if (regionsearch::State(ctx) == regionsearch::RegionMode::Adjust) regionsearch::CancelSelection(ctx);
  dispatch::RegionZoomReset(ctx, "webtoon");
  if (ctx.gridView.active) GridView::Exit(ctx);
  DualView::TurnOff(ctx);
  QuadOff(ctx);
  if (!ctx.webtoonView.active) WebtoonView::Enter(ctx, width);
  else if (ctx.webtoonView.width != width) WebtoonView::SetWidth(ctx, width);
  PersistViewMethod(ctx);
}

void CloseDocument(AppContext& ctx) {
  const bool nothingOpen =
      !ctx.shown.shownBitmap && ctx.fileList.Count() == 0 && ctx.docPath.empty() && !ctx.openInFlight;
  if (nothingOpen) {
    if (ctx.hwnd) PostMessageW(ctx.hwnd, WM_CLOSE, 0, 0);
    return;
  }
  perf::Log("shell", "close-image");
  dispatch::RegionReset(ctx, "close-image");
  textocr::DismissLayer(ctx);
  colorpicker::Dismiss(ctx);
  appwindow::SaveResumePosition(ctx);

  if (ctx.gridView.active) GridView::Exit(ctx);
  WebtoonView::AbortForFolderSwap(ctx);
  FilmStrip::ResetForSource(ctx, false);
  DualView::TurnOff(ctx);
  QuadOff(ctx);
  if (ctx.slideshow.running) Slideshow::Stop(ctx);
  ctx.animPlayer.Stop(ctx.hwnd, ctx.engine.get());

  // A closed document is no longer followed on disk: a change in its folder must not list
  // it again.
  ctx.folderWatcher.Stop();
  if (ctx.engine) ctx.engine->PrepareArchiveOpen();
  ctx.fileList.Clear();
  BrowserWindow::OnListChanged(ctx);
  if (ctx.attach.framed) pex::OnFileListChanged(ctx, 0);

  ResetDocumentState(ctx);
  DropDeferredReenumeration(ctx);
  ctx.opening.errorPagePath.clear();

  ctx.viewport.ResetPanAndTurns();
  Notification::DismissTransient(ctx.hwnd);
  appwindow::UpdateWindowTitle(ctx, -1);
  appwindow::ShowMiniTitle(ctx, -1, false, false);
  if (ctx.hwnd) InvalidateRect(ctx.hwnd, nullptr, FALSE);
}

}  // namespace commands
