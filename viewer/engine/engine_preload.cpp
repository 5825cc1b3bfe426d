// The preload pool: workers that decode the list items around the anchor into the decoded
// cache at the engine's target size, along the navigation frontier, sharing the in-flight
// set with the decode thread so that no index is decoded twice at once.
#include <algorithm>
#include <cstdlib>
#include <thread>

#include "core/base/archive_path.h"
#include "core/base/perf_log.h"
#include "core/decode/dispatch.h"
#include "core/decode/extension_kind.h"
#include "core/decode/jpeg_decoder.h"
#include "core/decode/png_stream.h"
#include "core/decode/source.h"
#include "platform/sys/com.h"
#include "platform/sys/memory.h"
#include "platform/sys/processors.h"
#include "platform/sys/thread_priority.h"
#include "viewer/engine/engine.h"
#include "viewer/engine/image_target.h"
#include "viewer/engine/preload_read_gate.h"
#include "viewer/engine/stage_readers.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/hooks.h"

namespace engine {

using vrellcore::CancelToken;
using vrellcore::DecodePngFileStreamed;
using vrellcore::DecodeStats;
using vrellcore::ImageData;
using vrellcore::IsCancelled;
using vrellcore::LoadImageFromMemory;
using vrellcore::LowerExtensionOf;
using vrellcore::ProbeDimensions;
using vrellcore::ReadSourceBytes;
using vrellcore::ReadWholeFile;
using vrellcore::ScaleMode;
using vrellcore::SharedBytes;
using vrellcore::StreamedPng;

namespace {

constexpr std::uint64_t kWorkerMemoryBytes = 262144000ull;  // one worker per 250 MiB free
constexpr std::uint64_t kHugePreloadBytes = 1073741824ull;   // 1 GiB of BGRA
constexpr double kStatLogIntervalMs = 1000.0;
constexpr unsigned kInflightSliceMs = 100;

bool IsPlainFilePath(const std::wstring& path) { return path.size() < 2 || !archivepath::IsEntryPath(path); }

}  // namespace

std::int32_t Engine::PreloadWorkerCountFor(std::uint32_t manual, unsigned hardwareThreads,
                                           std::uint64_t availableBytes, bool availableKnown) {
  const std::int64_t cpu = std::clamp<std::int64_t>(static_cast<std::int64_t>(hardwareThreads) - 2, 2, 8);
  const std::int64_t mem =
      availableKnown ? std::clamp<std::int64_t>(static_cast<std::int64_t>(availableBytes / kWorkerMemoryBytes), 2, 8)
                     : 8;
  if (manual >= 1 && manual <= 8) return static_cast<std::int32_t>(manual);
  return static_cast<std::int32_t>(std::min(mem, cpu));
}

void Engine::StartPreloadPool() {
  const unsigned cores = plat::HardwareThreads();
  std::uint64_t available = 0;
  const bool known = plat::QueryAvailablePhysicalMemory(available);
  if (!known) available = 0;
  const std::uint32_t manual = manualWorkers.load();
  const std::int32_t n = PreloadWorkerCountFor(manual, cores, available, known);
  workerCount.store(n);
  for (auto& c : workerCurrent) c.store(-1);
  preload.SetStopping(false);
  for (std::int32_t w = 0; w < n; ++w) preloadThreads.emplace_back(&Engine::PreloadWorkerMain, this, w);
  {
    std::lock_guard<std::mutex> lock(handleMutex);
    workerHandles.clear();
    for (std::thread& t : preloadThreads) workerHandles.push_back(t.native_handle());
  }
  perf::Log("nav", "preload pool start workers=%d (manual=%d cores=%u availMB=%llu)", n, static_cast<int>(manual),
            cores, static_cast<unsigned long long>(available / 1048576ull));
}

void Engine::StopPreloadPool() {
  preload.SetStopping(true);
  preloadGeneration.fetch_add(1);
  preload.WakeAll();
  inflight.WakeAll();
  if (archiveRing) archiveRing->WakeFetchWaiters();
  {
    std::lock_guard<std::mutex> lock(handleMutex);
    workerHandles.clear();
  }
  for (std::thread& t : preloadThreads)
    if (t.joinable()) t.join();
  preloadThreads.clear();
}

void Engine::UpdateFrontier(std::int32_t a, std::int32_t dir) {
  const std::int32_t count = list ? static_cast<std::int32_t>(std::min<std::size_t>(list->Count(), INT32_MAX)) : 0;
  const double now = perf::NowMs();
  const PreloadState::Frontier f = preload.Update(a, dir, count, now);
  double last = lastStatLogMs.load();
  if (now - last < kStatLogIntervalMs || !lastStatLogMs.compare_exchange_strong(last, now)) return;
  perf::Log("cache-stat", "frontier anchor=%d dir=%d speed=%.1f/s fwdNext+%d bwdNext-%d cache=%zuMB/%zuMB n=%zu",
            f.anchor, f.direction, f.speed, (f.forwardNext - f.anchor) * f.direction,
            (f.anchor - f.backwardNext) * f.direction, static_cast<size_t>(cache.bytesSnapshot.load() >> 20),
            static_cast<size_t>(cache.budgetSnapshot.load() >> 20), static_cast<size_t>(cache.countSnapshot.load()));
}

void Engine::RestartFrontier() { preload.Restart(); }

void Engine::SetShowPrescalePlan(const ShowPrescalePlan& plan) {
  {
    std::lock_guard<std::mutex> lock(prescalePlanMutex);
    if (prescalePlanSet && prescalePlan.SameAs(plan)) return;
    prescalePlan = plan;
    prescalePlanSet = true;
  }
  perf::Log("prescale", "plan %ux%u -> %dx%d kernel=%d (source %ux%u o%u)", plan.grid.bitmapWidth,
            plan.grid.bitmapHeight, plan.grid.countU, plan.grid.countV, plan.grid.kernel, plan.sourceWidth,
            plan.sourceHeight, plan.orientation);
  RestartFrontier();
}

bool Engine::PrescaleForShow(ImageData& image) {
  ShowPrescalePlan plan;
  {
    std::lock_guard<std::mutex> lock(prescalePlanMutex);
    if (!prescalePlanSet) return false;
    plan = prescalePlan;
  }
  if (!image.IsValid() || image.hdr || image.animated || image.width != plan.grid.bitmapWidth ||
      image.height != plan.grid.bitmapHeight || image.orientation != plan.orientation ||
      (image.srcWidth ? image.srcWidth : image.width) != plan.sourceWidth ||
      (image.srcHeight ? image.srcHeight : image.height) != plan.sourceHeight)
    return false;
  if (image.prescaled && plat::gfx::PrescaleOfferPixels(*image.prescaled) == image.pixels.get() &&
      plat::gfx::PrescaleOfferGrid(*image.prescaled).SameAs(plan.grid))
    return false;
  const double t0 = perf::NowMs();
  std::shared_ptr<const plat::gfx::PrescaleOffer> offer = plat::gfx::BuildPrescaleOffer(
      image.pixels.get(), image.width, image.height, image.stride ? image.stride : image.width * 4, plan.grid);
  if (!offer) return false;
  image.prescaled = std::move(offer);
  perf::Log("prescale", "made %ux%u -> %dx%d %.1fms", image.width, image.height, plan.grid.countU, plan.grid.countV,
            perf::NowMs() - t0);
  return true;
}

void Engine::ResetPreloadState() {
  preloadGeneration.fetch_add(1);
  preload.Reset();
}

PreloadState::PickInputs Engine::PreloadPickInputs() const {
  PreloadState::PickInputs in;
  in.stripBulkLoading = stripActive.load();
  in.budgetBytes = cache.budgetSnapshot.load();
  in.avgImageBytes = avgImageBytes.load();
  return in;
}

bool Engine::PickPreloadIndex(std::int32_t& out) { return preload.Pick(PreloadPickInputs(), perf::NowMs(), out); }

void Engine::PreloadWorkerMain(std::int32_t w) {
  plat::SetCurrentThreadPriority(plat::ThreadPriority::BelowNormal);
  const bool com = CoInitializeEx(nullptr, COINIT_MULTITHREADED) >= 0;
  // As on the decode thread; the bands of a read-ahead's DC reader are held while the shown
  // picture is decoded, and the worker's own thread goes on with them alone.
  const vrellcore::JpegEighthFromDcScope fromDc;
  std::int32_t i = -1;
  ZoomUpgradeJob job;
  bool tookJob = false;
  while (preload.WaitForWork([this] { return PreloadPickInputs(); }, [] { return perf::NowMs(); }, preloadGeneration,
                             fullUpgradeIndex, i, job, &tookJob)) {
    if (tookJob)
      DispatchZoomJob(job);
    else
      PreloadIndex(w, i);
  }
  if (com) CoUninitialize();
}

// One preload: its cancel token (superseded when the frontier resets), the cache generation
// read at its start, the decode's target and what the decode gave.
struct Engine::PreloadRun {
  PreloadRun(Engine& engine, std::int32_t worker, std::int32_t index)
      : e(engine), w(worker), i(index), giveWay(engine.shownGate, index) {
    token.supersedeCounter = &e.preloadGeneration;
    token.supersedeStart = e.preloadGeneration.load();
    g = e.cache.generation.load();
    stats.decoder = "wic";
  }

  // An entry of size 0 is empty, unless it is an explicit list's archive entry (whose size
  // the list may not know).
  bool IsEmptyEntry() const {
    bool explicitList = false;
    {
      std::lock_guard<std::mutex> lock(e.list->Mutex());
      explicitList = e.list->isExplicit;
    }
    return e.list->EntrySize(static_cast<std::uint64_t>(i)) == 0 && (!explicitList || IsPlainFilePath(path));
  }

  // Already in the cache at the engine's target.
  bool CachedAtTarget() {
    b = e.targetBucket.load();
    fullOnly = e.jpegFullDecode == 1;
    ImageData cached;
    return e.cache.Peek(i, cached) && MeetsTarget(cached, fullOnly, BucketWidth(b), BucketHeight(b), BucketFit(b));
  }

  void ChooseTarget() {
    maxW = fullOnly ? 0 : BucketWidth(b);
    maxH = fullOnly ? 0 : BucketHeight(b);
    mode = (BucketFit(b) && !fullOnly) ? ScaleMode::Fit : ScaleMode::Cover;
    ext = LowerExtensionOf(path);
  }

  // Without a target box a picture's whole size is decoded: a huge one is skipped.
  bool IsHuge(const std::uint8_t* data, std::uint64_t size) const {
    if (maxW != 0 && maxH != 0) return false;
    std::uint32_t pw = 0, ph = 0;
    if (!ProbeDimensions(data, std::min<std::uint64_t>(size, kFileHeadBytes), &pw, &ph)) return false;
    const std::uint64_t bytes = static_cast<std::uint64_t>(pw) * ph * 4;
    if (bytes <= kHugePreloadBytes) return false;
    perf::Log("cache-miss", "preload-skip huge w%d idx=%d %ux%u (%lluMB 풀 > 1GiB)", w, i, pw, ph,
              static_cast<unsigned long long>(bytes >> 20));
    return true;
  }

  // A plain file: one whole read under the read gate, then the decode.
  void DecodePlainFile() {
    if (maxW == 0 || maxH == 0) {
      std::vector<std::uint8_t> head;
      if (ReadFileHead(path, head)) huge = IsHuge(head.data(), head.size());
    }
    if (huge) return;
    PreloadReadGateHold gate;
    if (!gate.Acquire(token)) return;
    // A large PNG is decoded while it is read, into the reduced picture the box needs; it holds
    // a place of the read gate meanwhile, so it gives way only on the band pool.
    StreamedPng streamed;
    {
      ShownDecodeGate::GivingWay shownFirst(giveWay, token, false);
      streamed = DecodePngFileStreamed(path, ext, maxW, maxH, image, &stats, &token);
    }
    if (streamed == StreamedPng::Decoded || streamed == StreamedPng::Cancelled) {
      ok = streamed == StreamedPng::Decoded;
      if (ok) e.PrefetchExif(static_cast<unsigned>(i), nullptr, 0, path);
      return;
    }
    image = ImageData();
    std::vector<std::uint8_t> bytes;
    const bool read = ReadWholeFile(path, bytes, &stats.readMs, &token);
    gate.Release();
    if (read && !IsCancelled(&token)) {
      ShownDecodeGate::GivingWay shownFirst(giveWay, token);
      ok = LoadImageFromMemory(bytes.data(), bytes.size(), maxW, maxH, mode, image, &stats, &token, ext.c_str());
      if (ok) e.PrefetchExif(static_cast<unsigned>(i), bytes.data(), bytes.size(), path);
    }
  }

  // An archive entry: through the engine's read-ahead ring and archive pool.
  void DecodeArchiveEntry() {
    SharedBytes bytes;
    if (!ReadSourceBytes(path, i, bytes, nullptr, &extractMs, &token, &e.archiveSource)) return;
    huge = IsHuge(bytes.data.get(), bytes.size);
    if (!huge) {
      ShownDecodeGate::GivingWay shownFirst(giveWay, token);
      ok = LoadImageFromMemory(bytes.data.get(), bytes.size, maxW, maxH, mode, image, &stats, &token, ext.c_str());
    }
    e.PrefetchExif(static_cast<unsigned>(i), bytes.data.get(), bytes.size, path);
  }

  // The result goes into the cache under the generation read at the start, updating the
  // pool's estimates; a failure (not a skip or a cancel) marks the index done.
  void CacheResult() {
    if (ok && image.IsValid() && !IsCancelled(&token)) {
      const unsigned delay = foundation::HoldMs(foundation::Hook::PreloadPutDelayMs);
      if (delay != 0) {
        perf::Log("cache-put", "test preload put delay %ums w%d idx=%d gen=%llu", delay, w, i,
                  static_cast<unsigned long long>(g));
        e.preload.WaitForStop(delay);
      }
      e.PrescaleForShow(image);
      if (e.cache.Put(i, image, g)) NotePut();
    } else if (!huge && !IsCancelled(&token)) {
      e.preload.MarkDone(i);
      perf::Log("cache-miss", "preload-fail w%d idx=%d %ls", w, i, path.c_str());
    }
  }

  void NotePut() {
    const double rowBytes = image.stride ? image.stride : image.width * 4.0;
    const double heldBytes = rowBytes * image.height;
    e.avgImageBytes.store((3.0 * heldBytes + 7.0 * e.avgImageBytes.load()) / 10.0);
    const double ms = perf::NowMs() - t0;
    const double avg = e.avgPreloadMs.load();
    e.avgPreloadMs.store(avg == 0 ? ms : (7.0 * avg + 3.0 * ms) / 10.0);
    perf::Log("cache-put", "lane=preload w%d idx=%d %ux%u %zuKB %.1fms (%s ex %.1f)", w, i, image.width, image.height,
              static_cast<size_t>(heldBytes / 1024), ms, stats.decoder ? stats.decoder : "?", extractMs);
  }

  void Decode() {
    ChooseTarget();
    if (IsPlainFilePath(path)) DecodePlainFile();
    else DecodeArchiveEntry();
    stats.extractMs = extractMs;
    CacheResult();
  }

  Engine& e;
  const std::int32_t w, i;
  const double t0 = perf::NowMs();
  CancelToken token;
  // Set on the token while a decode runs: the shown picture's decode goes first.
  ShownDecodeGate::Yield giveWay;
  std::uint64_t g = 0;
  std::wstring path;
  std::uint64_t b = 0;  // the target bucket
  bool fullOnly = false;
  std::uint32_t maxW = 0, maxH = 0;
  ScaleMode mode = ScaleMode::Cover;
  std::wstring ext;
  bool huge = false, ok = false;
  ImageData image;
  DecodeStats stats;
  double extractMs = 0;
};

void Engine::PreloadIndex(std::int32_t w, std::int32_t i) {
  PreloadRun run(*this, w, i);
  if (!list || i < 0) return;
  run.path = list->PathAt(static_cast<std::uint64_t>(i));
  if (run.IsEmptyEntry()) {
    preload.MarkDone(i);
    return;
  }
  if (run.CachedAtTarget()) {
    // Cached before the window's grid was known: pre-scaled now, in the cache's own entry.
    ImageData cached;
    if (cache.Peek(i, cached) && PrescaleForShow(cached) && cache.Put(i, cached, run.g))
      perf::Log("cache-put", "lane=preload w%d idx=%d prescaled", w, i);
    return;
  }
  // The decode thread or another worker has it.
  if (!ClaimInflight(i)) return;
  // A boost the decode thread gave for an earlier index ends here.
  plat::SetCurrentThreadPriority(plat::ThreadPriority::BelowNormal);
  workerStartMs[w].store(perf::NowMs());
  workerCurrent[w].store(i);
  if (run.path.empty()) preload.MarkDone(i);
  else run.Decode();
  // The index is free again.
  workerCurrent[w].store(-1);
  ReleaseInflight(i);
}

bool Engine::BoostWorkerFor(std::int32_t index) {
  std::lock_guard<std::mutex> lock(handleMutex);
  const std::size_t n = std::min<std::size_t>(workerHandles.size(), kMaxPreloadWorkers);
  for (std::size_t w = 0; w < n; ++w) {
    if (workerCurrent[w].load() != index) continue;
    plat::SetThreadPriority(workerHandles[w], plat::ThreadPriority::Normal);
    shownGate.Exempt(index, workerHandles[w]);
    perf::Log("nav", "inflight-boost idx=%d w%zu (BELOW_NORMAL -> NORMAL)", index, w);
    return true;
  }
  return false;
}

double Engine::InflightAgeMs(std::int32_t index) const {
  const std::int32_t n = std::min<std::int32_t>(workerCount.load(), kMaxPreloadWorkers);
  for (std::int32_t w = 0; w < n; ++w)
    if (workerCurrent[w].load() == index) return perf::NowMs() - workerStartMs[w].load();
  return -1.0;
}

bool Engine::WaitInflightUpTo(std::int32_t index, const CancelToken& token, double limitMs, double* waitedMs) {
  const double t0 = perf::NowMs();
  BoostWorkerFor(index);
  const bool ended =
      inflight.WaitReleasedFor(index, engineStopping, token, static_cast<unsigned>(std::max(0.0, limitMs)));
  if (waitedMs) *waitedMs = perf::NowMs() - t0;
  return ended;
}

double Engine::WaitInflight(std::int32_t index, const CancelToken& token) {
  const double t0 = perf::NowMs();
  bool boosted = BoostWorkerFor(index);
  while (!inflight.WaitReleasedFor(index, engineStopping, token, kInflightSliceMs))
    if (!boosted) boosted = BoostWorkerFor(index);
  return perf::NowMs() - t0;
}

}  // namespace engine
