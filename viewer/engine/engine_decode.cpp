// The decode thread: takes the newest request from the mailbox and turns it into a
// published picture, a reported failure or a logged discard.
#include "core/base/archive_path.h"
#include "core/base/perf_log.h"
#include "core/decode/decode_context.h"
#include "core/decode/dispatch.h"
#include "core/decode/extension_kind.h"
#include "core/decode/jpeg_decoder.h"
#include "core/decode/png_stream.h"
#include "core/decode/source.h"
#include "core/decode/wic_decoder.h"
#include "platform/sys/com.h"
#include "platform/text/text.h"
#include "viewer/engine/decode_job.h"
#include "viewer/engine/engine.h"
#include "viewer/engine/image_target.h"
#include "viewer/engine/startup_decode.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/hooks.h"

namespace engine {

using vrellcore::CancelToken;
using vrellcore::DecodePngFileStreamed;
using vrellcore::EnterWorkerThreadScope;
using vrellcore::HdrSplitJobOwner;
using vrellcore::ImageData;
using vrellcore::IsCancelled;
using vrellcore::LeaveWorkerThreadScope;
using vrellcore::LoadImageFromMemory;
using vrellcore::LoadImageFromPath;
using vrellcore::LowerExtensionOf;
using vrellcore::ReadSourceBytes;
using vrellcore::ScaleMode;
using vrellcore::SharedWicFactory;
using vrellcore::ShouldFinishPinned;
using vrellcore::StreamedPng;
using vrellcore::WicFactoryHolder;

namespace {

constexpr double kCoalesceMinEstimateMs = 25.0;
constexpr int kCoalesceWaitMs = 16;

// Creates the process-wide imaging factory when it is absent and not closed for good.
void EnsureSharedWicFactory() {
  WicFactoryHolder& h = SharedWicFactory();
  std::lock_guard<std::mutex> lock(h.mutex);
  if (!h.factory && !h.closed) h.factory = plat::imaging::CreateFactory();
}

// The decode size of a request: full-JPEG requests at full size, the others at the target.
void DecodeTargetOf(const NavRequest& r, std::uint32_t& maxW, std::uint32_t& maxH, ScaleMode& mode) {
  maxW = r.fullJpeg ? 0 : r.targetWidth;
  maxH = r.fullJpeg ? 0 : r.targetHeight;
  mode = (r.fit && !r.fullJpeg) ? ScaleMode::Fit : ScaleMode::Cover;
}

// The work the start-up did for the picture named on the command line: true when it holds
// the finished picture for this request; its bytes alone spare the read.
bool TakeStartupWork(DecodeJob& job) {
  const NavRequest& r = job.r;
  std::uint32_t maxW = 0, maxH = 0;
  ScaleMode mode = ScaleMode::Cover;
  DecodeTargetOf(r, maxW, maxH, mode);
  const StartupTake got = TakeStartupDecode(job.path, maxW, maxH, mode, &job.token, job.bytes, &job.waitMs, job.image,
                                            job.stats, &job.spentMs);
  if (got == StartupTake::Picture) {
    perf::Log("nav", "start-up decode taken seq=%u %ux%u (read %.1f decode %.1f)", r.sequence, job.image.width,
              job.image.height, job.waitMs, job.stats.decodeMs);
    return true;
  }
  if (got == StartupTake::Bytes)
    perf::Log("nav", "start-up read taken seq=%u %lluKB", r.sequence,
              static_cast<unsigned long long>(job.bytes.size / 1024));
  return false;
}

}  // namespace

int ResolveAnchorIndex(filelist::FileList* list, const std::wstring& path, bool* logged) {
  if (!list) return -1;
  int start = -1;
  bool member = false;
  {
    std::lock_guard<std::mutex> lock(list->Mutex());
    start = list->StartIndexLocked();
    if (start < 0 || static_cast<size_t>(start) >= list->paths.size()) return -1;
    if (list->paths[static_cast<size_t>(start)] == path) return start;
    if (static_cast<size_t>(start) < list->groups.size())
      for (const filelist::GroupMember& m : list->groups[static_cast<size_t>(start)])
        if (m.path == path) member = true;
  }
  if (logged && !*logged) {
    *logged = true;
    const std::string shown = plat::WideToUtf8(path);
    if (member)
      perf::Log("nav", "anchor is hidden pair member — not cached as idx=%d (%s)", start, shown.c_str());
    else
      perf::Log("nav", "anchor slot holds another file — not cached as idx=%d (%s)", start, shown.c_str());
  }
  return -1;
}

void Engine::MarkDecodeFailed(std::int32_t index) { preload.MarkDone(index); }

bool Engine::IsDecodeMarkedFailed(std::int32_t index) { return preload.IsDone(index); }

void Engine::DecodeThreadMain() {
  const bool com = CoInitializeEx(nullptr, COINIT_MULTITHREADED) >= 0;
  EnsureSharedWicFactory();
  EnterWorkerThreadScope();
  // A picture decoded at 1/8 (a JPEG many times the window's size) is made from its DC terms,
  // read over the band pool: the same pixels as libjpeg's 1/8 decode, which reads the whole
  // entropy data on one thread.
  const vrellcore::JpegEighthFromDcScope fromDc;
  NavRequest r;
  while (mailbox.WaitTake(r)) {
    ProcessRequest(r);
    r = NavRequest();
  }
  if (com) CoUninitialize();
  LeaveWorkerThreadScope();
}


void Engine::ProcessRequest(NavRequest& r) {
  // Streams the UI retired since the last request end here, on this thread.
  ReleaseRetiredStreams();
  if (r.animationRequest) {
    ProcessAnimationRequest(r);
    return;
  }
  DecodeJob job(r);
  if (!PickUpRequest(job)) return;
  if (!r.byPath && (ReusePublishedPicture(job) || RecheckCache(job))) return;
  // From here the request decodes, or waits for the worker that does: the read-ahead's other
  // decodes wait meanwhile.
  ShownDecodeGate::Closed shownFirst(shownGate);

  job.hdrSplit = HdrSplitWanted(job);
  perf::Log("nav", "engine take seq=%u idx=%d wait=%.1fms epoch=%llu", r.sequence, r.index, job.pickupMs - r.postMs,
            static_cast<unsigned long long>(r.epoch));
  job.archiveEntry = job.path.size() >= 2 && archivepath::IsEntryPath(job.path);
  job.firstStageShown = r.demoted;
  // One decoder per index: the claim is held until the request is finished. It comes before
  // the first stage, since a preload worker already decoding the index has the full picture
  // sooner than a reduced decode would, and a claimed index is decoded by no worker meanwhile.
  InflightClaim claim{this, r.index, false};
  if (!r.byPath && !ClaimOrWaitForInflight(job, claim)) return;
  if (!job.stagesDone && !PublishFirstStage(job)) return;
  if (!CoalesceWithNewer(job)) return;
  if (IsCancelled(&job.token)) return;
  if (r.byPath && TakeStartupWork(job)) {
    CacheDecoded(job);
    PublishDecoded(job);
    return;
  }
  switch (DecodeStreamed(job)) {
    case StreamedPng::Decoded:
      CacheDecoded(job);
      PublishDecoded(job);
      return;
    case StreamedPng::Cancelled: return;
    default: break;
  }
  if (!ReadItem(job)) return;
  HdrSplitJobOwner split;
  if (!DecodeWithSplit(job, split)) return;
  if (split && split->hookKind != 0) {
    PublishSplitDecode(job, split);
    return;
  }
  CacheDecoded(job);
  PublishDecoded(job);
}

bool Engine::PickUpRequest(DecodeJob& job) {
  const NavRequest& r = job.r;
  job.pickupMs = perf::NowMs();
  job.pin.startMs = &lastPublishMs;
  job.pin.minMs = 200.0;
  job.pin.seq = r.sequence;
  job.pin.index = r.index;
  job.token.supersedeCounter = &epoch;
  job.token.supersedeStart = r.epoch;
  job.token.hardCounter = &listGeneration;
  job.token.hardStart = r.listGeneration;
  job.token.pin = &job.pin;
  job.cacheGeneration = cache.generation.load();

  job.trace.navSeq = r.sequence;
  job.trace.index = r.index;
  job.trace.keyQpc = r.postQpc;
  job.trace.queueWaitMs = static_cast<float>(job.pickupMs - r.postMs);
  job.trace.cacheLookupMs = r.lookupMs;

  if (r.byPath)
    job.path = r.path;
  else if (list && r.index >= 0)
    job.path = list->PathAt(static_cast<std::uint64_t>(r.index));
  if (job.path.empty()) {
    perf::Log("nav", "engine skip seq=%u idx=%d (목록 미준비/범위 밖)", r.sequence, r.index);
    RaiseHandledEpoch(r.epoch);
    return false;
  }
  if (IsCancelled(&job.token)) return false;
  job.shownPath = plat::WideToUtf8(job.path);
  return true;
}

void Engine::PublishFound(DecodeJob& job, const ImageData& picture) {
  job.trace.cacheHit = 1;
  job.trace.staleWasteMs = static_cast<float>(wastedMs);
  if (Publish(picture, job.r, job.r.index, job.path, job.trace, &job.token)) wastedMs = 0;
}

bool Engine::ReusePublishedPicture(DecodeJob& job) {
  // A picture already published for this item at near full resolution answers it.
  const NavRequest& r = job.r;
  ImageData reuse;
  const PublishedSlot::Reuse answer = slot.FullPictureFor(r.index, r.openGeneration, job.path, reuse);
  if (answer == PublishedSlot::Reuse::OtherFile)
    perf::Log("nav", "engine reuse-full skipped seq=%u idx=%d (published picture is another file — list changed since)",
              r.sequence, r.index);
  if (answer != PublishedSlot::Reuse::Reusable) return false;
  perf::Log("nav", "engine reuse-full seq=%u idx=%d", r.sequence, r.index);
  PublishFound(job, reuse);
  return true;
}

bool Engine::RecheckCache(DecodeJob& job) {
  // A preload worker may have filled the cache while the request waited.
  const NavRequest& r = job.r;
  const double t0 = perf::NowMs();
  ImageData cached;
  const bool hit = cache.Get(r.index, cached);
  job.trace.cacheLookupMs += static_cast<float>(perf::NowMs() - t0);
  if (!hit || !MeetsTarget(cached, r.fullJpeg, r.targetWidth, r.targetHeight, r.fit)) return false;
  perf::Log("cache-hit", "lane-recheck seq=%u idx=%d", r.sequence, r.index);
  PublishFound(job, cached);
  return true;
}

bool Engine::CoalesceWithNewer(DecodeJob& job) {
  // An expensive decode waits briefly for a newer request to take over.
  const NavRequest& r = job.r;
  if (decodeMsEstimate.load() < kCoalesceMinEstimateMs || job.pin.finishing) return true;
  const RequestMailbox::WaitOutcome w = mailbox.WaitForNewer(kCoalesceWaitMs, r.byPath, r.epoch);
  if (w.stop) return false;
  if (w.newer && !ShouldFinishPinned(&job.pin)) {
    perf::Log("nav", "coalesce-skip full seq=%u idx=%d (새 요청으로 갈아탐)", r.sequence, r.index);
    return false;
  }
  if (w.adopted && !w.newer)
    perf::Log("nav", "anchor coalesce released seq=%u after %.1fms (adopted, no newer request)", r.sequence,
              perf::NowMs() - job.pickupMs);
  return true;
}

namespace {
// How long a list request waits for a preload worker's decode before its first stage.
constexpr double kListFirstStageWaitMs = 25.0;
}  // namespace

bool Engine::ClaimOrWaitForInflight(DecodeJob& job, InflightClaim& claim) {
  // A preload worker that already decodes the index is waited for, and its result taken.
  const NavRequest& r = job.r;
  claim.claimed = ClaimInflight(r.index);
  if (claim.claimed) {
    // A worker may have finished the index between the first recheck and this claim: its
    // picture answers.
    ImageData cached;
    if (!cache.Get(r.index, cached) || !MeetsTarget(cached, r.fullJpeg, r.targetWidth, r.targetHeight, r.fit))
      return true;
    perf::Log("cache-hit", "claim-recheck seq=%u idx=%d", r.sequence, r.index);
    PublishFound(job, cached);
    return false;
  }
  // The worker's picture is taken when it comes within the first stage's threshold; a longer
  // decode gets the request's first stage meanwhile, as a decode of its own would. The stage
  // races the worker: its decode gives way once the worker's picture is there, which a reduced
  // decode of a large JPEG (as slow as the worker's, its entropy data read whole) may not beat.
  // A worker that began the index a moment ago has most of its decode to go: the stage
  // starts at once rather than after a wait the worker cannot answer.
  double waited = 0;
  const double left = InflightMsLeft(job);
  const bool atOnce = left > kListFirstStageWaitMs;
  if (atOnce) perf::Log("nav", "inflight stage at once seq=%u idx=%d left=%.0fms", r.sequence, r.index, left);
  if (!WaitInflightUpTo(r.index, job.token, atOnce ? 0.0 : kListFirstStageWaitMs, &waited)) {
    job.stagesDone = true;
    CancelToken raced = job.token;
    raced.answeredCounter = &inflight.Watch(r.index);
    raced.answeredStart = raced.answeredCounter->load(std::memory_order_acquire);
    if (inflight.IsClaimed(r.index)) {
      job.stageToken = &raced;
      const bool went = PublishFirstStage(job);
      job.stageToken = nullptr;
      if (!went) return false;
    }
    waited += WaitInflight(r.index, job.token);
  }
  job.trace.inflightWaitMs = static_cast<float>(waited);
  if (engineStopping.load() || IsCancelled(&job.token)) return false;
  ImageData cached;
  if (cache.Get(r.index, cached) && MeetsTarget(cached, r.fullJpeg, r.targetWidth, r.targetHeight, r.fit)) {
    perf::Log("cache-hit", "inflight-pickup seq=%u idx=%d wait=%.1fms", r.sequence, r.index, waited);
    PublishFound(job, cached);
    return false;
  }
  claim.claimed = ClaimInflight(r.index);
  return true;
}

bool Engine::ReadItem(DecodeJob& job) {
  // The whole item is read once; an archive entry's read is its extraction, and a failed
  // extraction also marks the index failed.
  const NavRequest& r = job.r;
  if (job.bytes.data) return true;
  const double readStart = perf::NowMs();
  if (ReadSourceBytes(job.path, r.index, job.bytes, &job.waitMs, nullptr, &job.token, &archiveSource)) return true;
  if (IsCancelled(&job.token)) {
    wastedMs += perf::NowMs() - readStart;
    if (job.archiveEntry)
      perf::Log("nav", "stale-discard extract seq=%u idx=%d", r.sequence, r.index);
    else
      perf::Log("nav", "stale-discard read seq=%u idx=%d", r.sequence, r.index);
  } else {
    if (job.archiveEntry) {
      perf::Log("nav", "decode-fail extract seq=%u idx=%d %s", r.sequence, r.index, job.shownPath.c_str());
      if (!r.byPath) MarkDecodeFailed(r.index);
    } else {
      perf::Log("nav", "decode-fail read seq=%u idx=%d %s", r.sequence, r.index, job.shownPath.c_str());
    }
    ReportDecodeFailed(r, job.path);
  }
  return false;
}

StreamedPng Engine::DecodeStreamed(DecodeJob& job) {
  // A plain PNG file at a reduced target is decoded while it is read; a file the row route
  // does not serve, or one it finds cut or damaged, goes the whole-file way below, which
  // gives such a file the failure (or the platform fallback) it always had.
  const NavRequest& r = job.r;
  if (job.archiveEntry || job.bytes.data) return StreamedPng::NotTaken;
  std::uint32_t maxW = 0, maxH = 0;
  ScaleMode mode = ScaleMode::Cover;
  DecodeTargetOf(r, maxW, maxH, mode);
  const double decodeStart = perf::NowMs();
  const StreamedPng got =
      DecodePngFileStreamed(job.path, LowerExtensionOf(job.path), maxW, maxH, job.image, &job.stats, &job.token);
  job.spentMs = perf::NowMs() - decodeStart;
  if (got == StreamedPng::Decoded && !job.image.IsValid()) return StreamedPng::NotTaken;
  if (got == StreamedPng::Failed) job.image = ImageData();
  if (got == StreamedPng::Cancelled) {
    wastedMs += job.spentMs;
    perf::Log("nav", "stale-discard full seq=%u idx=%d %.1fms(취소 방기)", r.sequence, r.index, job.spentMs);
  }
  return got;
}

bool Engine::DecodeItem(DecodeJob& job) {
  // Full-JPEG requests decode at full size; the others at the request's target.
  const NavRequest& r = job.r;
  std::uint32_t maxW = 0, maxH = 0;
  ScaleMode mode = ScaleMode::Cover;
  DecodeTargetOf(r, maxW, maxH, mode);
  const std::wstring ext = LowerExtensionOf(job.path);

  const double decodeStart = perf::NowMs();
  job.stats.decoder = "wic";
  bool ok = LoadImageFromMemory(job.bytes.data.get(), job.bytes.size, maxW, maxH, mode, job.image, &job.stats,
                                &job.token, ext.c_str());
  if (!ok && !IsCancelled(&job.token) && !job.archiveEntry) {
    job.image = ImageData();
    ok = LoadImageFromPath(job.path, maxW, maxH, mode, job.image, &job.stats, &job.token, -1, nullptr);
  }
  job.spentMs = perf::NowMs() - decodeStart;
  if (ok && job.image.IsValid()) return true;

  if (!IsCancelled(&job.token)) {
    perf::Log("nav", "decode-fail full seq=%u idx=%d %s", r.sequence, r.index, job.shownPath.c_str());
    if (!r.byPath) MarkDecodeFailed(r.index);
    ReportDecodeFailed(r, job.path);
  } else {
    wastedMs += job.spentMs;
    perf::Log("nav", "stale-discard full seq=%u idx=%d %.1fms(취소 방기)", r.sequence, r.index, job.spentMs);
  }
  return false;
}

void Engine::CacheDecoded(DecodeJob& job, bool put) {
  // The running estimates, the metadata from the bytes already read, and the cache entry.
  const NavRequest& r = job.r;
  const ImageData& image = job.image;
  decodeMsEstimate.store((7.0 * decodeMsEstimate.load() + 3.0 * job.stats.decodeMs) / 10.0);
  if (job.stats.decodeMs > 0.5) {
    const double sw = image.srcWidth ? image.srcWidth : image.width;
    const double sh = image.srcHeight ? image.srcHeight : image.height;
    decodeMpPerMs = (3.0 * sw * sh / 1000000.0 / job.stats.decodeMs + 7.0 * decodeMpPerMs) / 10.0;
  }
  job.trace.fullDecodeMs = static_cast<float>(job.stats.decodeMs + job.waitMs);
  job.trace.convertMs = static_cast<float>(job.stats.convertMs);
  if (r.index >= 0) PrefetchExif(static_cast<unsigned>(r.index), job.bytes.data.get(), job.bytes.size, job.path);

  if (!put) return;
  bool anchorLogged = false;
  const std::int32_t cacheIndex = r.byPath ? ResolveAnchorIndex(list, job.path, &anchorLogged) : r.index;
  if (cacheIndex < 0 || !cache.Put(cacheIndex, image, job.cacheGeneration)) return;
  const std::uint64_t bytesHeld = CachedImageBytes(image);
  if (!r.byPath)
    avgImageBytes.store((3.0 * static_cast<double>(image.stride ? image.stride : image.width * 4) * image.height +
                         7.0 * avgImageBytes.load()) /
                        10.0);
  perf::Log("cache-put", "lane=%s seq=%u idx=%d %ux%u %zuKB", r.byPath ? "anchor" : "current", r.sequence, cacheIndex,
            image.width, image.height, static_cast<size_t>(bytesHeld / 1024));
}

void Engine::PublishDecoded(DecodeJob& job) {
  const NavRequest& r = job.r;
  if (IsCancelled(&job.token)) {
    wastedMs += job.spentMs;
    perf::Log("nav", "stale-discard full seq=%u idx=%d %.1fms(완료 후 폐기)", r.sequence, r.index, job.spentMs);
    return;
  }
  const unsigned delay = foundation::HoldMs(foundation::Hook::AnchorPublishDelayMs);
  if (r.byPath && delay != 0 && !mailbox.IsAdopted(r.epoch)) {
    perf::Log("nav", "test anchor publish delay %ums seq=%u (index unknown)", delay, r.sequence);
    if (mailbox.WaitForStop(delay)) return;
  }
  job.trace.staleWasteMs = static_cast<float>(wastedMs);
  if (Publish(job.image, r, r.index, job.path, job.trace, &job.token)) {
    wastedMs = 0;
    perf::Log("nav", "publish full seq=%u idx=%d %.1fms (decode %.1f read %.1f%s%s)", r.sequence, r.index,
              perf::NowMs() - job.pickupMs, job.stats.decodeMs, job.waitMs, job.firstStageShown ? " upgrade" : "",
              job.pin.finishing ? " pinned" : "");
  } else {
    wastedMs += job.spentMs;
    perf::Log("nav", "stale-discard publish seq=%u idx=%d", r.sequence, r.index);
  }
}

}  // namespace engine
