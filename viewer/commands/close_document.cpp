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

using app::AppContext;
using output::Slideshow;

namespace commands {

using browser::BrowserWindow;
using render::ShownPicture;
using views::ComicLayout;
using views::DualView;
using views::FilmStrip;
using views::GridView;
using views::Notification;
using views::QuadView;
using views::WebtoonView;

namespace {

// Changes of layout and the closing of a document share one pattern: the views that use the list
// are shut down first, and the state they read is reset afterwards. SetWebtoonMode leaves the
// grid, two-page and four-page layouts before it enters the strip, then saves the result.
// CloseDocument saves the resume position while the document is still there, stops views and
// playback, empties the list, resets the per-document state and finally redraws. With nothing open
// it asks the window to close instead.
void QuadOff(AppContext& ctx) {
  if (!views::host::QuadViewOf(ctx).active) return;
  QuadView::ReleaseAuxPages(ctx);
  perf::Log("mode", "quad off (mode switch)");
  if (HWND hwnd = views::host::Hwnd(ctx)) InvalidateRect(hwnd, nullptr, FALSE);
}

// The shown document's own state goes back to the empty viewer's.
void ResetDocumentState(AppContext& ctx) {
  ShownPicture& shown = views::host::ShownOf(ctx);
  shown.tiledImage.Reset();
  shown = ShownPicture{};
  commands::host::DocPath(ctx).clear();
  commands::host::ShownPath(ctx).clear();
  commands::host::ShownPathAfterRename(ctx).clear();
  commands::host::MiniTitlePath(ctx).clear();
  commands::host::LastShowChangeMs(ctx) = 0;
  commands::host::ComicLayoutOf(ctx) = ComicLayout{};
  views::host::CurrentIndex(ctx) = -1;
  commands::host::LastShownIndex(ctx) = -1;
  // The engine keeps its own shown index, read elsewhere through an atomic load; left alone, it
  // would still name an entry of the emptied list.
  if (const std::unique_ptr<engine::Engine>& engine = views::host::EngineOf(ctx)) engine->shownIndex.store(-1);
  KeyPaceState(ctx) = PaceState{};
  // An open still in flight counts as an open document in CloseDocument, so leaving this set would
  // keep a second close command from closing the window.
  commands::host::OpenInFlight(ctx) = false;
  commands::host::AnchorWait(ctx) = false;
  commands::host::ListOpenPending(ctx) = false;
}

void DropDeferredReenumeration(AppContext& ctx) {
  DeferredWork::DeferredReenum& d = commands::host::DeferredOf(ctx).deferredReenum;
  if (d.pending) perf::Log("nav", "reenum deferred dropped (document closed)");
  // Cleared as well as killing the timer, because a timer message already in the queue can still
  // arrive after KillTimer.
  d.pending = false;
  d.keepPath.clear();
  d.recurse = 2;
  if (HWND hwnd = views::host::Hwnd(ctx)) KillTimer(hwnd, window::kTimerDeferredReenum);
}

}  // namespace

// Saves what the views report at this moment, so it has to be called after a layout switch is
// complete, as SetWebtoonMode does.
void PersistViewMethod(AppContext& ctx) {
  commands::host::RestoreViewMode(ctx) = false;
  vrellcore::Settings& settings = views::host::SettingsOf(ctx);
  vrellcore::SettingsValues& v = settings.values;
  const DualView& dual = views::host::DualViewOf(ctx);
  const WebtoonView& webtoon = views::host::WebtoonViewOf(ctx);
  v.DualView = dual.active;
  v.DualMode = static_cast<int>(dual.mode);
  v.WebtoonMode = webtoon.active;
  // Written only while the strip is on, so leaving it keeps the last width in the settings.
  if (webtoon.active) v.WebtoonWidth = webtoon.width;
  settings.Save();
  // A new layout makes the last fit meaningless. The rearm forgets it, and starts the timer only
  // if the layout now active allows fitting.
  RearmWindowAutoFit(ctx, "view-method");
}

void SetWebtoonMode(AppContext& ctx, int width) {
  // Only a selection being adjusted is cancelled here; the other region modes are not touched by
  // this line.
  if (region::search::State(ctx) == region::search::RegionMode::Adjust) region::search::CancelSelection(ctx);
  commands::RegionZoomReset(ctx, "webtoon");
  if (views::host::GridViewOf(ctx).active) GridView::Exit(ctx);
  DualView::TurnOff(ctx);
  QuadOff(ctx);
  const WebtoonView& webtoon = views::host::WebtoonViewOf(ctx);
  // Choosing the width already in use skips the view calls, but the choice is still saved below.
  if (!webtoon.active) WebtoonView::Enter(ctx, width);
  else if (webtoon.width != width) WebtoonView::SetWidth(ctx, width);
  PersistViewMethod(ctx);
}

void CloseDocument(AppContext& ctx) {
  HWND hwnd = views::host::Hwnd(ctx);
  const std::unique_ptr<engine::Engine>& engine = views::host::EngineOf(ctx);
  // A load in progress counts as open even though there is no picture or list yet, so the command
  // then abandons the load rather than closing the window.
  const bool nothingOpen = !views::host::ShownOf(ctx).shownBitmap && views::host::FileListOf(ctx).Count() == 0 &&
                           commands::host::DocPath(ctx).empty() && !commands::host::OpenInFlight(ctx);
  if (nothingOpen) {
    // Posted, not sent, so the window is not torn down while this command is still running.
    if (hwnd) PostMessageW(hwnd, WM_CLOSE, 0, 0);
    return;
  }
  perf::Log("shell", "close-image");
  commands::RegionReset(ctx, "close-image");
  region::ocr::DismissLayer(ctx);
  region::colorpicker::Dismiss(ctx);
  // Has to come before the list is cleared and the current index becomes -1; after that there is
  // no position left to save.
  window::SaveResumePosition(ctx);

  if (views::host::GridViewOf(ctx).active) GridView::Exit(ctx);
  WebtoonView::AbortForFolderSwap(ctx);
  FilmStrip::ResetForSource(ctx, false);
  DualView::TurnOff(ctx);
  QuadOff(ctx);
  if (commands::host::SlideshowOf(ctx).running) Slideshow::Stop(ctx);
  views::host::AnimPlayerOf(ctx).Stop(hwnd, engine.get());

  // A closed document is no longer followed on disk: a change in its folder must not list
  // it again.
  commands::host::FolderWatcherOf(ctx).Stop();
  if (engine) engine->PrepareArchiveOpen();
  views::host::FileListOf(ctx).Clear();
  // The browser and the explorer frame are told only after Clear, so that what they read from the
  // list is already empty.
  BrowserWindow::OnListChanged(ctx);
  if (views::host::Framed(ctx)) explorer::OnFileListChanged(ctx, 0);

  // Until here the current index and the document's paths were still valid for the shutdown steps
  // above; from here on they are -1 and empty.
  ResetDocumentState(ctx);
  DropDeferredReenumeration(ctx);
  commands::host::ErrorPagePath(ctx).clear();

  views::host::ViewportOf(ctx).ResetPanAndTurns();
  Notification::DismissTransient(hwnd);
  // The index -1 stands for no entry, the same value ResetDocumentState gave the current index.
  window::UpdateWindowTitle(ctx, -1);
  window::ShowMiniTitle(ctx, -1);
  if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
}

}  // namespace commands
