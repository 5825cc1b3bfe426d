// Committing an accepted picture to the view: the shown picture and its bitmaps, the
// record of what was published, orientation and pan, title, the synchronous paint, the
// navigation trace and the follow-ups of a new picture. Also the late HDR upgrade.
#include "viewer/window/opening/publish_commit.h"

#include <string>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/browser/browser_window.h"
#include "viewer/commands/commands.h"
#include "viewer/engine/engine.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/foundation/navtrace.h"
#include "viewer/integration/shell_maintenance.h"
#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/output/slideshow.h"
#include "viewer/region/region_tools.h"
#include "viewer/render/gfx_device.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/render/viewport.h"
#include "viewer/views/dual_view.h"
#include "viewer/views/notification.h"
#include "viewer/views/quad_view.h"
#include "viewer/window/attach_state.h"
#include "viewer/window/comic_layout.h"
#include "viewer/window/opening/opening.h"
#include "viewer/window/opening/opening_state.h"
#include "viewer/window/window_host.h"

using app::AppContext;
using metadata::ExifInfo;
using metadata::ExifPanel;
using output::Slideshow;
using render::GfxDevice;
using render::ShownPicture;
using render::Viewport;

namespace window {

using views::DualView;
using views::QuadView;

namespace {

// The source size of the shown picture, else its bitmap's size.
plat::gfx::SizeF ShownSourceSizeOf(const ShownPicture& s) {
  // A decode smaller than its file still reports the file's size here: a 1000x750 picture whose
  // srcWidth and srcHeight are 4000 and 3000 yields 4000x3000. Both must be nonzero to count, and
  // with no bitmap either the result is an empty size.
  const vrellcore::ImageData& img = s.shownImage;
  if (img.srcWidth && img.srcHeight) return {static_cast<float>(img.srcWidth), static_cast<float>(img.srcHeight)};
  if (s.shownBitmap) return s.shownBitmap->Size();
  return {};
}

// The timer is armed only when DisplayUpscale answers true, while the dwell is armed in both
// cases. SetTimer with the same window and id restarts a running timer, so a quick run of pictures
// keeps pushing the 150 ms back.
void ArmZoomUpgrade(AppContext& ctx, HWND hwnd, double sinceMs) {
  float upscale = 1, displayScale = 1;
  if (window::DisplayUpscale(ctx, upscale, displayScale)) SetTimer(hwnd, kTimerZoomUpgrade, 150, nullptr);
  window::ArmDwell(ctx, sinceMs);
}

// The two-page view follows its newly published left page.
void FollowDualView(AppContext& ctx, int idx, bool pinnedPassed) {
  std::unique_ptr<engine::Engine>& engine = window::host::EngineOf(ctx);
  DualView& d = window::host::DualViewOf(ctx);
  // A picture that only passes by leaves the spread's record alone. At most the held right page is
  // let go, so the pending refresh and the published marks still belong to the page the user asked
  // for.
  if (pinnedPassed) {
    if (d.holdAdoption != 0) {
      perf::Log("dual", "right hold: passed page on left, last spread right dropped left=%d", idx);
      DualView::ReleaseTransitionHold(ctx);
    }
    return;
  }
  // These marks take the engine's counters as they stand now, not the values carried by the
  // picture, and fall to 0 without an engine.
  d.publishedSequence = engine ? engine->sequence.load() : 0;
  d.publishedPending = false;
  d.holdReleasedEpoch = engine ? engine->epoch.load() : 0;
  d.pairShown = false;
  // A positive start time is the sign that the right page was waiting. The wait is logged only if
  // that page is still the partner of this left one (left 4, right 5) in the same listing, but it
  // ends in either case.
  if (d.rightWaitStartMs > 0) {
    if (d.rightIndex == idx + 1 && d.rightGeneration == d.listGeneration)
      perf::Log("dual", "right held until left publishes idx=%d left=%d wait=%.0f", d.rightIndex, idx,
                perf::NowMs() - d.rightWaitStartMs);
    d.rightWaitStartMs = 0;
    d.rightWaitedForLeft = false;
  }
  // The flag is cleared before the call, so a refresh requested while RefreshRightPage runs is not
  // wiped afterwards.
  if (d.refreshPending) {
    d.refreshPending = false;
    DualView::RefreshRightPage(ctx, "ready");
  }
}

// The side pages of the two- and four-page views after a full picture.
void RequestSidePages(AppContext& ctx) {
  DualView& dualView = window::host::DualViewOf(ctx);
  if (dualView.active) {
    const DualView& d = dualView;
    // The right page counts as loaded only if index, list generation and pixels all agree. After a
    // new listing the same index may name another file, so an equal index alone is not enough.
    const bool loaded = d.rightIndex == window::host::CurrentIndex(ctx) + 1 && d.rightGeneration == d.listGeneration &&
                        d.rightPage.pixels && d.rightPage.width && d.rightPage.height;
    if (!loaded) DualView::EnsureRightPage(ctx);
  }
  if (window::host::QuadViewOf(ctx).active) {
    if (window::host::CurrentIndex(ctx) < 0)
      QuadView::ReleaseAuxPages(ctx);
    else
      QuadView::RequestNextAuxPage(ctx);
  }
}

// The metadata panel follows the shown entry.
void FollowExifPanel(AppContext& ctx, int idx) {
  ExifPanel& panel = window::host::ExifPanelOf(ctx);
  if (!panel.visible) return;
  // With the entry unchanged the panel is completed in place: the size is filled in, and a summary
  // is replaced if the cache has the full data. Only another entry takes the complete Update.
  if (panel.shownIndex == idx) {
    ExifPanel::BackfillSize(ctx, idx);
    if (panel.summaryOnly) ExifPanel::TryFullFromCache(ctx, idx);
  } else {
    ExifPanel::Update(ctx);
  }
}

// The reason is set by MoveScreenPath and used up here, even when no badge follows. First-stage
// pictures do not come this far, so a reason set by a thumbnail waits for its full picture.
void ShowBoundaryBadge(AppContext& ctx, HWND hwnd, int idx) {
  filelist::FileList& fileList = window::host::FileListOf(ctx);
  window::OpeningState& opening = window::host::OpeningOf(ctx);
  const std::uint8_t reason = opening.boundaryReason;
  opening.boundaryReason = 0;
  const size_t n = fileList.Count();
  const bool archive = fileList.ReadListFacts().archive;
  // In a list of one the picture would be first and last at once, so no badge is shown; an index
  // of -1 has no place in the list to report.
  if (n < 2 || idx < 0) {
    if (reason && idx < 0) perf::Log("notify", "boundary-notice anchor idx=-1 (index unknown)");
    return;
  }
  // With 10 entries only indexes 0 and 9 go on. The negative index was turned away above, so the
  // cast compares a real position.
  if (archive || (idx != 0 && static_cast<size_t>(idx) != n - 1)) return;
  // No reason means that neither the open nor the file changed since the last badge check, as when
  // the same picture is published again; repeating the badge would announce nothing new.
  if (!reason) {
    perf::Log("nav", "boundary-notice skip same-image idx=%d", idx);
    return;
  }
  const bool first = idx == 0;
  window::host::NotificationOf(ctx).ShowBoundaryBadge(hwnd, first);
  perf::Log("nav", "boundary-notice %s idx=%d why=%s", first ? "first" : "last", idx, reason == 1 ? "open" : "file");
}

// Joins the two stages of one navigation into one record. A first stage is held back, not written;
// the full picture with the same navSeq then completes it. If the stages uploaded in 2 ms and 9
// ms, the record says 11 ms, with the first paint taken from the first stage. A navSeq of 0 is
// never written.
void AppendTrace(AppContext& ctx, const PendingPublish& p, float uploadMs, std::int64_t paintQpc) {
  window::OpeningState& opening = window::host::OpeningOf(ctx);
  foundation::TraceRecord rec = p.ready.trace;
  rec.uploadMs = uploadMs;
  if (p.ready.firstStage) {
    rec.firstPaintQpc = paintQpc;
    // A held trace of another navigation can no longer be completed once it is overwritten, so it
    // is written out as it is. One with the same navSeq is simply replaced.
    if (opening.heldStage1TraceSet && opening.heldStage1Trace.navSeq != rec.navSeq &&
        opening.heldStage1Trace.navSeq != 0)
      foundation::Append(opening.heldStage1Trace);
    opening.heldStage1Trace = rec;
    opening.heldStage1TraceSet = true;
    return;
  }
  bool merged = false;
  if (opening.heldStage1TraceSet) {
    const foundation::TraceRecord& held = opening.heldStage1Trace;
    if (held.navSeq == rec.navSeq) {
      rec.firstPaintQpc = held.firstPaintQpc;
      rec.cacheHit = held.cacheHit;
      rec.uploadMs += held.uploadMs;
      rec.inflightWaitMs = std::max(rec.inflightWaitMs, held.inflightWaitMs);
      merged = true;
    } else if (held.navSeq != 0) {
      foundation::Append(held);
    }
  }
  // Without a first stage to merge, the full picture's paint is also the first one, and both times
  // are equal.
  if (!merged) rec.firstPaintQpc = paintQpc;
  rec.fullPaintQpc = paintQpc;
  // `held` above refers into this record, so the reset has to come after its last use.
  opening.heldStage1TraceSet = false;
  opening.heldStage1Trace = foundation::TraceRecord{};
  if (rec.navSeq != 0) foundation::Append(rec);
}

// The new picture and its bitmap replace the old ones, with the record of what was
// published; the engine remembers a full picture's size; a tiled picture keeps its preview
// and tile side.
void ReplaceShownPicture(AppContext& ctx, PendingPublish& p) {
  std::unique_ptr<engine::Engine>& engine = window::host::EngineOf(ctx);
  GfxDevice& gfx = window::host::GfxOf(ctx);
  window::OpeningState& opening = window::host::OpeningOf(ctx);
  const engine::ReadyImage& r = p.ready;
  const int idx = p.index;
  ShownPicture& s = window::host::ShownOf(ctx);
  // The transition is captured while the old picture and its bitmaps are still in place; the lines
  // below discard them.
  Slideshow::CaptureTransition(ctx, idx);
  // Tiles and both HDR bitmaps were made from the old picture. Left in place, they would be paired
  // with the new one's pixels.
  s.tiledImage.Reset();
  s.shownHdrBitmap.reset();
  s.shownToneMappedBitmap.reset();
  // The image is copied but the bitmap is moved: later steps can still read p.ready, while
  // p.bitmap is empty from here on.
  s.shownImage = r.image;
  s.shownBitmap = std::move(p.bitmap);
  s.shownDeviceGeneration = gfx.deviceGeneration;
  // SkipSamePublish and RetakeReason compare a later picture with these fields, so a field left
  // out here would make them judge by an older publish. The pixel address serves only as an
  // identity and keeps nothing alive.
  opening.lastPublish.epoch = r.epoch;
  opening.lastPublish.pixels = r.image.pixels.get();
  opening.lastPublish.index = idx;
  opening.lastPublish.openGeneration = window::host::OpenGeneration(ctx);
  opening.lastPublish.deviceGeneration = gfx.deviceGeneration;
  opening.lastPublish.stage1 = r.firstStage;
  opening.lastPublish.pinned = r.pinned;
  // A first stage is left out because it is not the full picture, and index -1 has no entry to
  // remember a size for.
  if (idx >= 0 && !r.firstStage && engine) engine->RememberImageSize(idx, s.shownImage);
  // A nonzero tileSide marks a tiled picture. For any other, the empty preview and side 0 clear
  // what an earlier tiled picture left.
  s.tiledPreview = p.tileSide ? std::move(p.preview) : vrellcore::ImageData{};
  s.tiledTileSize = p.tileSide;
}

// The path on screen, and the boundary reason: a new open, or another file than the one
// shown (a renamed shown file is the same document). True for the same document.
bool MoveScreenPath(AppContext& ctx, const PendingPublish& p) {
  window::OpeningState& opening = window::host::OpeningOf(ctx);
  std::wstring newPath = p.listPath;
  if (newPath.empty() && p.index >= 0)
    newPath = window::host::FileListOf(ctx).PathAt(static_cast<std::uint64_t>(p.index));
  // The path is looked for in three places in turn: the one remembered at acceptance, the list
  // entry, then the open document.
  const std::wstring screenPath = newPath.empty() ? window::host::DocPath(ctx) : newPath;
  bool sameDocument = false;
  // The rename note serves one publish and is cleared even if it does not match. Only this match
  // makes the function return true; an ordinary repeat of the same file returns false.
  if (!opening.shownPathAfterRename.empty()) {
    sameDocument = opening.shownPathAfterRename == screenPath;
    opening.shownPathAfterRename.clear();
  }
  // A new open outranks a change of file. With neither, the reason is left as it was and not set
  // to 0: a thumbnail may set 2 and store the path, and its full picture, finding the path equal,
  // must not lose that 2 before ShowBoundaryBadge reads it.
  if (opening.boundaryOpenGeneration != window::host::OpenGeneration(ctx))
    opening.boundaryReason = 1;
  else if (!sameDocument && screenPath != window::host::ShownPath(ctx))
    opening.boundaryReason = 2;
  opening.boundaryOpenGeneration = window::host::OpenGeneration(ctx);
  window::host::ShownPath(ctx) = screenPath;
  return sameDocument;
}

// A tiled picture's tiles become the shown ones.
void AdoptTiles(AppContext& ctx, PendingPublish& p, float uploadMs) {
  if (!p.tileSide) return;
  ShownPicture& s = window::host::ShownOf(ctx);
  const engine::ReadyImage& r = p.ready;
  // Counted before the move, which empties p.tiles.
  const size_t tileCount = p.tiles.size();
  s.tiledImage.tiles = std::move(p.tiles);
  // Relies on ReplaceShownPicture having run: it resets tiledImage and fills shownImage, so
  // adopting the tiles earlier would lose them.
  s.tiledImage.image = s.shownImage;
  s.tiledImage.generation = window::host::GfxOf(ctx).deviceGeneration;
  perf::Log("upload", "publish-tiled idx=%d %ux%u tiles=%zu base=%ux%u %.1fms", p.index, r.image.width, r.image.height,
            tileCount, s.tiledPreview.width, s.tiledPreview.height, static_cast<double>(uploadMs));
}

// Orientation, automatic rotation, and with the zoom kept, the pan kept inside the picture.
void OrientAndKeepPan(AppContext& ctx, const PendingPublish& p) {
  ShownPicture& shown = window::host::ShownOf(ctx);
  Viewport& viewport = window::host::ViewportOf(ctx);
  viewport.SetOrientation(p.ready.image.orientation);
  UpdateComicLayout(ctx);
  const vrellcore::SettingsValues& v = window::host::SettingsOf(ctx).values;
  if (v.FitMonitorOrientation) {
    UpdateAutoRotation(ctx);
    perf::Log("view", "rotation=%d (auto)", static_cast<int>(viewport.rotation));
  }
  // Without KeepZoom or without a bitmap there is no kept pan to correct.
  if (!v.KeepZoom || !shown.shownBitmap) return;
  const ClientSize client = LayoutClientSize(ctx);
  if (viewport.alignTop != v.AlignTopWhenTaller || viewport.upscaleSmall != v.FitUpscaleSmall) {
    viewport.alignTop = v.AlignTopWhenTaller;
    viewport.upscaleSmall = v.FitUpscaleSmall;
    viewport.Invalidate();
  }
  // The clamp works in source size, so a reduced first stage that reports its source size is held
  // to the same limits as its full picture and the pan does not jump between them.
  const plat::gfx::SizeF src = ShownSourceSizeOf(shown);
  if (viewport.ClampPan(src.width, src.height, client.width, client.height))
    perf::Log("keep-zoom", "pan-clamp idx=%d -> (%.0f,%.0f) zoom=%.2f", p.index, static_cast<double>(viewport.panX),
              static_cast<double>(viewport.panY), static_cast<double>(viewport.zoom));
}

// What the screen shows now, for the notices and the next publish.
void RecordShown(AppContext& ctx, const PendingPublish& p) {
  window::OpeningState& opening = window::host::OpeningOf(ctx);
  const int idx = p.index;
  // Compared before the two fields are overwritten below. A full picture that follows its own
  // first stage has the same index and open, so the time stays that of the first stage.
  if (idx != opening.lastShownIndex || window::host::OpenGeneration(ctx) != opening.shownOpenGeneration)
    opening.lastShowChangeMs = perf::NowMs();
  opening.lastShownIndex = idx;
  opening.shownOpenGeneration = window::host::OpenGeneration(ctx);
  opening.stage1Shown = p.ready.firstStage;
  // An error page path left here would make RetakeReason answer "errpage" and take an identical
  // picture again.
  opening.errorPagePath.clear();
  window::host::OpenInFlight(ctx) = false;
}

// The picture reaches the screen before anything else happens; the time of that paint.
std::int64_t PaintNow(HWND hwnd, const PendingPublish& p) {
  const engine::ReadyImage& r = p.ready;
  InvalidateRect(hwnd, nullptr, FALSE);
  // UpdateWindow has the pending paint handled before it returns, instead of leaving WM_PAINT
  // until the message queue is idle. The time read next therefore lies after the paint.
  UpdateWindow(hwnd);
  const std::int64_t paintQpc = perf::QpcNow();
  perf::Log("ui", "shown idx=%d %ux%u%s seq=%u", p.index, r.image.width, r.image.height, r.firstStage ? " stage1" : "",
            r.trace.navSeq);
  return paintQpc;
}

// The follow-ups of a full picture: the window fit, the boundary badge, the region tip,
// the animation's frames, the side pages, the metadata panel, the GPS state and the zoom
// upgrade.
void FollowFullPicture(AppContext& ctx, HWND hwnd, const PendingPublish& p) {
  region::search::RegionTip& regionTip = window::host::RegionTipOf(ctx);
  const engine::ReadyImage& r = p.ready;
  const int idx = p.index;
  if (commands::CanAutoFitWindow(ctx)) SetTimer(hwnd, kTimerAutoFit, 120, nullptr);
  ShowBoundaryBadge(ctx, hwnd, idx);
  // The scheduled flag keeps later pictures from starting the tip's timer over again.
  if (!window::host::SettingsOf(ctx).values.RegionTipDismissed && !regionTip.scheduled) {
    regionTip.scheduled = true;
    SetTimer(hwnd, kTimerRegionTip, 1500, nullptr);
  }
  if (r.image.animated) {
    // An animated picture shows its first frame; the engine decodes the rest for the player.
    const std::wstring listPath =
        idx >= 0 ? window::host::FileListOf(ctx).PathAt(static_cast<std::uint64_t>(idx)) : std::wstring();
    window::host::EngineOf(ctx)->RequestAnimation(idx, listPath.empty() ? window::host::DocPath(ctx) : listPath);
  }
  RequestSidePages(ctx);
  FollowExifPanel(ctx, idx);
  RefreshGpsState(ctx, idx >= 0 ? idx : window::host::CurrentIndex(ctx), true);
  ArmZoomUpgrade(ctx, hwnd, p.t0);
}

}  // namespace

// The order matters: ReplaceShownPicture comes before the steps that read the shown picture, and
// all state is in place before PaintNow, because the paint runs inside that call. The caller must
// supply a bitmap and a live engine.
std::uint64_t CommitPublish(AppContext& ctx, HWND hwnd, PendingPublish& p) {
  std::unique_ptr<engine::Engine>& engine = window::host::EngineOf(ctx);
  window::OpeningState& opening = window::host::OpeningOf(ctx);
  const engine::ReadyImage& r = p.ready;
  const int idx = p.index;
  // Taken before any commit work, so it covers the upload alone and not the title or the paint.
  const float uploadMs = static_cast<float>(perf::NowMs() - p.t0);
  ReplaceShownPicture(ctx, p);
  const bool sameDocument = MoveScreenPath(ctx, p);
  AdoptTiles(ctx, p, uploadMs);
  OrientAndKeepPan(ctx, p);
  RecordShown(ctx, p);
  if (window::host::DualViewOf(ctx).active) FollowDualView(ctx, idx, p.pinnedPassed);
  const int titleIndex = idx >= 0 ? idx : window::host::CurrentIndex(ctx);
  const bool changed = UpdateWindowTitle(ctx, titleIndex);
  ShowMiniTitle(ctx, titleIndex, {.onlyIfPathChanged = !changed, .noteOnly = !changed && sameDocument});
  const std::int64_t paintQpc = PaintNow(hwnd, p);
  integration::FirstPictureShown();
  // The browser window and the explorer pane's preview follow.
  if (window::host::BrowserOf(ctx).frameWnd && !opening.browserRefreshPending &&
      PostMessageW(window::host::BrowserOf(ctx).frameWnd, WM_APP + 10, 0, 0))
    opening.browserRefreshPending = true;
  if (window::host::AttachOf(ctx).framed) explorer::SyncPreviewFromViewer(ctx);
  AppendTrace(ctx, p, uploadMs, paintQpc);
  // A first stage ends here: badge, side pages and metadata wait for the full picture. One that
  // only passed by does not move seqAtShow either, as it does not answer the user's request.
  if (r.firstStage) {
    if (!p.pinnedPassed) opening.seqAtShow = engine->sequence.load();
    return r.epoch;
  }
  if (p.pinnedPassed) return r.epoch;
  FollowFullPicture(ctx, hwnd, p);
  // Read after the follow-ups, so any advance of the sequence they cause is already counted as
  // belonging to this picture.
  opening.seqAtShow = engine->sequence.load();
  return r.epoch;
}

// Fills the one GPS record for `index` from metadata the engine already has. On a miss, `request`
// decides whether a read is queued; with false the call only looks.
void RefreshGpsState(AppContext& ctx, int index, bool request) {
  std::unique_ptr<engine::Engine>& engine = window::host::EngineOf(ctx);
  if (!engine || index < 0) return;
  window::OpeningState::GpsState& gps = window::host::OpeningOf(ctx).gpsState;
  gps.index = index;
  ExifInfo info;
  if (engine->TryGetExif(index, info)) {
    gps.hasGps = info.hasGps;
    gps.latitude = info.latitude;
    gps.longitude = info.longitude;
    return;
  }
  // The old coordinates stay in the record, so hasGps must be false before anyone reads them for
  // the new index.
  gps.hasGps = false;
  if (!request) return;
  std::wstring path = window::host::FileListOf(ctx).PathAt(static_cast<std::uint64_t>(index));
  if (path.empty()) path = window::host::DocPath(ctx);
  if (!path.empty()) engine->QueueExifRead(index, path);
}

// Adds late HDR data to the picture already on screen, without a new publish: title, trace and
// publish record stay untouched.
void ApplyHdrSplitUpgrade(AppContext& ctx) {
  std::unique_ptr<engine::Engine>& engine = window::host::EngineOf(ctx);
  GfxDevice& gfx = window::host::GfxOf(ctx);
  window::OpeningState& opening = window::host::OpeningOf(ctx);
  if (!engine) return;
  engine::ReadyImage r;
  if (!engine->TakeReadyImage(r)) {
    perf::Log("hdr-split", "ui skip why=stale");
    return;
  }
  vrellcore::ImageData& shown = window::host::ShownOf(ctx).shownImage;
  // Sharing the same pixels is what proves that the upgrade belongs to the shown picture; the
  // index appears only in the log.
  if (r.image.pixels != shown.pixels) {
    perf::Log("hdr-split", "ui skip why=replaced idx=%d", r.index);
    return;
  }
  if (!r.image.hdr) {
    perf::Log("hdr-split", "ui skip why=no-hdr idx=%d", r.index);
    return;
  }
  if (r.image.hdr == shown.hdr) return;
  // While the hold is on, the shown picture keeps its state and only the fact that an upgrade came
  // is noted.
  if (opening.hdrSplitHold) {
    opening.hdrSplitHeld = true;
    perf::Log("hdr-split", "ui held idx=%d", r.index);
    return;
  }
  // Only the HDR fields are taken over. The pixels stay the same object, so the address in
  // lastPublish still matches.
  shown.hdr = r.image.hdr;
  shown.hdrWidth = r.image.hdrWidth;
  shown.hdrHeight = r.image.hdrHeight;
  shown.hdrMaxComp = r.image.hdrMaxComp;
  shown.hdrWhiteScale = r.image.hdrWhiteScale;
  // Both were derived from the picture before it had this HDR data, so they are dropped ahead of
  // the repaint.
  window::host::ShownOf(ctx).shownHdrBitmap.reset();
  window::host::ShownOf(ctx).shownToneMappedBitmap.reset();
  // An override of 0 or more wins over the setting, and a result above 2 counts as 1. The mode is
  // used here only for the log line.
  int mode = window::host::HdrOverride(ctx) >= 0 ? window::host::HdrOverride(ctx)
                                                 : window::host::SettingsOf(ctx).values.HdrDisplayOutput;
  if (mode > 2) mode = 1;
  perf::Log("hdr-split", "ui upgrade idx=%d hdr=%ux%u max=%.3f fp16=%d capable=%d mode=%d", r.index, shown.hdrWidth,
            shown.hdrHeight, static_cast<double>(shown.hdrMaxComp), gfx.hdrOutput ? 1 : 0, gfx.displayHdr ? 1 : 0,
            mode);
  if (window::host::Hwnd(ctx)) {
    InvalidateRect(window::host::Hwnd(ctx), nullptr, FALSE);
    UpdateWindow(window::host::Hwnd(ctx));
  }
  // Logged after the paint, so the two flags show the device as that paint left it.
  perf::Log("hdr-split", "ui painted idx=%d fp16=%d linear=%d", r.index, gfx.hdrOutput ? 1 : 0,
            gfx.linearFrame ? 1 : 0);
}

}  // namespace window
