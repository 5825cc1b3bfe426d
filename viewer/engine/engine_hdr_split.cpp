// The HDR split: the decoders skip an image's HDR rendition during the main decode and
// leave a hook; the SDR picture is published at once, marked as waiting for its HDR plane,
// and the rendition is decoded afterwards from the same bytes as a second stage and
// attached to the published picture (HdrReady). A newer request for the very same
// picture adopts the stage instead of throwing it away.
#include "core/base/perf_log.h"
#include "core/decode/decode_context.h"
#include "viewer/engine/decode_job.h"
#include "viewer/engine/engine.h"
#include "viewer/engine/image_target.h"
#include "viewer/filelist/file_list.h"

namespace engine {

using vrellcore::BeginHdrSplitJob;
using vrellcore::CancelToken;
using vrellcore::DecodeThreadContext;
using vrellcore::DisplayPin;
using vrellcore::HdrSplitJob;
using vrellcore::HdrSplitJobOwner;
using vrellcore::ImageData;
using vrellcore::IsCancelled;
using vrellcore::RunHdrSplit;
using vrellcore::SharedBytes;
using vrellcore::ThreadDecodeContext;
using vrellcore::hdrDecodeOn;

namespace {

// Handed to the mailbox wait that precedes the second stage, so a quick next request is noticed
// before the rendition's decode has cost anything.
constexpr int kStageWaitMs = 16;
constexpr int kAdoptWaitMs = 2;
// Bounds the adoption loop: one pass may go to waiting for the request to appear, the others to a
// take or a publish that lost a race.
constexpr int kAdoptPasses = 4;

bool HasHdrPlane(const ImageData& p) { return p.hdr != nullptr && p.hdrWidth != 0 && p.hdrHeight != 0; }

// The limit is nine tenths of the source width: from 4000 pixels, 3599 counts as reduced (35990 <
// 36000) and 3600 does not. An unknown source width of 0 gives false. The products are 64-bit so
// that large widths cannot wrap.
bool IsReduced(const ImageData& p) {
  return static_cast<std::uint64_t>(p.width) * 10 < static_cast<std::uint64_t>(p.srcWidth) * 9;
}

// The exact opposite of IsReduced, with an unknown source width counted as full size.
bool IsFullSize(const ImageData& p) {
  return p.srcWidth == 0 || static_cast<std::uint64_t>(p.width) * 10 >= static_cast<std::uint64_t>(p.srcWidth) * 9;
}

// The split job stays alive for the second stage but is no longer the thread's job: a
// later decode on this thread must not install hooks into it.
void UnregisterSplitJob(HdrSplitJob* job) {
  if (!job || !job->registered) return;
  DecodeThreadContext& ctx = ThreadDecodeContext();
  // The thread's pointers are cleared only while they still name this job, so a job registered
  // there since is left alone.
  if (ctx.registeredHdrJob == job) ctx.registeredHdrJob = nullptr;
  if (ctx.pendingHdrJob == job) ctx.pendingHdrJob = nullptr;
  job->registered = false;
}

const char* TagOf(const HdrSplitJobOwner& split) { return split && split->hookName ? split->hookName : "?"; }

}  // namespace

// Given to the stage's DisplayPin as a plain function, with the HdrStageJob as its user pointer.
// It needs j->token, which RunHdrStage sets just for the span of the decode; true means the stage
// now works for the newer request.
bool HdrStageAdoptCallback(void* stageJob) {
  HdrStageJob* j = static_cast<HdrStageJob*>(stageJob);
  return j && j->engine && j->token && j->engine->TryAdoptNewerRequest(*j, "in-stage");
}

bool Engine::HdrSplitWanted(const DecodeJob& job) {
  const NavRequest& r = job.r;
  // The two low bits choose the kinds to split and bit 4 extends this to path requests: 3 splits
  // index requests alone, 7 splits both, and 4 by itself splits nothing.
  if ((hdrSplitKinds & 3) == 0 || (r.byPath && (hdrSplitKinds & 4) == 0)) return false;
  if (!hdrDecodeOn.load(std::memory_order_acquire) || ThreadDecodeContext().hdrSplitSuppression > 0) return false;
  if (const char* why = HdrInlineReason(job)) {
    perf::Log("hdr-split", "inline seq=%u idx=%d why=%s", r.sequence, r.index, why);
    return false;
  }
  return true;
}

// A non-null answer means a picture with its HDR plane is already in the cache or on display, so
// an SDR-first publish would step back from it; the text goes to the log. Null leaves the split
// allowed.
const char* Engine::HdrInlineReason(const DecodeJob& job) {
  const NavRequest& r = job.r;
  const std::int32_t index = r.byPath ? ResolveAnchorIndex(list, job.path, nullptr) : r.index;
  ImageData cached;
  if (index >= 0 && cache.Peek(index, cached) && HasHdrPlane(cached)) return "cache-has-hdr";
  if (!r.byPath && r.index >= 0) {
    const PublishedSlot::SameFacts s = slot.SamePicture(r.index, r.openGeneration, job.path);
    if (s.same && HasHdrPlane(s.image)) return "shown-has-hdr";
  }
  return nullptr;
}

bool Engine::DecodeWithSplit(DecodeJob& job, HdrSplitJobOwner& split) {
  if (job.hdrSplit) {
    // HdrSplitWanted makes the same check; asking again right before the decode catches a plane
    // that has arrived in between.
    if (const char* why = HdrInlineReason(job)) {
      perf::Log("hdr-split", "inline seq=%u idx=%d why=%s", job.r.sequence, job.r.index, why);
      job.hdrSplit = false;
    } else {
      BeginHdrSplitJob(split, hdrSplitKinds & 3u);
    }
  }
  const bool ok = DecodeItem(job);
  UnregisterSplitJob(split.get());
  // A split that is still set but has hookKind 0 means no decoder left a hook, so there is nothing
  // for a second stage to run.
  if (!split || split->hookKind == 0) return ok;
  // An animated picture gets its plane here, in job.image itself, before anything is published.
  // Resetting the split then tells the caller that no second stage is owed.
  if (ok && job.image.animated) {
    const bool attached = RunHdrSplit(split, job.bytes.data.get(), job.bytes.size, job.image, &job.token);
    perf::Log("hdr-split", "inline seq=%u idx=%d why=animated attached=%d", job.r.sequence, job.r.index,
              attached ? 1 : 0);
    split.reset();
  }
  return ok;
}

// Needs a split that holds a hook. Three ways lead to RunHdrStage: the publish succeeds, or the
// job is stale or its publish is rejected but a newer request for the same picture adopts the
// result. Otherwise the hook is dropped.
void Engine::PublishSplitDecode(DecodeJob& job, HdrSplitJobOwner& split) {
  const NavRequest& r = job.r;
  CacheDecoded(job, false);
  HdrStageJob stage;
  stage.engine = this;
  stage.request = r;
  bool logged = false;
  stage.index = r.byPath ? ResolveAnchorIndex(list, job.path, &logged) : r.index;
  stage.path = job.path;
  stage.sdr = job.image;
  // The stage's later cache put uses the generation of the original decode, not the current one,
  // so a cache renumbered or emptied meanwhile can refuse it.
  const std::uint64_t g = job.cacheGeneration;
  if (IsCancelled(&job.token)) {
    // The time counts as wasted even when the picture is adopted just below. The sum goes into the
    // next trace as staleWasteMs and returns to zero once a publish here succeeds.
    wastedMs += job.spentMs;
    if (TryAdoptNewerRequest(stage, "stale-after-decode"))
      RunHdrStage(stage, job.bytes, split, g);
    else
      perf::Log("hdr-split", "drop seq=%u idx=%d why=stale-after-decode", r.sequence, r.index);
    return;
  }
  job.trace.staleWasteMs = static_cast<float>(wastedMs);
  if (Publish(job.image, r, r.index, job.path, job.trace, &job.token, {.hdrPending = true})) {
    wastedMs = 0;
    perf::Log("hdr-split", "sdr-publish seq=%u idx=%d kind=%u tag=%s sdr=%.1fms pinned=%d", r.sequence, r.index,
              static_cast<unsigned>(split->hookKind), TagOf(split), perf::NowMs() - job.pickupMs,
              job.pin.finishing ? 1 : 0);
    RunHdrStage(stage, job.bytes, split, g);
    return;
  }
  wastedMs += job.spentMs;
  if (TryAdoptNewerRequest(stage, "publish-rejected"))
    RunHdrStage(stage, job.bytes, split, g);
  else
    perf::Log("hdr-split", "drop seq=%u idx=%d why=publish-rejected", r.sequence, r.index);
}

void Engine::RunHdrStage(HdrStageJob& job, const SharedBytes& bytes, HdrSplitJobOwner& split,
                         std::uint64_t cacheGeneration) {
  // True only when the epoch has moved and the newer request cannot be adopted. After an adoption
  // job.request is the newer request, so the stage goes on under its epoch. It is asked before and
  // after the mailbox wait because the epoch can move during it.
  auto navigatedAway = [&] {
    if (job.request.epoch == epoch.load() || TryAdoptNewerRequest(job, "navigated")) return false;
    perf::Log("hdr-split", "skip seq=%u idx=%d why=navigated", job.request.sequence, job.index);
    return true;
  };
  if (navigatedAway()) return;
  const RequestMailbox::WaitOutcome w = mailbox.WaitForNewer(kStageWaitMs, false, 0);
  if (w.stop) return;
  if (w.newer && !TryAdoptNewerRequest(job, "newer-request")) {
    perf::Log("hdr-split", "skip seq=%u idx=%d why=newer-request", job.request.sequence, job.index);
    return;
  }
  if (navigatedAway()) return;

  // With no start time and a minimum of 0, the pin serves here to carry the adoption callback into
  // the decode. Pin and token are locals, so job.token must be cleared before this function
  // returns.
  DisplayPin pin;
  pin.startMs = nullptr;
  pin.minMs = 0;
  pin.seq = job.request.sequence;
  pin.index = job.index;
  pin.callback = &HdrStageAdoptCallback;
  pin.user = &job;
  CancelToken token;
  // A moved epoch can be answered by adoption, which advances supersedeStart; a moved list
  // generation cannot. hardStart never needs advancing, since AdoptableBy demands the same list
  // generation.
  token.supersedeCounter = &epoch;
  token.supersedeStart = job.request.epoch;
  token.hardCounter = &listGeneration;
  token.hardStart = job.request.listGeneration;
  token.pin = &pin;
  job.token = &token;

  // The run consumes the job's hooks, their names with them.
  const char* tag = TagOf(split);
  const double t0 = perf::NowMs();
  // The plane is attached to a copy. job.sdr stays as published, because an adoption during the
  // run publishes it again and CompleteHdr is given its pixels to identify the picture.
  ImageData copy = job.sdr;
  const bool attached = RunHdrSplit(split, bytes.data.get(), bytes.size, copy, &token);
  const double ms = perf::NowMs() - t0;
  const bool cancelled = listGeneration.load() != job.request.listGeneration || IsCancelled(&token);
  job.token = nullptr;
  if (cancelled) {
    perf::Log("hdr-split", "stage-cancel seq=%u idx=%d tag=%s %.1fms", job.request.sequence, job.index, tag, ms);
    return;
  }
  perf::Log("hdr-split", "stage seq=%u idx=%d tag=%s %.1fms attached=%d hdr=%ux%u", job.request.sequence, job.index,
            tag, ms, attached ? 1 : 0, copy.hdrWidth, copy.hdrHeight);

  // The cache index: a path request's picture belongs to the listing's start entry only
  // when that entry is this very file (paths compare exactly).
  std::int32_t cacheIndex = job.request.byPath ? -1 : job.index;
  const char* noIndex = nullptr;
  if (job.request.byPath) {
    noIndex = "anchor-index-unknown";
    if (list) {
      // The start index and the paths are read under one lock, so the index is checked against the
      // very vector it then reads.
      std::lock_guard<std::mutex> lock(list->Mutex());
      const int start = list->StartIndexLocked();
      if (start >= 0 && static_cast<std::size_t>(start) < list->paths.size()) {
        if (list->paths[static_cast<std::size_t>(start)] == job.path)
          cacheIndex = start;
        else
          noIndex = "anchor-slot-other-file";
      }
    }
  }
  if (cacheIndex < 0) {
    perf::Log("hdr-split", "cache-skip seq=%u idx=-1 why=%s", job.request.sequence, noIndex ? noIndex : "?");
  } else {
    ImageData entry;
    const bool have = cache.Peek(cacheIndex, entry);
    // An entry is kept when it is full size, the new picture is reduced, and the entry either has
    // a plane or none was attached now. So a 6000-wide entry with its plane stays when the copy is
    // 1920 of 6000 (19200 < 54000).
    const bool put = !have || IsReduced(entry) || (!HasHdrPlane(entry) && attached) || IsFullSize(copy);
    if (!put) {
      perf::Log("hdr-split", "cache-keep seq=%u idx=%d (full entry %ux%u kept)", job.request.sequence, cacheIndex,
                entry.width, entry.height);
    } else if (cache.Put(cacheIndex, copy, cacheGeneration)) {
      // A running average with three parts new to seven parts old: 10 MB held and a 20 MB picture
      // give (60 + 70) / 10 = 13 MB. A stride of 0 stands for four bytes per pixel.
      if (!job.request.byPath)
        avgImageBytes.store((3.0 * static_cast<double>(copy.stride ? copy.stride : copy.width * 4) * copy.height +
                             7.0 * avgImageBytes.load()) /
                            10.0);
      perf::Log("cache-put", "lane=hdr seq=%u idx=%d %ux%u %zuKB hdr=%ux%u", job.request.sequence, cacheIndex,
                copy.width, copy.height, static_cast<size_t>(CachedImageBytes(copy) / 1024), copy.hdrWidth,
                copy.hdrHeight);
    } else {
      perf::Log("hdr-split", "cache-skip seq=%u idx=%d why=put-refused", job.request.sequence, cacheIndex);
    }
  }

  std::int32_t publishedIndex = -1;
  // Called even if no plane was attached, so a rendition that yields nothing is still reported.
  // Null means success; otherwise the text says why the slot refused.
  const char* why = slot.CompleteHdr(job.request.epoch, job.sdr.pixels, copy, attached, &publishedIndex);
  if (why) {
    perf::Log("hdr-split", "publish-drop seq=%u idx=%d why=%s", job.request.sequence, job.index, why);
    return;
  }
  perf::Log("hdr-split", "publish seq=%u idx=%d attached=%d", job.request.sequence, publishedIndex, attached ? 1 : 0);
  // The event carries the slot's index, which may differ from the index the stage was started
  // with, and 1 or 0 for whether a plane came.
  PushEvent(MakeEvent(EngineEventKind::HdrReady, publishedIndex, job.request.epoch, attached ? 1u : 0u));
  Wake();
}

bool Engine::AdoptableBy(const HdrStageJob& j, const NavRequest& p) {
  if (p.animationRequest || p.byPath || p.index < 0) return false;
  if (p.openGeneration != j.request.openGeneration) return false;
  // Compared with the live counter too: a request and a stage that agree with each other may both
  // belong to a listing that has since changed.
  if (p.listGeneration != j.request.listGeneration || p.listGeneration != listGeneration.load()) return false;
  if (!MeetsTarget(j.sdr, p.fullJpeg, p.targetWidth, p.targetHeight, p.fit)) return false;
  // A path request's index may have been resolved against another state of the listing, so for it
  // the path comparison below decides alone.
  if (!j.request.byPath && p.index != j.index) return false;
  if (!list || j.path.empty()) return false;
  const std::wstring at = list->PathAt(static_cast<std::uint64_t>(p.index));
  return !at.empty() && at == j.path;
}

// Lets a running or waiting stage serve a newer request for the same picture. The request is
// peeked, checked, taken and answered by publishing the SDR picture again, still marked as
// waiting. Both job.request and job.index then change, so callers must read them afresh after a
// true result.
bool Engine::TryAdoptNewerRequest(HdrStageJob& j, const char* reason) {
  const std::uint64_t e = epoch.load();
  // A failed attempt settles its epoch, so repeated calls from inside the decode return here at
  // once until the epoch moves again.
  if (e == j.lastTriedEpoch) return false;
  if (engineStopping.load()) return false;
  if (listGeneration.load() != j.request.listGeneration) {
    j.lastTriedEpoch = e;
    return false;
  }
  for (int pass = 0; pass < kAdoptPasses; ++pass) {
    NavRequest p;
    if (!mailbox.PeekLive(p) || p.epoch != e) {
      // The epoch can be seen to move before its request is in the mailbox, so the first pass
      // waits briefly for it; a later pass gives up.
      if (pass == 0) {
        mailbox.WaitForEpoch(kAdoptWaitMs, e);
        continue;
      }
      break;
    }
    if (!AdoptableBy(j, p)) break;
    NavRequest taken;
    // The mailbox may change between the peek and the take; taking by epoch keeps a different
    // request from being removed unchecked.
    if (!mailbox.TakeIfEpoch(e, taken)) continue;
    foundation::TraceRecord trace;
    trace.navSeq = taken.sequence;
    trace.index = taken.index;
    trace.keyQpc = taken.postQpc;
    trace.cacheHit = 1;
    trace.queueWaitMs = static_cast<float>(perf::NowMs() - taken.postMs);
    trace.cacheLookupMs = taken.lookupMs;
    if (Publish(j.sdr, taken, taken.index, j.path, trace, nullptr, {.hdrPending = true})) {
      perf::Log("hdr-split", "adopt seq=%u from=%u why=same-image idx=%d (%s) sdr=%ux%u", taken.sequence,
                j.request.sequence, taken.index, reason, j.sdr.width, j.sdr.height);
      j.request = taken;
      j.index = taken.index;
      // Without this the decode in progress would still see itself superseded by the request it
      // has just adopted. Outside the decode there is no token to move.
      if (j.token) j.token->supersedeStart = taken.epoch;
      ++j.adoptions;
      return true;
    }
    perf::Log("hdr-split", "adopt-fail seq=%u from=%u idx=%d why=stale-at-publish (%s)", taken.sequence,
              j.request.sequence, taken.index, reason);
  }
  j.lastTriedEpoch = e;
  return false;
}

}  // namespace engine
