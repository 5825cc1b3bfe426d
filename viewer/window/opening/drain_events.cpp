// The WM_APP+1 handler: empties the engine's event ring, reduces one drain to a set of
// facts and acts on them in a fixed order (listing decision, arrivals, publish, HDR
// upgrade, animation, failure notice, cache-demotion check).
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/browser/browser_window.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/engine/engine.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/hooks.h"
#include "viewer/foundation/lang.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/region/region_tools.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/views/anim_player.h"
#include "viewer/views/control_bar.h"
#include "viewer/views/dual_view.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/notification.h"
#include "viewer/views/quad_view.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/window/attach_state.h"
#include "viewer/window/opening/opening.h"
#include "viewer/window/opening/opening_state.h"
#include "viewer/window/window_host.h"

using app::AppContext;
using browser::BrowserWindow;
using foundation::Lang;
using metadata::ExifPanel;

namespace window {

using views::DualView;
using views::FilmStrip;
using views::GridView;
using views::Notification;
using views::OpenPosition;
using views::QuadView;
using views::WebtoonView;

namespace {

struct DrainFacts {
  bool imageReady = false;
  bool dualRight = false;
  bool thumbs = false;
  bool webtoon = false;
  bool exif = false;
  bool listing = false;
  bool refreshAsked = false;
  bool animation = false;
  bool zoomUpgraded = false;
  bool hdrReady = false;
  bool failed = false;
  int failedIndex = -1;
  std::uint32_t failedArg = 0;
  std::uint64_t failedEpoch = 0;
  int failureCount = 0;
};

void Record(AppContext& ctx, const engine::EngineEvent& ev, DrainFacts& f) {
  window::OpeningState& opening = window::host::OpeningOf(ctx);
  using K = engine::EngineEventKind;
  switch (static_cast<K>(ev.kind)) {
    case K::ImageReady:
      f.imageReady = true;
      opening.startOpenPending = false;
      break;
    case K::DualRightReady: f.dualRight = true; break;
    case K::ThumbReady: f.thumbs = true; break;
    case K::WebtoonChunk: f.webtoon = true; break;
    case K::ExifDone: f.exif = true; break;
    case K::FolderEnumDone:
      f.listing = true;
      if (ev.argument & 1u) f.refreshAsked = true;
      break;
    case K::DecodeFailed:
      opening.startOpenPending = false;
      ++f.failureCount;
      // A failure outranks a slow notice of the same request; a newer request outranks both.
      if (!f.failed || ev.eventEpoch > f.failedEpoch || (ev.eventEpoch == f.failedEpoch && ev.argument == 0)) {
        f.failed = true;
        f.failedIndex = ev.index;
        f.failedArg = ev.argument;
        f.failedEpoch = ev.eventEpoch;
      }
      break;
    case K::AnimationReady: f.animation = true; break;
    case K::ZoomUpgraded: f.zoomUpgraded = true; break;
    case K::HdrReady: f.hdrReady = true; break;
    default: break;
  }
}

// The archive status of an empty archive listing: 0 no images, 1 password cancelled,
// 2 wrong password, anything else a failed open.
const wchar_t* ArchiveStatusText(vrellarc::ArchiveResult r) {
  switch (r) {
    case vrellarc::ArchiveResult::Ok: return Lang("Misc.ArchiveNoImages");
    case vrellarc::ArchiveResult::Cancelled:
    case vrellarc::ArchiveResult::PasswordRequired: return Lang("Password.Canceled");
    case vrellarc::ArchiveResult::WrongPassword: return Lang("Password.Wrong");
    default: return Lang("Misc.ArchiveOpenFailed");
  }
}

void ExchangeEngineShownIndex(AppContext& ctx, int index) {
  const int was = window::host::EngineOf(ctx)->shownIndex.exchange(index);
  if (was != index) perf::Log("nav", "engine shown index %d -> %d (rebase)", was, index);
}

// The shown picture is what `index` names now.
void RecordShownFor(AppContext& ctx, int index) {
  std::unique_ptr<engine::Engine>& engine = window::host::EngineOf(ctx);
  window::OpeningState& opening = window::host::OpeningOf(ctx);
  if (opening.lastShownIndex >= 0) return;
  opening.lastShownIndex = index;
  if (!opening.stage1Shown && engine) engine->RememberImageSize(index, window::host::ShownOf(ctx).shownImage);
}

void ArmZoomUpgrade(AppContext& ctx, HWND hwnd) {
  float upscale = 1, displayScale = 1;
  if (window::DisplayUpscale(ctx, upscale, displayScale)) SetTimer(hwnd, kTimerZoomUpgrade, 150, nullptr);
  window::ArmDwell(ctx, perf::NowMs());
}

struct ListingOutcome {
  bool keepLostHandled = false;
  bool scheduleDemotion = false;
  std::uint32_t demotionSequence = 0;
};

// One listing decision: what the list published, and what the decision has done so far.
struct ListingDecision {
  AppContext& ctx;
  HWND hwnd;
  const DrainFacts& f;
  const filelist::FileList::ListFacts l;
  const bool anchorWaitAtEntry;
  bool navigated = false;
  bool adoptionPostponed = false;  // the adoption waits for the engine's re-request
  int reanchorResult = 0;
  ListingOutcome out;

  engine::Engine& engine() const { return *window::host::EngineOf(ctx); }
  void NavigateTo(int target) {
    window::host::CurrentIndex(ctx) = target;
    window::host::OpeningOf(ctx).anchorWait = false;
    engine().Navigate(target, 1);
    navigated = true;
  }
};

// A listing that names no anchor while entries exist (or still arrive) is an old one: it is
// not acted on; an empty one is looked at again once its enumeration is over.
bool ListingIsStale(const ListingDecision& d) {
  if (d.l.anchor != -1 || (d.l.count == 0 && !window::host::FileListOf(d.ctx).IsEnumerating())) return false;
  perf::Log("ui", "ui enum-done stale — unpublished, wait next");
  if (d.l.count == 0) SetTimer(d.hwnd, kTimerListSwapped, 10, nullptr);
  return true;
}

// The entry an archive opens at: the last or the first by the open's position, else a
// bookmarked entry, else the resume point of the archive.
int ArchiveOpenTarget(AppContext& ctx, const filelist::FileList::ListFacts& l) {
  window::OpeningState& opening = window::host::OpeningOf(ctx);
  if (opening.openPosition == OpenPosition::Last) return static_cast<int>(l.count) - 1;
  if (opening.openPosition == OpenPosition::First) return 0;
  if (!opening.virtualAnchor.empty()) {
    int target = window::host::FileListOf(ctx).IndexOf(opening.virtualAnchor);
    perf::Log("bookmark", "pending-entry idx=%d", target);
    if (target < 0) target = std::max(l.anchor, 0);
    return target;
  }
  return ApplyPendingResume(&ctx, std::max(l.anchor, 0));
}

// An archive listing lands the waiting open on its entry and shows the archive's view, or
// says why an empty archive shows nothing.
void DecideArchiveListing(ListingDecision& d) {
  AppContext& ctx = d.ctx;
  if (!window::host::OpeningOf(ctx).anchorWait) return;
  if (d.l.count == 0) {
    window::host::OpeningOf(ctx).anchorWait = false;
    Notification::Show(d.hwnd, ArchiveStatusText(d.l.archiveResult), 2000, Notification::Ordinary);
    return;
  }
  d.NavigateTo(ArchiveOpenTarget(ctx, d.l));
  if (window::host::SettingsOf(ctx).values.ArchiveViewMode == 1) {
    FilmStrip::StartArchiveSession(ctx);
    InvalidateRect(d.hwnd, nullptr, FALSE);
  }
}

// The waiting open (or a keeping re-listing) finds its anchor in a folder or explicit listing.
bool ListingNamesAnchor(const ListingDecision& d) {
  return window::host::OpeningOf(d.ctx).anchorWait && d.l.anchor >= 0 &&
         (d.l.anchorFound || window::host::CurrentIndex(d.ctx) >= 0);
}

// The anchor names another file than the screen shows: the open lands there, unless a list
// open navigates on its own afterwards or the running path request can become the index's.
void LandOnOtherFile(ListingDecision& d, int prev, const std::wstring& path) {
  AppContext& ctx = d.ctx;
  const int anchor = d.l.anchor;
  if (window::host::OpeningOf(ctx).listOpenPending) {
    perf::Log("ui", "list open: keep re-request skipped idx=%d (navigates on enum)", anchor);
  } else if (prev < 0 && !d.f.refreshAsked &&
             window::host::OpeningOf(ctx).shownOpenGeneration != window::host::OpenGeneration(ctx) &&
             path == window::host::DocPath(ctx) && d.engine().AdoptAnchorRequest(anchor)) {
    window::host::OpeningOf(ctx).anchorWait = false;
    d.navigated = true;
  } else {
    perf::Log("ui", "reenum keep differs from shown -> navigate idx=%d", anchor);
    window::host::OpeningOf(ctx).anchorWait = false;
    d.engine().Navigate(anchor, 1);
    d.navigated = true;
  }
}

// A re-listing of the shown file: only its number changes.
void RebaseShownFile(ListingDecision& d, int prev) {
  AppContext& ctx = d.ctx;
  const int anchor = d.l.anchor;
  ExchangeEngineShownIndex(ctx, anchor);
  // The listing named the shown file's place: nothing waits for it any longer.
  window::host::OpeningOf(ctx).anchorWait = false;
  perf::Log("ui", "reenum rebase idx %d -> %d (same file, no re-publish)", prev, anchor);
  if (IsErrorPageCurrent(&ctx) && d.f.refreshAsked)
    perf::Log("ui", "reenum refresh skipped idx=%d (current page failed)", anchor);
  else if (!IsErrorPageCurrent(&ctx) && window::host::OpeningOf(ctx).stage1Shown)
    perf::Log("ui", "reenum refresh armed idx=%d why=shown-thumb", anchor);
}

// The running request of an open whose picture is up becomes the anchor's: the wait ends,
// or stays while a reopen runs or a first stage is shown without the engine adopting it.
void AdoptRunningRequest(ListingDecision& d) {
  AppContext& ctx = d.ctx;
  const int anchor = d.l.anchor;
  const bool adopted = d.engine().AdoptAnchorRequest(anchor);
  if (!adopted && (window::host::OpenInFlight(ctx) || window::host::OpeningOf(ctx).stage1Shown)) {
    perf::Log("ui", "open anchor wait kept idx=%d (%s)", anchor,
              window::host::OpenInFlight(ctx) ? "reopen in flight, not adopted" : "stage-1 shown, not adopted");
    return;
  }
  if (!adopted) {
    ExchangeEngineShownIndex(ctx, anchor);
    RecordShownFor(ctx, anchor);
  } else if (!window::host::OpenInFlight(ctx)) {
    RecordShownFor(ctx, anchor);
  }
  window::host::OpeningOf(ctx).anchorWait = false;
  perf::Log("ui", "open anchor wait cleared idx=%d (%s, adopted=%d)", anchor,
            window::host::OpenInFlight(ctx) ? "reopen, publish pending" : "this open shown", adopted ? 1 : 0);
  if (!window::host::OpenInFlight(ctx) && !window::host::OpeningOf(ctx).stage1Shown) ArmZoomUpgrade(ctx, d.hwnd);
  d.navigated = true;
}

// A path open whose picture is already up. A companion group's representative differs
// from the opened file: with the open still running the list's entry is shown instead;
// otherwise, and when this open's failure or slow notice is handled, the wait stays.
void AdoptShownOpen(ListingDecision& d, const std::wstring& path) {
  AppContext& ctx = d.ctx;
  const int anchor = d.l.anchor;
  const bool differs = path != window::host::DocPath(ctx);
  const bool handled = d.f.failed || IsErrorPageCurrent(&ctx) ||
                       window::host::OpenGeneration(ctx) == window::host::OpeningOf(ctx).failedOpenGeneration ||
                       (window::host::OpenInFlight(ctx) &&
                        window::host::OpenGeneration(ctx) == window::host::OpeningOf(ctx).shownOpenGeneration);
  if (differs && window::host::OpenInFlight(ctx)) {
    perf::Log("ui",
              "reenum keep differs from shown -> navigate idx=%d (group representative, screen is previous "
              "document)",
              anchor);
    window::host::OpeningOf(ctx).anchorWait = false;
    d.engine().Navigate(anchor, 1);
    d.navigated = true;
  } else if (differs || handled) {
    perf::Log("ui", "open anchor wait kept idx=%d (%s)", anchor,
              differs ? "group representative" : "this open's failure or slow notice handled");
  } else if (d.f.refreshAsked) {
    d.adoptionPostponed = true;
  } else {
    AdoptRunningRequest(d);
  }
}

// The listing names the anchor: the open lands on it, the shown file is renumbered, or the
// running request is adopted; an anchor lost from a re-listing goes to the keep-lost landing.
void DecideAnchoredListing(ListingDecision& d) {
  AppContext& ctx = d.ctx;
  const int anchor = d.l.anchor;
  const int prev = window::host::CurrentIndex(ctx);
  const std::uint32_t prevSeq = d.engine().sequence.load();
  window::host::CurrentIndex(ctx) = anchor;
  if (!d.l.anchorFound) {
    if (prev >= 0 && !window::host::OpeningOf(ctx).listOpenPending) {
      d.out.keepLostHandled = true;
      d.navigated = HandleReenumKeepLost(ctx, prev, prevSeq) || d.navigated;
    }
    return;
  }
  const std::wstring path = window::host::FileListOf(ctx).PathAt(static_cast<std::uint64_t>(anchor));
  if (!path.empty() && path != window::host::ShownPath(ctx)) {
    LandOnOtherFile(d, prev, path);
  } else if (!path.empty() && prev >= 0) {
    RebaseShownFile(d, prev);
  } else if (path.empty() || window::host::OpeningOf(ctx).listOpenPending) {
    // The engine's refresh request stands.
  } else {
    AdoptShownOpen(d, path);
  }
}

// The listing does not name the waiting open's anchor: a re-listing moves the current entry
// to its new place (or schedules the cache-demotion check), an emptied one goes to the
// keep-lost landing, an unreadable folder keeps the display.
void DecideUnanchoredListing(ListingDecision& d) {
  AppContext& ctx = d.ctx;
  if (!window::host::OpeningOf(ctx).anchorWait || window::host::CurrentIndex(ctx) < 0 ||
      window::host::OpeningOf(ctx).listOpenPending || d.l.count > 0) {
    if (!(d.anchorWaitAtEntry || window::host::OpeningOf(ctx).listOpenPending || d.l.explicitList ||
          window::host::CurrentIndex(ctx) < 0) &&
        d.l.count > 0) {
      d.reanchorResult =
          ReanchorAfterReenumeration(ctx, d.f.failedIndex, static_cast<int>(d.f.failedArg), d.f.failedEpoch);
      if (d.reanchorResult == 2) {
        d.out.keepLostHandled = true;
      } else {
        d.out.scheduleDemotion = true;
        d.out.demotionSequence = d.engine().sequence.load();
      }
    }
  } else if (d.l.unreadable != filelist::FolderEnumError::None) {
    perf::Log("ui", "reenum keep lost -> folder unreadable kind=%d os=%u (was idx=%d), display kept",
              static_cast<int>(d.l.unreadable), d.l.unreadableCode, window::host::CurrentIndex(ctx));
  } else {
    d.out.keepLostHandled = true;
    HandleReenumKeepLost(ctx, window::host::CurrentIndex(ctx), 0);
  }
}

// A list open lands on its first or last entry or its resume point once the listing is in;
// an empty folder says so.
void LandListOpen(ListingDecision& d) {
  AppContext& ctx = d.ctx;
  if (!window::host::OpeningOf(ctx).listOpenPending) return;
  window::host::OpeningOf(ctx).listOpenPending = false;
  if (d.l.count > 0) {
    int target = 0;
    if (window::host::OpeningOf(ctx).openPosition == OpenPosition::First)
      target = 0;
    else if (window::host::OpeningOf(ctx).openPosition == OpenPosition::Last)
      target = static_cast<int>(d.l.count) - 1;
    else target = ApplyPendingResume(&ctx, std::max(d.l.anchor, 0));
    d.NavigateTo(target);
  } else if (window::host::OpeningOf(ctx).openPosition == OpenPosition::AnchorOrResume) {
    window::host::OpeningOf(ctx).startOpenPending = false;
    Notification::Show(d.hwnd, Lang("Browser.Empty"), 1800, Notification::Ordinary);
    InvalidateRect(d.hwnd, nullptr, FALSE);
    perf::Log("open", "folder has no images (notice shown)");
  }
}

// The engine asked for a re-request and nothing navigated: the waiting entry is asked
// again, and a postponed adoption ends the wait.
void RefreshAnchorIfAsked(ListingDecision& d) {
  AppContext& ctx = d.ctx;
  if (!d.f.refreshAsked || d.navigated) return;
  if (!d.l.archive && window::host::OpeningOf(ctx).anchorWait && window::host::CurrentIndex(ctx) >= 0 &&
      d.l.count > 0) {
    perf::Log("nav", "anchor-refresh idx=%d (ui drain — bucket changed)", window::host::CurrentIndex(ctx));
    d.engine().Navigate(window::host::CurrentIndex(ctx), 1);
  }
  if (d.adoptionPostponed) {
    window::host::OpeningOf(ctx).anchorWait = false;
    perf::Log("ui", "open anchor wait cleared idx=%d (after anchor refresh)", window::host::CurrentIndex(ctx));
  }
}

// The first listing with entries restores the last view method. An archive that opens with
// its film strip or grid, or an active grid, keeps that view.
void RestoreLastViewMethod(AppContext& ctx, const filelist::FileList::ListFacts& l) {
  if (!window::host::RestoreViewMode(ctx) || l.count == 0) return;
  window::host::RestoreViewMode(ctx) = false;
  const auto& v = window::host::SettingsOf(ctx).values;
  if ((l.archive && v.ArchiveViewMode != 0) || window::host::GridViewOf(ctx).active) return;
  if (v.WebtoonMode) {
    perf::Log("ui", "restore webtoon (last view method)");
    commands::SetWebtoonMode(ctx, v.WebtoonWidth);
  } else if (v.DualView) {
    perf::Log("ui", "restore dual mode=%d (last view method)", v.DualMode);
    if (region::search::State(ctx) != region::search::RegionMode::Idle) region::search::CancelSelection(ctx);
    DualView::Toggle(ctx, v.DualMode);
  }
}

// The open's one-shot requests are spent, and every view and follower of the list catches
// up with the new one.
void FollowNewList(AppContext& ctx, bool gridWasActive) {
  window::OpeningState& opening = window::host::OpeningOf(ctx);
  WebtoonView::RebuildAfterListMutation(ctx);
  opening.virtualAnchor.clear();
  opening.reenumNotes = window::OpeningState::ReenumNotes{};
  opening.openPosition = OpenPosition::AnchorOrResume;
  window::host::AdjacentMove(ctx) = false;
  window::host::PendingResumePath(ctx).clear();
  RefreshGpsState(ctx, window::host::CurrentIndex(ctx), true);
  UpdateWindowTitle(ctx, window::host::CurrentIndex(ctx));
  if (gridWasActive) {
    GridView::Relayout(ctx);
    GridView::RemapSelection(ctx, false);
  }
  FilmStrip::RemapAfterListChange(ctx, false);
  BrowserWindow::OnListChanged(ctx);
  if (window::host::AttachOf(ctx).framed) explorer::OnFileListChanged(ctx, 1);
  UpdateFolderWatch(ctx);
  commands::StartArchiveDateTakenIfNeeded(ctx);
}

ListingOutcome DecideListing(AppContext& ctx, HWND hwnd, const DrainFacts& f, const bool anchorWaitAtEntry) {
  ListingDecision d{ctx, hwnd, f, window::host::FileListOf(ctx).ReadListFacts(), anchorWaitAtEntry};
  if (ListingIsStale(d)) return d.out;
  KillTimer(hwnd, kTimerListSwapped);
  const bool gridWasActive = window::host::GridViewOf(ctx).active;
  if (d.l.archive)
    DecideArchiveListing(d);
  else if (ListingNamesAnchor(d))
    DecideAnchoredListing(d);
  else
    DecideUnanchoredListing(d);
  LandListOpen(d);
  RefreshAnchorIfAsked(d);
  DualView::OnListPublished(ctx, d.reanchorResult == 3);
  RestoreLastViewMethod(ctx, d.l);
  FollowNewList(ctx, gridWasActive);
  return d.out;
}

}  // namespace

std::atomic<bool>& EngineWakeFlag() {
  static std::atomic<bool> flag{false};
  return flag;
}

void PostEngineWake(void* hwnd) {
  std::atomic<bool>& flag = EngineWakeFlag();
  if (!flag.exchange(true, std::memory_order_acq_rel)) {
    if (!PostMessageW(static_cast<HWND>(hwnd), kMsgEngineWake, 0, 0)) flag.store(false, std::memory_order_release);
  }
}

LRESULT DrainEngineEvents(AppContext& ctx) { return DrainEngineEvents(&ctx, window::host::Hwnd(ctx)); }

LRESULT DrainEngineEvents(AppContext* ctx, HWND hwnd) {
  EngineWakeFlag().store(false, std::memory_order_release);
  if (!ctx || !window::host::EngineOf(*ctx)) return 0;
  AppContext& c = *ctx;
  engine::Engine& engine = *window::host::EngineOf(c);

  const unsigned openHoldMs = foundation::HoldMs(foundation::Hook::OpenDrainHoldMs);
  const unsigned holdAllMs = foundation::HoldMs(foundation::Hook::DrainHoldMs);
  const unsigned readyHoldMs = foundation::HoldMs(foundation::Hook::ReadyHoldMs);
  std::uint32_t& openHoldGeneration = window::host::OpeningOf(c).openHoldGeneration;
  if (openHoldMs && window::host::OpeningOf(c).anchorWait && window::host::CurrentIndex(c) < 0 &&
      openHoldGeneration != window::host::OpenGeneration(c)) {
    openHoldGeneration = window::host::OpenGeneration(c);
    perf::Log("ui", "test drain hold %lums (open gen=%u)", static_cast<unsigned long>(openHoldMs),
              window::host::OpenGeneration(c));
    std::this_thread::sleep_for(std::chrono::milliseconds(openHoldMs));
  }
  if (holdAllMs) {
    perf::Log("ui", "test drain hold-all %dms (notice-gate verify)", static_cast<int>(holdAllMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(holdAllMs));
  }

  const bool anchorWaitAtEntry = window::host::OpeningOf(c).anchorWait;
  DrainFacts f;
  engine::EngineEvent ev;
  while (engine.PopEvent(ev)) Record(c, ev, f);
  if (holdAllMs)
    perf::Log("ui", "test drain hold-all done ready=%d nf=%d fidx=%d farg=%u", f.imageReady ? 1 : 0, f.failureCount,
              f.failedIndex, f.failedArg);

  ListingOutcome listing;
  if (f.listing) listing = DecideListing(c, hwnd, f, anchorWaitAtEntry);

  if (f.webtoon) WebtoonView::ProcessLoadedPages(c);
  if (f.thumbs) FilmStrip::OnThumbReady(c);
  if (f.thumbs && window::host::AttachOf(c).framed) explorer::OnThumbnailReady(c);
  if (f.thumbs && (window::host::GridViewOf(c).active || window::host::ControlBarOf(c).sliderDrag))
    InvalidateRect(hwnd, nullptr, FALSE);
  // The browser draws the engine's thumbnails from its cache: it repaints as they arrive.
  if (f.thumbs && window::host::BrowserOf(c).frameWnd && window::host::BrowserOf(c).viewWnd)
    InvalidateRect(window::host::BrowserOf(c).viewWnd, nullptr, FALSE);
  if (f.dualRight) {
    if (window::host::QuadViewOf(c).active)
      QuadView::AdoptDecodedAuxPage(c);
    else
      DualView::AdoptDecodedRightPage(c);
  }
  if (f.exif) {
    ExifPanel::OnExifReady(c);
    RefreshGpsState(c,
                    window::host::CurrentIndex(c) >= 0 ? window::host::CurrentIndex(c)
                                                       : std::max(window::host::FileListOf(c).AnchorIndex(), 0),
                    false);
    InvalidateRect(hwnd, nullptr, FALSE);
  }
  std::uint64_t shownEpoch = 0;
  if (f.imageReady) {
    if (readyHoldMs) {
      perf::Log("ui", "test ready hold %dms (same-publish verify)", static_cast<int>(readyHoldMs));
      std::this_thread::sleep_for(std::chrono::milliseconds(readyHoldMs));
    }
    shownEpoch = PublishImage(c, hwnd);
  } else if (f.zoomUpgraded) {
    window::OnUpgradeReady(c);
  }
  if (f.hdrReady && !f.imageReady) ApplyHdrSplitUpgrade(c);
  if (f.animation) {
    window::host::AnimPlayerOf(c).Start(hwnd, window::host::EngineOf(c).get(), window::host::CurrentIndex(c),
                                        window::host::OpeningOf(c).anchorWait);
    if (IsErrorPageCurrent(&c) && window::host::AnimPlayerOf(c).frameCount != 0) {
      perf::Log("ui", "errpage anim stop why=%s frames=%zu frame=%zu playing=%d idx=%d", "late-ready",
                window::host::AnimPlayerOf(c).frameCount, window::host::AnimPlayerOf(c).currentFrame,
                window::host::AnimPlayerOf(c).playing ? 1 : 0, window::host::CurrentIndex(c));
      window::host::AnimPlayerOf(c).Stop(hwnd, window::host::EngineOf(c).get());
    }
  }
  if (f.failed)
    RunNoticeGate(c, hwnd, f.failedIndex, f.failedArg, f.failedEpoch, shownEpoch, f.imageReady, f.failureCount,
                  listing.keepLostHandled);
  if (listing.scheduleDemotion) CheckCacheDemotion(c, listing.demotionSequence);
  // What the first request gave is presented now (PublishImage paints before it returns);
  // once the display server has drawn it too, the read-ahead, held until then, may use the
  // machine, and its decodes take no CPU from the server's drawing of that frame.
  if ((f.imageReady || f.failed || f.animation) && engine.PreloadHeld()) {
    const double t0 = perf::NowMs();
    DwmFlush();
    perf::Log("ui", "first frame drawn by the display %.2fms", perf::NowMs() - t0);
    engine.ReleasePreloadHold();
  }
  return 0;
}

}  // namespace window
