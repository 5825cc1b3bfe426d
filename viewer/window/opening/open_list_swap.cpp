// Listing swaps and source switches seen from the engine's counters and caches.
#include "viewer/window/opening/open_list_swap.h"

#include "core/base/perf_log.h"

namespace appwindow {

void OnListSwapped(vrellcore::Engine& engine, vrellcore::FileList& list) {
  const int n = static_cast<int>(list.Count());
  int a = -1, s = -1;
  bool found = false;
  {
    // The lock covers just these reads, which must come from one state of the list. It is released
    // before the caches are cleared and the event is sent.
    std::lock_guard<std::mutex> lock(list.Mutex());
    a = list.anchorIndex;
    s = list.StartIndexLocked();
    found = list.anchorFound || list.isArchive || list.isExplicit;
  }
  // The flag is read and cleared in one step, so a pending re-listing is handled by one swap only.
  const bool mutation = engine.reenumPending.exchange(false);
  if (mutation) {
    engine.cache.InvalidateAll();
    engine.ClearExifCache();
    engine.ClearRightPage(true);
    engine.MarkListMutation();
  }
  const char* reason = nullptr;
  const std::int64_t bucketNow = static_cast<std::int64_t>(engine.targetBucket.load());
  // The first reason that fits wins. The negative marks are tested before the comparison, as they
  // would differ from any real bucket and be reported as a change.
  auto bucketReason = [&]() -> const char* {
    if (engine.bucketAtMutation == -1) return "request unfinished at list mutation";
    if (engine.bucketAtMutation == -2) return "decoded cache invalidated during enum";
    if (engine.bucketAtMutation != bucketNow) return "bucket changed during enum";
    return nullptr;
  };
  if (mutation) {
    if (a < 0 || !found) {
      perf::Log("nav", "reenum swap — index caches invalidated again (files=%d anchorIdx=%d found=%d)", n, a, 0);
      perf::Log("nav", "reenum shown unset (keep not in list — display kept)");
    } else {
      perf::Log("nav", "reenum swap — index caches invalidated again (files=%d anchorIdx=%d found=%d)", n, a, 1);
      std::int32_t expected = -1;
      // The index is set only if it is still -1. If a request has already made it 12, it stays 12,
      // and the failed exchange puts that 12 into expected for the log.
      if (engine.shownIndex.compare_exchange_strong(expected, a))
        perf::Log("nav", "reenum shown idx=%d", a);
      else
        perf::Log("nav", "reenum shown kept idx=%d (re-requested during enumeration)", expected);
      reason = bucketReason();
      // A handled epoch of 7 against a requested 8 means a picture is still on its way.
      if (!reason && engine.handledEpoch.load() < engine.latestRequestedEpoch.load())
        reason = "request in flight at list swap";
      if (!reason) {
        const vrellcore::PublishedSlot::StageFacts stage = engine.PublishedStage();
        if (stage.ready && stage.firstStage) reason = "stage-1 shown at list swap";
        else if (stage.ready && stage.hdrPending) reason = "hdr stage owed at list swap";
      }
    }
  } else if (a >= 0) {
    if (s < 0) {
      perf::Log("nav", "anchor not in list — shown index unset (fallback idx=%d ignored)", a);
    } else {
      std::int32_t expected = -1;
      const bool set = engine.shownIndex.compare_exchange_strong(expected, a);
      // A refresh is considered only when this call set the index; otherwise a newer request
      // already owns it.
      if (set && engine.bucketAtMutation != bucketNow) reason = bucketReason();
    }
  }
  if (reason) perf::Log("nav", "anchor-refresh-request idx=%d (%s)", a, reason);
  // The event carries the start index, not the anchor, and its last value is 1 when a refresh is
  // needed. It is queued before Wake, so the woken side finds it.
  engine.PushEvent(vrellcore::MakeEvent(vrellcore::EngineEventKind::FolderEnumDone, s, engine.epoch.load(),
                                        reason ? 1u : 0u));
  engine.Wake();
}

void PrepareSourceSwap(vrellcore::Engine& engine) {
  const std::uint32_t g = engine.openGeneration.fetch_add(1) + 1;
  engine.epoch.fetch_add(1);
  engine.listGeneration.fetch_add(1);
  // The -1 is what lets the first listing of the new source set the shown index in OnListSwapped.
  engine.shownIndex.store(-1);
  engine.bucketAtMutation = static_cast<std::int64_t>(engine.targetBucket.load());
  // A re-listing still pending belongs to the old source. Left set, it would make the new source's
  // first listing count as a mutation.
  engine.reenumPending.store(false);
  engine.cache.InvalidateAll();
  // A new source closes every pooled archive: one whose open failed (a cancelled or wrong
  // password, a damaged file) is asked again, and one replaced on disk is read anew.
  if (engine.archivePool) engine.archivePool->DrainAll();
  perf::Log("nav", "prepare-archive-open gen=%d (ring cleared, pool drained)", static_cast<int>(g));
}

}  // namespace appwindow
