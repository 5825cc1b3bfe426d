// Requests and navigation: the one-slot mailbox, the cache lookup before posting, path
// requests and their adoption by the listing, and the decode target.
#include <algorithm>

#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "viewer/engine/engine.h"
#include "viewer/engine/image_target.h"
#include "viewer/filelist/file_list.h"

namespace engine {

using vrellcore::ImageData;

namespace {

constexpr std::uint32_t kMinBucket = 256;
constexpr std::uint32_t kMaxBucket = 16384;

}  // namespace

// Rounds to the nearer power of two within the limits. For 1000 the loop stops at 512; 1024 is 24
// away against 488, so 1024 wins. 700 gives 512, and a tie such as 768 stays at the lower 512.
// Zero stays zero, meaning no target.
std::uint32_t CoverBucketSide(std::uint32_t s) {
  if (s == 0) return 0;
  std::uint32_t d = 1;
  while (d <= s / 2) d *= 2;
  d = std::clamp(d, kMinBucket, kMaxBucket);
  if (d == kMaxBucket) return d;
  // After clamping, d can be larger than s: 100 becomes 256, so the unsigned difference is taken
  // in whichever order avoids a wrap.
  const std::uint64_t below = s > d ? s - d : d - s;
  const std::uint64_t above = 2ull * d > s ? 2ull * d - s : s - 2ull * d;
  return above < below ? 2 * d : d;
}

// Rounds up to a multiple of 64: 1000 gives 1024 and 1920 stays 1920. The sum is 64-bit so it
// can't wrap near the top of the range. Zero would give 256 here, so UpdateTargetSize tests for an
// empty client area first.
std::uint32_t FitBucketSide(std::uint32_t s) {
  const std::uint64_t up = (static_cast<std::uint64_t>(s) + 63) / 64 * 64;
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(up, kMinBucket, kMaxBucket));
}

// Raising the epoch here makes this the newest request before it is posted or answered from the
// cache. It also ends the chance of adopting an earlier path request, since AdoptAnchorRequest
// compares epochs.
NavRequest Engine::BuildRequest(std::int32_t index, std::int32_t direction) {
  NavRequest r;
  r.epoch = epoch.fetch_add(1) + 1;
  r.sequence = sequence.fetch_add(1) + 1;
  r.listGeneration = listGeneration.load();
  r.index = index;
  r.direction = direction;
  r.openGeneration = openGeneration.load();
  FinishRequest(r);
  return r;
}

void Engine::FinishRequest(NavRequest& r) const {
  r.twoStage = twoStageDisplay;
  r.openDirectFull = openDirectFull;
  r.fullJpeg = jpegFullDecode == 1;
  // The packed bucket is loaded once, so width, height and fit come from the same target even if
  // it changes meanwhile.
  const std::uint64_t b = targetBucket.load();
  r.fit = BucketFit(b);
  r.targetWidth = BucketWidth(b);
  r.targetHeight = BucketHeight(b);
  r.postQpc = perf::QpcNow();
  r.postMs = perf::QpcToMs(r.postQpc);
}

// Index and time are stored before the epoch because the watchdog reads the epoch first. The other
// way round, it could measure a new epoch against an old time and report it at once.
void Engine::PostRequest(const NavRequest& r) {
  shownIndex.store(r.index);
  latestRequestMs.store(r.postMs);
  latestRequestedEpoch.exchange(r.epoch);
  mailbox.Post(r);
  inflight.WakeAll();
  // A demoted request already has a first-stage picture published, which raised the handled epoch
  // to its own, so the watchdog has nothing to wait for.
  if (!r.demoted) KickWatchdog();
}

bool Engine::TakePendingRequest(NavRequest& out) { return mailbox.TryTake(out); }

bool Engine::PeekPendingRequest(NavRequest& out) { return mailbox.Peek(out); }

void Engine::KickWatchdog() { watchdogSignal.Kick(); }

// Has three outcomes: a cached picture that meets the target is published with no decode posted; a
// smaller one is published as a first stage and a decode follows; a miss just posts the decode.
void Engine::Navigate(std::int32_t index, std::int32_t dir) {
  navCount.fetch_add(1);
  NavRequest r = BuildRequest(index, dir);
  perf::Log("nav", "navigate seq=%u idx=%d dir=%d epoch=%llu", r.sequence, index, dir,
            static_cast<unsigned long long>(r.epoch));
  navDirection = dir < 0 ? -1 : 1;
  archiveRing->NoteNavigation(index, navDirection);

  const double t0 = perf::NowMs();
  ImageData p;
  const bool hit = cache.Get(index, p);
  r.lookupMs = static_cast<float>(perf::NowMs() - t0);
  if (!hit) {
    perf::Log("cache-miss", "seq=%u idx=%d %.3fms", r.sequence, index, static_cast<double>(r.lookupMs));
  } else {
    foundation::TraceRecord trace;
    trace.navSeq = r.sequence;
    trace.index = index;
    trace.cacheHit = 1;
    trace.keyQpc = r.postQpc;
    trace.cacheLookupMs = r.lookupMs;
    const std::wstring path = list ? list->PathAt(static_cast<std::uint64_t>(index)) : std::wstring();
    if (MeetsTarget(p, r.fullJpeg, r.targetWidth, r.targetHeight, r.fit)) {
      // This path bypasses PostRequest, so it keeps the same three values itself, with the epoch
      // last for the same reason.
      shownIndex.store(index);
      latestRequestMs.store(r.postMs);
      latestRequestedEpoch.store(r.epoch);
      perf::Log("cache-hit", "ui-publish seq=%u idx=%d %ux%u %.3fms", r.sequence, index, p.width, p.height,
                static_cast<double>(r.lookupMs));
      // A refused publish leaves the epoch unhandled, so the watchdog is woken to time it.
      if (!Publish(p, r, index, path, trace, nullptr)) KickWatchdog();
      cache.Touch(index, dir);
      UpdateFrontier(index, dir);
      return;
    }
    perf::Log("cache-hit", "demote seq=%u idx=%d %ux%u -> target %ux%u %s 재디코드", r.sequence, index, p.width,
              p.height, r.targetWidth, r.targetHeight, r.fit ? "fit" : "cover");
    // If the slot refuses the small picture, demoted stays false and PostRequest starts the
    // watchdog as for a miss.
    if (Publish(p, r, index, path, trace, nullptr, {.firstStage = true, .sameRepublish = true})) r.demoted = true;
  }
  PostRequest(r);
  cache.Touch(index, dir);
  UpdateFrontier(index, dir);
}

// Opens a file before its list position is known. The counters move first, so work begun for the
// old list can notice the change, and the old caches and right page are dropped before the new
// request goes out.
void Engine::NavigatePath(const std::wstring& path) {
  const std::uint32_t g = openGeneration.fetch_add(1) + 1;
  epoch.fetch_add(1);
  listGeneration.fetch_add(1);
  ResetPreloadState();
  cache.InvalidateAll();
  ClearExifCache();
  ClearRightPage(false);
  // A plain file is read from disk: the ring lets go of the archive it read ahead.
  archiveRing->Clear();
  // Remembered so AdoptAnchorRequest can tell whether this is still the newest request when the
  // listing arrives.
  pathRequestEpoch = epoch.load();
  bucketAtMutation = static_cast<std::int64_t>(targetBucket.load());
  reenumPending.store(false);

  NavRequest r;
  r.epoch = epoch.load();
  r.listGeneration = listGeneration.load();
  r.sequence = sequence.fetch_add(1) + 1;
  // PostRequest copies this -1 into shownIndex, so a resize before adoption takes the no-shown
  // rule and doesn't navigate.
  r.index = -1;
  r.direction = 1;
  r.openGeneration = g;
  r.byPath = true;
  r.path = path;
  FinishRequest(r);
  const std::string shown = plat::WideToUtf8(path);
  perf::Log("nav", "navigate-path seq=%u epoch=%llu gen=%d %s", r.sequence, static_cast<unsigned long long>(r.epoch),
            static_cast<int>(g), shown.c_str());
  PostRequest(r);
}

// Gives the path request its list index once the listing knows it, without a second decode. It is
// refused if anything newer was requested: a path request at epoch 12 followed by a navigation
// leaves the epoch at 13, so 12 no longer matches.
bool Engine::AdoptAnchorRequest(std::int32_t index) {
  if (index < 0) return false;
  const std::uint64_t q = pathRequestEpoch;
  if (q == 0 || q != epoch.load()) return false;
  PublishedSlot::AdoptResult adopt = slot.Adopt(q, index, handledEpoch.load());
  mailbox.NoteAdopted(q);
  shownIndex.store(index);
  // Restarts the watchdog's clock for the same epoch.
  latestRequestMs.store(perf::NowMs());
  navDirection = 1;
  archiveRing->NoteNavigation(index, +1);
  cache.Touch(index, +1);
  const ImageData& copy = adopt.copy;
  if (adopt.haveCopy && copy.width != 0 && copy.height != 0 && cache.Put(index, copy, cache.generation.load()))
    perf::Log("cache-put", "lane=adopt idx=%d %ux%u %zuKB", index, copy.width, copy.height,
              static_cast<size_t>(static_cast<std::uint64_t>(copy.stride ? copy.stride : copy.width * 4) *
                                  copy.height / 1024));
  UpdateFrontier(index, +1);
  perf::Log("nav", "anchor request adopted idx=%d (no re-request, anchor=%s pubIdx=%d)", index, adopt.word,
            adopt.previous);
  return true;
}

// Builds its request by hand and posts it without a cache lookup. A negative index makes it a path
// request, and full JPEG decoding is off whatever the setting.
void Engine::RequestAnimation(std::int32_t index, const std::wstring& path) {
  NavRequest r;
  r.epoch = epoch.fetch_add(1) + 1;
  r.sequence = sequence.fetch_add(1) + 1;
  r.listGeneration = 0;
  r.index = index;
  r.direction = 1;
  r.openGeneration = openGeneration.load();
  r.byPath = index < 0;
  r.twoStage = true;
  r.openDirectFull = true;
  r.fullJpeg = false;
  r.animationRequest = true;
  // The shown size: a streamed canvas larger than it is composed reduced.
  const std::uint64_t b = targetBucket.load();
  r.fit = BucketFit(b);
  r.targetWidth = BucketWidth(b);
  r.targetHeight = BucketHeight(b);
  r.path = path;
  r.postQpc = perf::QpcNow();
  r.postMs = perf::QpcToMs(r.postQpc);
  perf::Log("nav", "request-anim seq=%u idx=%d epoch=%llu", r.sequence, index, static_cast<unsigned long long>(r.epoch));
  PostRequest(r);
}

// Buckets keep small resizes cheap: in fit mode client widths of 1010 and 1020 both give 1024, so
// the packed value is unchanged and the method returns early. A real change restarts the frontier,
// then the rules decide whether the shown picture is requested again.
void Engine::UpdateTargetSize(bool renavigate, const char* why) {
  std::uint32_t bw = 0, bh = 0;
  const bool fit = decodeFit && !DecodeTargetForcedCover() && clientWidth != 0 && clientHeight != 0;
  if (fit) {
    bw = FitBucketSide(clientWidth);
    bh = FitBucketSide(clientHeight);
  } else {
    bw = CoverBucketSide(clientWidth);
    bh = CoverBucketSide(clientHeight);
  }
  const std::uint64_t packed = PackTargetBucket(bw, bh, fit);
  if (targetBucket.exchange(packed) == packed) return;
  RestartFrontier();

  const std::int32_t i = shownIndex.load();
  const char* rule = "grew";
  if (i < 0 || !started) {
    rule = "no-shown";
  } else if (!renavigate) {
    rule = "kept";
  } else if (stripActive.load()) {
    rule = "webtoon";
  } else if (PublishedCoversTarget(i, bw, bh, fit)) {
    rule = "covered";
  }
  // The first letter decides: grew is the one rule that starts with g, so another rule with that
  // initial would also trigger a navigation.
  const bool renav = rule[0] == 'g';
  perf::Log("nav", "target-size client=%ux%u bucket=%ux%u rule=%s renav=%d (%s, %s)", clientWidth, clientHeight, bw,
            bh, fit ? "fit" : "cover", renav ? 1 : 0, why ? why : "", rule);
  if (renav) Navigate(i, navDirection);
}

// While the newest request is unanswered, the published picture may belong to an older one, so it
// doesn't count as covering the target.
bool Engine::PublishedCoversTarget(std::int32_t i, std::uint32_t bw, std::uint32_t bh, bool fit) {
  if (handledEpoch.load() < latestRequestedEpoch.load()) return false;
  std::int32_t a = -1;
  if (list) {
    bool found = false;
    {
      // The lock covers just the flag and is released before AnchorIndex is called.
      std::lock_guard<std::mutex> lock(list->Mutex());
      found = list->anchorFound;
    }
    if (found) a = list->AnchorIndex();
  }
  CacheTarget t;
  t.fullOnly = jpegFullDecode == 1;
  t.width = bw;
  t.height = bh;
  t.fit = fit;
  return slot.CoversTarget(i, a, t);
}

// Counts against the current target, so a cached picture that is too small for it isn't taken as
// ready. Direction zero counts as forward, and hitEnd may be null.
std::int32_t Engine::CountCachedAhead(std::int32_t from, std::int32_t direction, std::int32_t maxSteps,
                                      std::int32_t listCount, bool* hitEnd) {
  const std::uint64_t b = targetBucket.load();
  CacheTarget t;
  t.fullOnly = jpegFullDecode == 1;
  t.width = BucketWidth(b);
  t.height = BucketHeight(b);
  t.fit = BucketFit(b);
  bool end = false;
  const std::int32_t n = cache.CountSatisfying(from, direction < 0 ? -1 : 1, maxSteps, listCount, &end, t);
  if (hitEnd) *hitEnd = end;
  return n;
}

bool Engine::ClaimInflight(std::int32_t index) { return inflight.Claim(index); }

void Engine::ReleaseInflight(std::int32_t index) { inflight.Release(index); }

}  // namespace engine
