// The decode thread: takes the newest request from the mailbox and turns it into a
// published picture, a reported failure or a logged discard.
#include "core/base/archive_path.h"
#include "core/base/perf_log.h"
#include "core/decode/decode_context.h"
#include "core/decode/dispatch.h"
#include "core/decode/extension_kind.h"
#include "core/decode/source.h"
#include "core/decode/wic_decoder.h"
#include "platform/sys/com.h"
#include "platform/text/text.h"
#include "viewer/engine/engine.h"
#include "viewer/engine/image_target.h"
#include "viewer/filelist/file_list.h"

namespace vrellcore {

namespace {

constexpr double kCoalesceMinEstimateMs = 25.0;
constexpr int kCoalesceWaitMs = 16;

unsigned AnchorPublishDelayMs() {
  static const unsigned ms = [] {
    unsigned long long v = 0;
    return ParseBoundedEnv(std::getenv("PELLAVO_ANCHOR_PUBLISH_DELAY_MS"), 1, 5000, &v) ? static_cast<unsigned>(v)
                                                                                        : 0u;
  }();
  return ms;
}

// Creates the process-wide imaging factory when it is absent and not closed for good.
void EnsureSharedWicFactory() {
  WicFactoryHolder& h = SharedWicFactory();
  std::lock_guard<std::mutex> lock(h.mutex);
  if (!h.factory && !h.closed) h.factory = plat::imaging::CreateFactory();
}

}  // namespace

int ResolveAnchorIndex(FileList* list, const std::wstring& path, bool* logged) {
  if (!list) return -1;
  int start = -1;
  bool member = false;
  {
    std::lock_guard<std::mutex> lock(list->Mutex());
    start = list->StartIndexLocked();
    if (start < 0 || static_cast<size_t>(start) >= list->paths.size()) return -1;
    if (list->paths[static_cast<size_t>(start)] == path) return start;
    if (static_cast<size_t>(start) < list->groups.size())
      for (const GroupMember& m : list->groups[static_cast<size_t>(start)])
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
  const double pickupMs = perf::NowMs();
  DisplayPin pin;
  pin.startMs = &lastPublishMs;
  pin.minMs = 200.0;
  pin.seq = r.sequence;
  pin.index = r.index;
  CancelToken token;
  token.supersedeCounter = &epoch;
  token.supersedeStart = r.epoch;
  token.hardCounter = &listGeneration;
  token.hardStart = r.listGeneration;
  token.pin = &pin;
  const std::uint64_t cacheGeneration = cache.generation.load();

  navtrace::TraceRecord trace;
  trace.navSeq = r.sequence;
  trace.index = r.index;
  trace.keyQpc = r.postQpc;
  trace.queueWaitMs = static_cast<float>(pickupMs - r.postMs);
  trace.cacheLookupMs = r.lookupMs;

  std::wstring path;
  if (r.byPath)
    path = r.path;
  else if (list && r.index >= 0)
    path = list->PathAt(static_cast<std::uint64_t>(r.index));
  if (path.empty()) {
    perf::Log("nav", "engine skip seq=%u idx=%d (목록 미준비/범위 밖)", r.sequence, r.index);
    RaiseHandledEpoch(r.epoch);
    return;
  }
  if (IsCancelled(&token)) return;
  const std::string shownPath = plat::WideToUtf8(path);

  // A picture already published for this item at near full resolution answers it.
  if (!r.byPath) {
    ImageData reuse;
    const PublishedSlot::Reuse answer = slot.FullPictureFor(r.index, r.openGeneration, path, reuse);
    if (answer == PublishedSlot::Reuse::OtherFile)
      perf::Log("nav", "engine reuse-full skipped seq=%u idx=%d (published picture is another file — list changed since)",
                r.sequence, r.index);
    if (answer == PublishedSlot::Reuse::Reusable) {
      trace.cacheHit = 1;
      perf::Log("nav", "engine reuse-full seq=%u idx=%d", r.sequence, r.index);
      trace.staleWasteMs = static_cast<float>(wastedMs);
      if (Publish(reuse, r, r.index, path, false, trace, &token, false, false)) wastedMs = 0;
      return;
    }

    // A preload worker may have filled the cache while the request waited.
    const double t0 = perf::NowMs();
    ImageData cached;
    const bool hit = cache.Get(r.index, cached);
    trace.cacheLookupMs += static_cast<float>(perf::NowMs() - t0);
    if (hit && MeetsTarget(cached, r.fullJpeg, r.targetWidth, r.targetHeight, r.fit)) {
      trace.cacheHit = 1;
      perf::Log("cache-hit", "lane-recheck seq=%u idx=%d", r.sequence, r.index);
      trace.staleWasteMs = static_cast<float>(wastedMs);
      if (Publish(cached, r, r.index, path, false, trace, &token, false, false)) wastedMs = 0;
      return;
    }
  }

  perf::Log("nav", "engine take seq=%u idx=%d wait=%.1fms epoch=%llu", r.sequence, r.index, pickupMs - r.postMs,
            static_cast<unsigned long long>(r.epoch));
  const bool archiveEntry = path.size() >= 2 && archivepath::IsEntryPath(path);
  const double estimate = decodeMsEstimate;
  // The navigation's demote publish already showed a smaller picture of this item.
  const bool firstStageShown = r.demoted;

  // Coalescing: an expensive decode waits briefly for a newer request to take over.
  if (estimate >= kCoalesceMinEstimateMs && !pin.finishing) {
    const RequestMailbox::WaitOutcome w = mailbox.WaitForNewer(kCoalesceWaitMs, r.byPath, r.epoch);
    if (w.stop) return;
    if (w.newer && !ShouldFinishPinned(&pin)) {
      perf::Log("nav", "coalesce-skip full seq=%u idx=%d (새 요청으로 갈아탐)", r.sequence, r.index);
      return;
    }
    if (w.adopted && !w.newer)
      perf::Log("nav", "anchor coalesce released seq=%u after %.1fms (adopted, no newer request)", r.sequence,
                perf::NowMs() - pickupMs);
  }
  if (IsCancelled(&token)) return;

  // One decoder per index: wait for a preload worker that already decodes it.
  InflightClaim claim{this, r.index, false};
  if (!r.byPath) {
    claim.claimed = ClaimInflight(r.index);
    if (!claim.claimed) {
      const double waited = WaitInflight(r.index, token);
      trace.inflightWaitMs = static_cast<float>(waited);
      if (engineStopping.load() || IsCancelled(&token)) return;
      ImageData cached;
      if (cache.Get(r.index, cached) && MeetsTarget(cached, r.fullJpeg, r.targetWidth, r.targetHeight, r.fit)) {
        trace.cacheHit = 1;
        perf::Log("cache-hit", "inflight-pickup seq=%u idx=%d wait=%.1fms", r.sequence, r.index, waited);
        trace.staleWasteMs = static_cast<float>(wastedMs);
        if (Publish(cached, r, r.index, path, false, trace, &token, false, false)) wastedMs = 0;
        return;
      }
      claim.claimed = ClaimInflight(r.index);
    }
  }

  // Read the whole item once.
  const double readStart = perf::NowMs();
  SharedBytes bytes;
  double waitMs = 0;
  if (!ReadSourceBytes(path, r.index, bytes, &waitMs, nullptr, &token, &archiveSource)) {
    // An archive entry's read is its extraction: a failed one also marks the index failed.
    if (IsCancelled(&token)) {
      wastedMs += perf::NowMs() - readStart;
      if (archiveEntry)
        perf::Log("nav", "stale-discard extract seq=%u idx=%d", r.sequence, r.index);
      else
        perf::Log("nav", "stale-discard read seq=%u idx=%d", r.sequence, r.index);
    } else {
      if (archiveEntry) {
        perf::Log("nav", "decode-fail extract seq=%u idx=%d %s", r.sequence, r.index, shownPath.c_str());
        if (!r.byPath) MarkDecodeFailed(r.index);
      } else {
        perf::Log("nav", "decode-fail read seq=%u idx=%d %s", r.sequence, r.index, shownPath.c_str());
      }
      ReportDecodeFailed(r, path);
    }
    return;
  }

  const std::uint32_t maxW = r.fullJpeg ? 0 : r.targetWidth;
  const std::uint32_t maxH = r.fullJpeg ? 0 : r.targetHeight;
  const ScaleMode mode = (r.fit && !r.fullJpeg) ? ScaleMode::Fit : ScaleMode::Cover;
  const std::wstring ext = LowerExtensionOf(path);

  const double decodeStart = perf::NowMs();
  ImageData image;
  DecodeStats stats;
  stats.decoder = "wic";
  bool ok = LoadImageFromMemory(bytes.data.get(), bytes.size, maxW, maxH, mode, image, &stats, &token, ext.c_str());
  if (!ok && !IsCancelled(&token) && !archiveEntry) {
    image = ImageData();
    ok = LoadImageFromPath(path, maxW, maxH, mode, image, &stats, &token, -1, nullptr);
  }
  const double spentMs = perf::NowMs() - decodeStart;

  if (!ok || !image.IsValid()) {
    if (!IsCancelled(&token)) {
      perf::Log("nav", "decode-fail full seq=%u idx=%d %s", r.sequence, r.index, shownPath.c_str());
      if (!r.byPath) MarkDecodeFailed(r.index);
      ReportDecodeFailed(r, path);
    } else {
      wastedMs += spentMs;
      perf::Log("nav", "stale-discard full seq=%u idx=%d %.1fms(취소 방기)", r.sequence, r.index, spentMs);
    }
    return;
  }

  decodeMsEstimate = (7.0 * decodeMsEstimate + 3.0 * stats.decodeMs) / 10.0;
  if (stats.decodeMs > 0.5) {
    const double sw = image.srcWidth ? image.srcWidth : image.width;
    const double sh = image.srcHeight ? image.srcHeight : image.height;
    decodeMpPerMs = (3.0 * sw * sh / 1000000.0 / stats.decodeMs + 7.0 * decodeMpPerMs) / 10.0;
  }
  trace.fullDecodeMs = static_cast<float>(stats.decodeMs + waitMs);
  trace.convertMs = static_cast<float>(stats.convertMs);
  // The metadata of the item is parsed from these bytes, without a second read.
  if (r.index >= 0) PrefetchExif(static_cast<unsigned>(r.index), bytes.data.get(), bytes.size, path);

  bool anchorLogged = false;
  const std::int32_t cacheIndex = r.byPath ? ResolveAnchorIndex(list, path, &anchorLogged) : r.index;
  if (cacheIndex >= 0 && cache.Put(cacheIndex, image, cacheGeneration)) {
    const std::uint64_t bytesHeld = CachedImageBytes(image);
    if (!r.byPath)
      avgImageBytes.store((3.0 * static_cast<double>(image.stride ? image.stride : image.width * 4) * image.height +
                           7.0 * avgImageBytes.load()) /
                          10.0);
    perf::Log("cache-put", "lane=%s seq=%u idx=%d %ux%u %zuKB", r.byPath ? "anchor" : "current", r.sequence,
              cacheIndex, image.width, image.height, static_cast<size_t>(bytesHeld / 1024));
  }

  if (!IsCancelled(&token)) {
    const unsigned delay = AnchorPublishDelayMs();
    if (r.byPath && delay != 0 && !mailbox.IsAdopted(r.epoch)) {
      perf::Log("nav", "test anchor publish delay %ums seq=%u (index unknown)", delay, r.sequence);
      if (mailbox.WaitForStop(delay)) return;
    }
    trace.staleWasteMs = static_cast<float>(wastedMs);
    if (Publish(image, r, r.index, path, false, trace, &token, false, false)) {
      wastedMs = 0;
      perf::Log("nav", "publish full seq=%u idx=%d %.1fms (decode %.1f read %.1f%s%s)", r.sequence, r.index,
                perf::NowMs() - pickupMs, stats.decodeMs, waitMs, firstStageShown ? " upgrade" : "",
                pin.finishing ? " pinned" : "");
    } else {
      wastedMs += spentMs;
      perf::Log("nav", "stale-discard publish seq=%u idx=%d", r.sequence, r.index);
    }
    return;
  }
  wastedMs += spentMs;
  perf::Log("nav", "stale-discard full seq=%u idx=%d %.1fms(완료 후 폐기)", r.sequence, r.index, spentMs);
}

}  // namespace vrellcore
