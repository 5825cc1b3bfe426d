// The view method (single page, two pages, four pages, continuous strip) remembered for the
// next list, the strip entered at a width, and command 10091, which closes the shown
// document and leaves the empty viewer (or closes the window when nothing is open).
#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/window/window.h"
#include "viewer/browser/browser_window.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/commands_host.h"
#include "viewer/commands/deferred_work.h"
#include "viewer/commands/dispatcher.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/key_handling.h"
#include "viewer/commands/window_fit_state.h"
#include "viewer/engine/engine.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/output/slideshow.h"
#include "viewer/region/region_tools.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/render/viewport.h"
#include "viewer/views/anim_player.h"
#include "viewer/views/dual_view.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/notification.h"
#include "viewer/views/quad_view.h"
#include "viewer/views/views_host.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/views/window_entries.h"

namespace commands {
namespace {

void QuadOff(AppContext& ctx) {
  if (!viewshost::QuadViewOf(ctx).active) return;
  QuadView::ReleaseAuxPages(ctx);
  perf::Log("mode", "quad off (mode switch)");
  if (HWND hwnd = viewshost::Hwnd(ctx)) InvalidateRect(hwnd, nullptr, FALSE);
}

// The shown document's own state goes back to the empty viewer's.
void ResetDocumentState(AppContext& ctx) {
  ShownPicture& shown = viewshost::ShownOf(ctx);
  shown.tiledImage.Reset();
  shown = ShownPicture{};
  commandshost::DocPath(ctx).clear();
  commandshost::ShownPath(ctx).clear();
  commandshost::ShownPathAfterRename(ctx).clear();
  commandshost::MiniTitlePath(ctx).clear();
  commandshost::LastShowChangeMs(ctx) = 0;
  commandshost::ComicLayoutOf(ctx) = ComicLayout{};
  viewshost::CurrentIndex(ctx) = -1;
  commandshost::LastShownIndex(ctx) = -1;
  if (const std::unique_ptr<engine::Engine>& engine = viewshost::EngineOf(ctx)) engine->shownIndex.store(-1);
  KeyPaceState(ctx) = PaceState{};
  commandshost::OpenInFlight(ctx) = false;
  commandshost::AnchorWait(ctx) = false;
  commandshost::ListOpenPending(ctx) = false;
}

void DropDeferredReenumeration(AppContext& ctx) {
  DeferredWork::DeferredReenum& d = commandshost::DeferredOf(ctx).deferredReenum;
  if (d.pending) perf::Log("nav", "reenum deferred dropped (document closed)");
  d.pending = false;
  d.keepPath.clear();
  d.recurse = 2;
  if (HWND hwnd = viewshost::Hwnd(ctx)) KillTimer(hwnd, appwindow::kTimerDeferredReenum);
}

}  // namespace

void PersistViewMethod(AppContext& ctx) {
  commandshost::RestoreViewMode(ctx) = false;
  vrellcore::Settings& settings = viewshost::SettingsOf(ctx);
  vrellcore::SettingsValues& v = settings.values;
  const DualView& dual = viewshost::DualViewOf(ctx);
  const WebtoonView& webtoon = viewshost::WebtoonViewOf(ctx);
  v.DualView = dual.active;
  v.DualMode = static_cast<int>(dual.mode);
  v.WebtoonMode = webtoon.active;
  if (webtoon.active) v.WebtoonWidth = webtoon.width;
  settings.Save();
  RearmWindowAutoFit(ctx, "view-method");
}

void SetWebtoonMode(AppContext& ctx, int width) {
  if (regionsearch::State(ctx) == regionsearch::RegionMode::Adjust) regionsearch::CancelSelection(ctx);
  dispatch::RegionZoomReset(ctx, "webtoon");
  if (viewshost::GridViewOf(ctx).active) GridView::Exit(ctx);
  DualView::TurnOff(ctx);
  QuadOff(ctx);
  const WebtoonView& webtoon = viewshost::WebtoonViewOf(ctx);
  if (!webtoon.active) WebtoonView::Enter(ctx, width);
  else if (webtoon.width != width) WebtoonView::SetWidth(ctx, width);
  PersistViewMethod(ctx);
}

void CloseDocument(AppContext& ctx) {
  HWND hwnd = viewshost::Hwnd(ctx);
  const std::unique_ptr<engine::Engine>& engine = viewshost::EngineOf(ctx);
  const bool nothingOpen = !viewshost::ShownOf(ctx).shownBitmap && viewshost::FileListOf(ctx).Count() == 0 &&
                           commandshost::DocPath(ctx).empty() && !commandshost::OpenInFlight(ctx);
  if (nothingOpen) {
    if (hwnd) PostMessageW(hwnd, WM_CLOSE, 0, 0);
    return;
  }
  perf::Log("shell", "close-image");
  dispatch::RegionReset(ctx, "close-image");
  textocr::DismissLayer(ctx);
  colorpicker::Dismiss(ctx);
  appwindow::SaveResumePosition(ctx);

  if (viewshost::GridViewOf(ctx).active) GridView::Exit(ctx);
  WebtoonView::AbortForFolderSwap(ctx);
  FilmStrip::ResetForSource(ctx, false);
  DualView::TurnOff(ctx);
  QuadOff(ctx);
  if (commandshost::SlideshowOf(ctx).running) Slideshow::Stop(ctx);
  viewshost::AnimPlayerOf(ctx).Stop(hwnd, engine.get());

  // A closed document is no longer followed on disk: a change in its folder must not list
  // it again.
  commandshost::FolderWatcherOf(ctx).Stop();
  if (engine) engine->PrepareArchiveOpen();
  viewshost::FileListOf(ctx).Clear();
  BrowserWindow::OnListChanged(ctx);
  if (viewshost::Framed(ctx)) pex::OnFileListChanged(ctx, 0);

  ResetDocumentState(ctx);
  DropDeferredReenumeration(ctx);
  commandshost::ErrorPagePath(ctx).clear();

  viewshost::ViewportOf(ctx).ResetPanAndTurns();
  Notification::DismissTransient(hwnd);
  appwindow::UpdateWindowTitle(ctx, -1);
  appwindow::ShowMiniTitle(ctx, -1);
  if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
}

}  // namespace commands
