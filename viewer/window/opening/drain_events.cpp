// The WM_APP+1 handler: empties the engine's event ring, reduces one drain to a set of
// facts and acts on them in a fixed order (listing decision, arrivals, publish, HDR
// upgrade, animation, failure notice, cache-demotion check).
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/browser/browser_window.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/engine/engine.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/foundation/app_context.h"
#include "viewer/foundation/lang.h"
#include "viewer/region/region_tools.h"
#include "viewer/views/views.h"
#include "viewer/window/mw/mw_ids.h"
#include "viewer/window/opening/opening.h"

namespace appwindow {
namespace {


// A test hook's decimal value within lo..hi, read once by the caller; 0 when absent or invalid.
unsigned long long HookValue(const char* name, unsigned long long lo, unsigned long long hi) {
  unsigned long long v = 0;
  return vrellcore::ParseBoundedEnv(std::getenv(name), lo, hi, &v) ? v : 0;
}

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

void Record(AppContext& ctx, const vrellcore::EngineEvent& ev, DrainFacts& f) {
  using K = vrellcore::EngineEventKind;
  switch (static_cast<K>(ev.kind)) {
    case K::ImageReady:
      f.imageReady = true;
      ctx.startOpenPending = false;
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
      ctx.startOpenPending = false;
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
  const int was = ctx.engine->shownIndex.exchange(index);
  if (was != index) perf::Log("nav", "engine shown index %d -> %d (rebase)", was, index);
}

// The shown picture is what `index` names now.
void RecordShownFor(AppContext& ctx, int index) {
  if (ctx.lastShownIndex >= 0) return;
  ctx.lastShownIndex = index;
  if (!ctx.stage1Shown && ctx.engine) ctx.engine->RememberImageSize(index, ctx.shown.shownImage);
}

void ArmZoomUpgrade(AppContext& ctx, HWND hwnd) {
  float upscale = 1, displayScale = 1;
  if (zoomupgrade::DisplayUpscale(ctx, upscale, displayScale)) SetTimer(hwnd, kTimerZoomUpgrade, 150, nullptr);
  zoomupgrade::ArmDwell(ctx, perf::NowMs());
}

struct ListingOutcome {
  bool keepLostHandled = false;
  bool scheduleDemotion = false;
  std::uint32_t demotionSequence = 0;
};

ListingOutcome DecideListing(AppContext& ctx, HWND hwnd, const DrainFacts& f, const bool anchorWaitAtEntry) {
  ListingOutcome out;
  vrellcore::Engine& engine = *ctx.engine;
  const vrellcore::FileList::ListFacts l = ctx.fileList.ReadListFacts();
  const bool enumerating = ctx.fileList.IsEnumerating();
  // 1. A listing that names no anchor while entries exist (or arrive) is an old one.
  if (l.anchor == -1 && (l.count > 0 || enumerating)) {
    perf::Log("ui", "ui enum-done stale — unpublished, wait next");
    if (l.count == 0) SetTimer(hwnd, kTimerListSwapped, 10, nullptr);
    return out;
  }
  KillTimer(hwnd, kTimerListSwapped);
  const bool gridWasActive = ctx.gridView.active;
  const int anchor = l.anchor;
  bool navigated = false;
  bool adoptionPostponed = false;
  int reanchorResult = 0;

  if (l.archive) {
    // 3. Archive listing.
    if (ctx.anchorWait && l.count > 0) {
      int target = 0;
      if (ctx.openPosition == 2) {
        target = static_cast<int>(l.count) - 1;
      } else if (ctx.openPosition == 1) {
        target = 0;
      } else if (!ctx.virtualAnchor.empty()) {
        target = ctx.fileList.IndexOf(ctx.virtualAnchor);
        perf::Log("bookmark", "pending-entry idx=%d", target);
        if (target < 0) target = std::max(anchor, 0);
      } else {
        target = ApplyPendingResume(&ctx, std::max(anchor, 0));
      }
      ctx.currentIndex = target;
      ctx.anchorWait = false;
      engine.Navigate(target, 1);
      const int mode = ctx.settings.values.ArchiveViewMode;
      if (mode == 1) {
        if (!ctx.filmStrip.shown) perf::Log("film", "filmstrip enter cells=%zu", l.count);
        ctx.filmStrip.shown = true;
        perf::Log("film", "session on src=archive");
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      navigated = true;
    } else if (ctx.anchorWait) {
      ctx.anchorWait = false;
      Notification::Show(hwnd, ArchiveStatusText(l.archiveResult), 2000, Notification::Ordinary);
    }
  } else if (ctx.anchorWait && anchor >= 0 && (l.anchorFound || ctx.currentIndex >= 0)) {
    // 4. Case A: the open (or a keeping re-listing) names its anchor.
    const int prev = ctx.currentIndex;
    const std::uint32_t prevSeq = engine.sequence.load();
    ctx.currentIndex = anchor;
    if (l.anchorFound) {
      const std::wstring path = ctx.fileList.PathAt(static_cast<std::uint64_t>(anchor));
      if (!path.empty() && path != ctx.shownPath) {
        if (ctx.listOpenPending) {
          perf::Log("ui", "list open: keep re-request skipped idx=%d (navigates on enum)", anchor);
        } else if (prev < 0 && !f.refreshAsked && ctx.shownOpenGeneration != ctx.openGeneration &&
                   path == ctx.docPath && engine.AdoptAnchorRequest(anchor)) {
          ctx.anchorWait = false;
          navigated = true;
        } else {
          perf::Log("ui", "reenum keep differs from shown -> navigate idx=%d", anchor);
          ctx.anchorWait = false;
          engine.Navigate(anchor, 1);
          navigated = true;
        }
      } else if (!path.empty() && prev >= 0) {
        // A re-listing of the shown file: only its number changes.
        ExchangeEngineShownIndex(ctx, anchor);
        perf::Log("ui", "reenum rebase idx %d -> %d (same file, no re-publish)", prev, anchor);
        if (IsErrorPageCurrent(&ctx) && f.refreshAsked)
          perf::Log("ui", "reenum refresh skipped idx=%d (current page failed)", anchor);
        else if (!IsErrorPageCurrent(&ctx) && ctx.stage1Shown)
          perf::Log("ui", "reenum refresh armed idx=%d why=shown-thumb", anchor);
      } else if (path.empty() || ctx.listOpenPending) {
        // The engine's refresh request stands.
      } else {
        // A path open whose picture is already up: the running request becomes the index's.
        const bool differs = path != ctx.docPath;
        const bool handled = f.failed || IsErrorPageCurrent(&ctx) || ctx.openGeneration == ctx.failedOpenGeneration ||
                             (ctx.openInFlight && ctx.openGeneration == ctx.shownOpenGeneration);
        if (differs && ctx.openInFlight) {
          perf::Log("ui",
                    "reenum keep differs from shown -> navigate idx=%d (group representative, screen is previous "
                    "document)",
                    anchor);
          ctx.anchorWait = false;
          engine.Navigate(anchor, 1);
          navigated = true;
        } else if (differs || handled) {
          perf::Log("ui", "open anchor wait kept idx=%d (%s)", anchor,
                    differs ? "group representative" : "this open's failure or slow notice handled");
        } else if (f.refreshAsked) {
          adoptionPostponed = true;
        } else {
          const bool adopted = engine.AdoptAnchorRequest(anchor);
          if (!adopted && (ctx.openInFlight || ctx.stage1Shown)) {
            perf::Log("ui", "open anchor wait kept idx=%d (%s)", anchor,
                      ctx.openInFlight ? "reopen in flight, not adopted" : "stage-1 shown, not adopted");
          } else {
            if (!adopted) {
              ExchangeEngineShownIndex(ctx, anchor);
              RecordShownFor(ctx, anchor);
            } else if (!ctx.openInFlight) {
              RecordShownFor(ctx, anchor);
            }
            ctx.anchorWait = false;
            perf::Log("ui", "open anchor wait cleared idx=%d (%s, adopted=%d)", anchor,
                      ctx.openInFlight ? "reopen, publish pending" : "this open shown", adopted ? 1 : 0);
            if (!ctx.openInFlight && !ctx.stage1Shown) ArmZoomUpgrade(ctx, hwnd);
            navigated = true;
          }
        }
      }
    } else if (prev >= 0 && !ctx.listOpenPending) {
      out.keepLostHandled = true;
      navigated = HandleReenumKeepLost(ctx, prev, prevSeq) || navigated;
    }
  } else {
    // 5. Case B.
    if (!ctx.anchorWait || ctx.currentIndex < 0 || ctx.listOpenPending || l.count > 0) {
      if (!(anchorWaitAtEntry || ctx.listOpenPending || l.explicitList || ctx.currentIndex < 0) && l.count > 0) {
        reanchorResult = ReanchorAfterReenumeration(ctx, f.failedIndex, static_cast<int>(f.failedArg), f.failedEpoch);
        if (reanchorResult == 2) {
          out.keepLostHandled = true;
        } else {
          out.scheduleDemotion = true;
          out.demotionSequence = engine.sequence.load();
        }
      }
    } else if (l.unreadable != vrellcore::FolderEnumError::None) {
      perf::Log("ui", "reenum keep lost -> folder unreadable kind=%d os=%u (was idx=%d), display kept",
                static_cast<int>(l.unreadable), l.unreadableCode, ctx.currentIndex);
    } else {
      out.keepLostHandled = true;
      HandleReenumKeepLost(ctx, ctx.currentIndex, 0);
    }
  }

  // 6. After the case analysis.
  if (ctx.listOpenPending) {
    ctx.listOpenPending = false;
    if (l.count > 0) {
      int target = 0;
      if (ctx.openPosition == 1) target = 0;
      else if (ctx.openPosition == 2) target = static_cast<int>(l.count) - 1;
      else target = ApplyPendingResume(&ctx, std::max(anchor, 0));
      ctx.currentIndex = target;
      ctx.anchorWait = false;
      engine.Navigate(target, 1);
      navigated = true;
    } else if (ctx.openPosition == 0) {
      ctx.startOpenPending = false;
      Notification::Show(hwnd, Lang("Browser.Empty"), 1800, Notification::Ordinary);
      InvalidateRect(hwnd, nullptr, FALSE);
      perf::Log("open", "folder has no images (notice shown)");
    }
  }
  if (f.refreshAsked && !navigated) {
    if (!l.archive && ctx.anchorWait && ctx.currentIndex >= 0 && l.count > 0) {
      perf::Log("nav", "anchor-refresh idx=%d (ui drain — bucket changed)", ctx.currentIndex);
      engine.Navigate(ctx.currentIndex, 1);
    }
    if (adoptionPostponed) {
      ctx.anchorWait = false;
      perf::Log("ui", "open anchor wait cleared idx=%d (after anchor refresh)", ctx.currentIndex);
    }
  }
  DualView::OnListPublished(ctx, reanchorResult == 3);
  if (ctx.restoreViewMode && l.count > 0) {
    ctx.restoreViewMode = false;
    // An archive that opens with its film strip or grid, or an active grid, keeps that view.
    const auto& v = ctx.settings.values;
    if (!(l.archive && v.ArchiveViewMode != 0) && !ctx.gridView.active) {
      if (v.WebtoonMode) {
        perf::Log("ui", "restore webtoon (last view method)");
        commands::SetWebtoonMode(ctx, v.WebtoonWidth);
      } else if (v.DualView) {
        perf::Log("ui", "restore dual mode=%d (last view method)", v.DualMode);
        if (regionsearch::State(ctx) != 0) regionsearch::CancelSelection(ctx);
        DualView::Toggle(ctx, v.DualMode);
      }
    }
  }
  WebtoonView::RebuildAfterListMutation(ctx);
  ctx.virtualAnchor.clear();
  ctx.reenumNotes = AppContext::ReenumNotes{};
  ctx.openPosition = 0;
  ctx.pendingResumePath.clear();
  RefreshGpsState(ctx, ctx.currentIndex, true);
  UpdateWindowTitle(ctx, ctx.currentIndex);
  if (gridWasActive) {
    GridView::Relayout(ctx);
    GridView::RemapSelection(ctx, false);
  }
  FilmStrip::RemapAfterListChange(ctx, false);
  BrowserWindow::OnListChanged(ctx);
  if (ctx.framed) pex::OnFileListChanged(ctx, 1);
  UpdateFolderWatch(ctx);
  commands::StartArchiveDateTakenIfNeeded(ctx);
  return out;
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

LRESULT DrainEngineEvents(AppContext& ctx) { return DrainEngineEvents(&ctx, ctx.hwnd); }

LRESULT DrainEngineEvents(AppContext* ctx, HWND hwnd) {
  EngineWakeFlag().store(false, std::memory_order_release);
  if (!ctx || !ctx->engine) return 0;
  AppContext& c = *ctx;
  vrellcore::Engine& engine = *c.engine;

  static const unsigned long long openHoldMs = HookValue("PELLAVO_OPEN_DRAIN_HOLD_MS", 1, 5000);
  static const unsigned long long holdAllMs = HookValue("PELLAVO_DRAIN_HOLD_MS", 1, 2000);
  static const unsigned long long readyHoldMs = HookValue("PELLAVO_READY_HOLD_MS", 1, 2000);
  static std::uint32_t openHoldGeneration = 0;
  if (openHoldMs && c.anchorWait && c.currentIndex < 0 && openHoldGeneration != c.openGeneration) {
    openHoldGeneration = c.openGeneration;
    perf::Log("ui", "test drain hold %lums (open gen=%u)", static_cast<unsigned long>(openHoldMs), c.openGeneration);
    std::this_thread::sleep_for(std::chrono::milliseconds(openHoldMs));
  }
  if (holdAllMs) {
    perf::Log("ui", "test drain hold-all %dms (notice-gate verify)", static_cast<int>(holdAllMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(holdAllMs));
  }

  const bool anchorWaitAtEntry = c.anchorWait;
  DrainFacts f;
  vrellcore::EngineEvent ev;
  while (engine.PopEvent(ev)) Record(c, ev, f);
  if (holdAllMs)
    perf::Log("ui", "test drain hold-all done ready=%d nf=%d fidx=%d farg=%u", f.imageReady ? 1 : 0, f.failureCount,
              f.failedIndex, f.failedArg);

  ListingOutcome listing;
  if (f.listing) listing = DecideListing(c, hwnd, f, anchorWaitAtEntry);

  if (f.webtoon) WebtoonView::ProcessLoadedPages(c);
  if (f.thumbs && (c.gridView.active || c.controlBar.sliderDrag)) InvalidateRect(hwnd, nullptr, FALSE);
  if (f.exif) {
    RefreshGpsState(c, c.currentIndex >= 0 ? c.currentIndex : std::max(c.fileList.AnchorIndex(), 0), false);
    InvalidateRect(hwnd, nullptr, FALSE);
  }
  std::uint64_t shownEpoch = 0;
  if (f.imageReady) {
    if (readyHoldMs) {
      perf::Log("ui", "test ready hold %dms (same-publish verify)", static_cast<int>(readyHoldMs));
      std::this_thread::sleep_for(std::chrono::milliseconds(readyHoldMs));
    }
    shownEpoch = PublishImage(c, hwnd);
  }
  if (f.hdrReady && !f.imageReady) ApplyHdrSplitUpgrade(c);
  if (f.animation) {
    c.animPlayer.Start(hwnd, c.engine.get(), c.currentIndex, c.anchorWait);
    if (IsErrorPageCurrent(&c) && c.animPlayer.frameCount != 0) {
      perf::Log("ui", "errpage anim stop why=%s frames=%zu frame=%zu playing=%d idx=%d", "late-ready",
                c.animPlayer.frameCount, c.animPlayer.currentFrame, c.animPlayer.playing ? 1 : 0, c.currentIndex);
      c.animPlayer.Stop(hwnd, c.engine.get());
    }
  }
  if (f.failed)
    RunNoticeGate(c, hwnd, f.failedIndex, f.failedArg, f.failedEpoch, shownEpoch, f.imageReady, f.failureCount,
                  listing.keepLostHandled);
  if (listing.scheduleDemotion) CheckCacheDemotion(c, listing.demotionSequence);
  return 0;
}

}  // namespace appwindow
