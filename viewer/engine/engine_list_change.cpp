// List changes seen from the engine: a listing swapped in, another source about to be
// opened, entries removed (the decoded pictures renumbered instead of dropped) and a colour
// change that makes every decoded picture stale. Each bumps the counters that cancel work in
// flight, drops or renumbers what is keyed by list index and points the archive ring at the
// new listing.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/archive/archive_pool.h"
#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "viewer/engine/engine.h"
#include "viewer/engine/thumb_pool.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/hooks.h"

namespace engine {

namespace {

// PELLAVO_REMAP_HOLD_MS, read once.
unsigned RemapHoldMs() {
  static const unsigned ms = RemapHoldMsFor(foundation::HookText(foundation::Hook::RemapHoldMs));
  return ms;
}

}  // namespace

// Text that ParseBoundedEnv refuses under the bounds 1 and 4999 gives 0, which ApplyListRemoval
// takes as no hold.
unsigned RemapHoldMsFor(const char* value) {
  unsigned long long v = 0;
  return ParseBoundedEnv(value, 1, 4999, &v) ? static_cast<unsigned>(v) : 0u;
}

// Entries are built in list order, so a position in the ring is a list index. A missing or empty
// list, or a plain folder, leaves the ring as it is.
void Engine::ConfigureRingFromList() {
  if (!list) return;
  const std::size_t n = list->Count();
  bool isArchive = false, isExplicit = false;
  {
    // The lock covers just the two flags; the calls on the list that follow run without it.
    std::lock_guard<std::mutex> lock(list->Mutex());
    isArchive = list->isArchive;
    isExplicit = list->isExplicit;
  }
  if (isArchive && n > 0) {
    std::vector<ArchiveRing::Entry> entries(n);
    for (std::size_t i = 0; i < n; ++i) {
      entries[i].itemIndex = static_cast<std::uint32_t>(list->ArchiveItemIndex(i));
      entries[i].size = list->EntrySize(i);
    }
    archiveRing->Configure(list->ArchivePath(), std::move(entries), list->IsArchiveSolid());
  } else if (isExplicit && n > 0) {
    ConfigureExplicitRing();
  }
}

// An explicit list can use the ring only if every path names an entry of one and the same archive.
// The first path that does not fit clears the ring, as does an archive that cannot be opened.
void Engine::ConfigureExplicitRing() {
  const std::size_t n = list ? list->Count() : 0;
  if (n < 1) {
    archiveRing->Clear();
    return;
  }
  std::wstring archive;
  std::vector<std::wstring> inner;
  inner.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::wstring path = list->PathAt(i);
    // The first "::" divides the path: "a.zip::p/1.png" gives sep 5, the archive "a.zip" and the
    // entry "p/1.png" from position 7. An empty part on either side is refused, as in "::x" (sep
    // 0) or "a.zip::" (5 + 2 reaches the size 7).
    const std::size_t sep = path.find(L"::");
    if (sep == std::wstring::npos || sep == 0 || sep + 2 >= path.size()) {
      archiveRing->Clear();
      return;
    }
    std::wstring outer = path.substr(0, sep);
    if (i == 0) {
      archive = std::move(outer);
    } else if (ArchiveRing::NormalizePath(outer) != ArchiveRing::NormalizePath(archive)) {
      // Two archives whose paths differ only in case are two archives.
      archiveRing->Clear();
      return;
    }
    inner.push_back(path.substr(sep + 2));
  }
  vrellarc::ArchiveResult rc = vrellarc::ArchiveResult::IoError;
  // The lease has to live as long as the pointer obtained from it, which is used for the lookups
  // and for IsSolid below.
  vrellarc::ArchivePool::Lease lease = archivePool->Acquire(archive, &rc, nullptr);
  vrellarc::Archive* opened = lease.Get();
  if (!opened) {
    archiveRing->Clear();
    return;
  }
  std::vector<ArchiveRing::Entry> entries;
  entries.reserve(n);
  for (const std::wstring& p : inner) {
    const int c = opened->FindItem(p);
    if (c < 0) {
      // A missing entry gets a placeholder instead of being skipped; otherwise all later entries
      // would slide away from their list indices.
      entries.push_back({static_cast<std::uint32_t>(-1), 0});
      continue;
    }
    const vrellarc::ArchiveItem& item = opened->Item(static_cast<std::size_t>(c));
    entries.push_back({item.index, item.size});
  }
  const bool isSolid = opened->IsSolid();
  archiveRing->Configure(archive, std::move(entries), isSolid);
  const std::string shown = plat::WideToUtf8(archive);
  perf::Log("nav", "explicit-ring configured n=%zu solid=%d %s", n, isSolid ? 1 : 0, shown.c_str());
}

// Runs once a new listing is in place. Everything keyed by the old indices goes first, then the
// shown index is settled, and at the end the UI is told whether the anchor picture must be
// requested again.
void Engine::OnListSwapped() {
  const int n = list ? static_cast<int>(list->Count()) : 0;
  int a = -1, s = -1;
  bool found = false;
  if (list) {
    // Read together under the lock so that anchor, start and found describe the same state of the
    // listing.
    std::lock_guard<std::mutex> lock(list->Mutex());
    a = list->anchorIndex;
    s = list->StartIndexLocked();
    found = list->anchorFound || list->isArchive || list->isExplicit;
  }
  if (thumbPool) {
    thumbPool->CancelRequests();
    thumbPool->ClearMemory();
    perf::Log("thumb", "list swap — requests cancelled, memory thumbs cleared (files=%d)", n);
  } else {
    perf::Log("thumb", "list swap — no pool (files=%d)", n);
  }
  TakeSwapThumbLead(n, a);
  ConfigureRingFromList();

  // ApplyListRemoval sets this flag and the exchange consumes it, so one removal marks one swap as
  // a re-listing. For such a swap the cache is emptied even if it was renumbered at the removal,
  // because the new listing may order its files differently.
  const bool mutation = reenumPending.exchange(false);
  if (mutation) {
    cache.InvalidateAll();
    MarkListMutation();
    ClearRightPage(true);
    ClearExifCache();
  }
  preload.AdoptListing(n, a, mutation);

  const char* reason = nullptr;
  const std::int64_t bucketNow = static_cast<std::int64_t>(targetBucket.load());
  // Besides a bucket, bucketAtMutation can hold two marks: -1 for a request unfinished at the
  // removal and -2 for a cache emptied while no index was shown. They are tested before the
  // comparison; with 7 noted and 7 now, no refresh is needed.
  auto bucketReason = [&]() -> const char* {
    if (bucketAtMutation == -1) return "request unfinished at list mutation";
    if (bucketAtMutation == -2) return "decoded cache invalidated during enum";
    if (bucketAtMutation != bucketNow) return "bucket changed during enum";
    return nullptr;
  };
  if (mutation) {
    if (a < 0 || !found) {
      perf::Log("nav", "reenum swap — index caches invalidated again (files=%d anchorIdx=%d found=%d)", n, a, 0);
      perf::Log("nav", "reenum shown unset (keep not in list — display kept)");
    } else {
      perf::Log("nav", "reenum swap — index caches invalidated again (files=%d anchorIdx=%d found=%d)", n, a, 1);
      std::int32_t expected = -1;
      // The anchor is taken over only while no index is shown. If a navigation has set one
      // meanwhile it wins, and expected then holds that index for the log.
      if (shownIndex.compare_exchange_strong(expected, a))
        perf::Log("nav", "reenum shown idx=%d", a);
      else
        perf::Log("nav", "reenum shown kept idx=%d (re-requested during enumeration)", expected);
      reason = bucketReason();
      // The bucket may be unchanged and the display still not final: a request may be unanswered,
      // or the published picture may be a first stage or still wait for its HDR plane.
      if (!reason && handledEpoch.load() < latestRequestedEpoch.load()) reason = "request in flight at list swap";
      if (!reason) {
        const PublishedSlot::StageFacts stage = PublishedStage();
        if (stage.ready && stage.firstStage) reason = "stage-1 shown at list swap";
        else if (stage.ready && stage.hdrPending) reason = "hdr stage owed at list swap";
      }
    }
  } else if (a >= 0) {
    // A negative start index means the wanted file is not in the listing; the anchor is then a
    // mere fallback and must not be recorded as shown.
    if (s < 0) {
      perf::Log("nav", "anchor not in list — shown index unset (fallback idx=%d ignored)", a);
    } else {
      std::int32_t expected = -1;
      const bool set = shownIndex.compare_exchange_strong(expected, a);
      if (set && bucketAtMutation != bucketNow) reason = bucketReason();
    }
  }
  if (reason) perf::Log("nav", "anchor-refresh-request idx=%d (%s)", a, reason);
  // The last argument is 1 when a refresh of the anchor is wanted. The index sent is the start
  // index, which is negative if the wanted file was not found.
  PushEvent(MakeEvent(EngineEventKind::FolderEnumDone, s, epoch.load(), reason ? 1u : 0u));
  Wake();
}

// Must run before the new source is opened. The counters move first, so work in flight sees itself
// superseded before the caches it might write to are emptied.
void Engine::PrepareArchiveOpen() {
  // fetch_add returns the old value, hence the + 1 for the log. The new open generation also keeps
  // an HDR stage of the former source from being adopted.
  const std::uint32_t g = openGeneration.fetch_add(1) + 1;
  epoch.fetch_add(1);
  listGeneration.fetch_add(1);
  shownIndex.store(-1);
  // The reference that OnListSwapped compares with the bucket at the swap, to learn whether the
  // target size changed during the enumeration.
  bucketAtMutation = static_cast<std::int64_t>(targetBucket.load());
  // A removal still waiting for its re-listing belongs to the source being left; the next swap
  // must not be taken for it.
  reenumPending.store(false);
  ResetPreloadState();
  cache.InvalidateAll();
  if (thumbPool) {
    thumbPool->CancelRequests();
    thumbPool->ClearMemory();
  }
  ClearRightPage(false);
  ClearExifCache(true);
  // The ring's batch is cancelled before the pool waits for its lease to come back.
  archiveRing->Clear();
  // A new source closes every pooled archive: one whose open failed (a cancelled or wrong
  // password, a damaged file) is asked again, and one replaced on disk is read anew.
  if (archivePool) archivePool->DrainAll();
  perf::Log("nav", "prepare-archive-open gen=%d (ring cleared, pool drained)", static_cast<int>(g));
}

// First half of a removal, called while the list still holds the entries; ApplyListRemoval follows
// once they are gone. A refusal costs only the renumbering, since the second half then empties the
// cache.
void Engine::ArmListRemoval(const std::int32_t* indices, std::size_t n) {
  // Two removals armed without an apply between them cannot be described by one index set, so
  // renumbering is given up for both.
  if (removalArmed) {
    removalArmed = false;
    perf::Log("nav", "list-removal remap off (nested) n=%zu count=%zu", n, list ? list->Count() : 0);
    return;
  }
  if (!started || !list || !indices || n == 0) return;
  const std::size_t c = list->Count();
  bool isArchive = false, isExplicit = false;
  {
    std::lock_guard<std::mutex> lock(list->Mutex());
    isArchive = list->isArchive;
    isExplicit = list->isExplicit;
  }
  const char* refusal = nullptr;
  if (isArchive) refusal = "archive";
  else if (isExplicit) refusal = "explicit";
  else if (list->IsEnumerating()) refusal = "enum";
  else {
    for (std::size_t k = 0; k < n; ++k) {
      const std::int32_t i = indices[k];
      // Indices must be in range and strictly ascending: for a list of 5, {1, 3} passes, while {3,
      // 1}, {2, 2} and {5} are refused.
      if (i < 0 || static_cast<std::size_t>(i) >= c || (k > 0 && i <= indices[k - 1])) {
        refusal = "index";
        break;
      }
    }
  }
  if (refusal) {
    perf::Log("nav", "list-removal remap off (%s) n=%zu count=%zu", refusal, n, c);
    return;
  }
  removalIndices.assign(indices, indices + n);
  removalCountBefore = c;
  std::uint64_t g = 0;
  {
    std::lock_guard<std::mutex> lock(cache.mutex);
    // Freezing and the new generation happen under one lock, so no put can slip in between them.
    // The generation is kept so that ApplyListRemoval can tell whether the cache was changed again
    // after arming.
    cache.frozen = true;
    g = cache.generation.fetch_add(1) + 1;
  }
  removalArmed = true;
  removalGeneration = g;
  perf::Log("nav", "list-removal armed n=%zu count=%zu gen=%llu", n, c, static_cast<unsigned long long>(g));
}

void Engine::ApplyListRemoval() {
  if (removalArmed && RemapHoldMs() != 0) {
    perf::Log("nav", "test remap hold %ums (puts frozen, list already changed)", RemapHoldMs());
    std::this_thread::sleep_for(std::chrono::milliseconds(RemapHoldMs()));
  }
  // What is on display must be read before the counters move and MarkPublishedStale runs;
  // afterwards it no longer tells whether the picture was final.
  const PublishedSlot::StageFacts stage = PublishedStage();
  const std::int32_t old = shownIndex.exchange(-1);
  bool unfinished = false;
  if (stage.ready && (stage.firstStage || stage.hdrPending)) {
    unfinished = true;
    bucketAtMutation = -1;
  } else {
    // If nothing is unfinished and no index was shown, bucketAtMutation keeps its earlier value,
    // so a mark left by a previous removal survives until the swap.
    unfinished = handledEpoch.load() < latestRequestedEpoch.load();
    if (unfinished) bucketAtMutation = -1;
    else if (old >= 0) bucketAtMutation = static_cast<std::int64_t>(targetBucket.load());
  }
  reenumPending.store(true);
  epoch.fetch_add(1);
  listGeneration.fetch_add(1);
  ResetPreloadState();

  const std::size_t count = list ? list->Count() : 0;
  bool remapped = false;
  if (removalArmed) {
    removalArmed = false;
    const std::size_t armed = removalIndices.size();
    const char* why = nullptr;
    // Guards against a list that changed by more than the armed entries: 10 before and 2 armed
    // must leave 8. If a file was also added, 9 + 2 gives 11 and the cache is emptied instead.
    if (count + armed != removalCountBefore) why = "count";
    else if (cache.RemapAfterRemoval(removalGeneration, removalIndices.data(), armed)) remapped = true;
    else why = "gen";
    if (why)
      perf::Log("nav", "list-removal remap fallback (%s) n=%zu count=%zu before=%zu", why, armed, count,
                removalCountBefore);
  }
  if (!remapped) cache.InvalidateAll();
  MarkPublishedStale();
  MarkListMutation();
  if (thumbPool) {
    thumbPool->CancelRequests();
    thumbPool->ClearMemory();
  }
  // Dimensions, thumbnails, the right page and EXIF data are dropped even if the decoded pictures
  // were renumbered.
  dims.Clear();
  ClearRightPage(true);
  ClearExifCache();
  ConfigureRingFromList();
  perf::Log("nav", "list-mutated — index caches invalidated (count=%zu shown=%d unfinished=%d)", count, old,
            unfinished ? 1 : 0);
}

// Returns the index requested again, or -1 if the engine is not started or shows none. The list
// itself is unchanged; its generation moves so that decodes begun before the colour change are
// cancelled.
std::int32_t Engine::InvalidateDecodedCache() {
  epoch.fetch_add(1);
  listGeneration.fetch_add(1);
  cache.InvalidateAll();
  MarkPublishedStale();
  RestartFrontier();
  if (thumbPool) thumbPool->ClearMemory();
  std::int32_t i = -1;
  if (started) {
    i = shownIndex.load();
    if (i < 0) {
      // With no index to request, the mark makes OnListSwapped ask for the anchor once the listing
      // arrives.
      bucketAtMutation = -2;
      perf::Log("nav", "decoded-cache invalidated while shown index unset — anchor refresh armed");
      perf::Log("nav", "decoded-cache invalidated (color profile change)");
      return -1;
    }
    // Navigating to the index already shown has the picture decoded anew, with the direction of
    // travel unchanged.
    Navigate(i, navDirection);
  }
  perf::Log("nav", "decoded-cache invalidated (color profile change)");
  return i;
}

}  // namespace engine
