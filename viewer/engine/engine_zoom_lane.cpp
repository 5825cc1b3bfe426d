// The zoom-upgrade lane on the preload workers: a taken job is decoded (or taken from the
// decoded cache), put into the cache and published as a zoom upgrade while the user is
// still on the same picture.
#include <turbojpeg.h>

#include <string>
#include <vector>

#include "core/base/archive_path.h"
#include "core/base/perf_log.h"
#include "core/decode/dispatch.h"
#include "core/decode/extension_kind.h"
#include "core/decode/source.h"
#include "viewer/engine/engine.h"
#include "viewer/engine/preload_read_gate.h"
#include "viewer/filelist/file_list.h"

namespace engine {

using vrellcore::CancelToken;
using vrellcore::DecodeStats;
using vrellcore::ImageData;
using vrellcore::IsCancelled;
using vrellcore::LoadImageFromMemory;
using vrellcore::LowerExtensionOf;
using vrellcore::ReadSourceBytes;
using vrellcore::ReadWholeFile;
using vrellcore::ScaleMode;
using vrellcore::SharedBytes;

namespace {

bool HasSides(const ImageData& p) { return p.pixels != nullptr && p.width != 0 && p.height != 0; }

bool IsFullSize(const ImageData& p) {
  return p.srcWidth == 0 || static_cast<std::uint64_t>(p.width) * 10 >= static_cast<std::uint64_t>(p.srcWidth) * 9;
}

// A cached picture that serves the job without a decode.
bool CacheServes(const ZoomUpgradeJob& j, const ImageData& c) {
  if (!j.sharpen) return IsFullSize(c);
  if (!HasSides(c)) return false;
  if (IsFullSize(c)) return true;
  return j.boxWidth != 0 && j.boxHeight != 0 && c.width >= j.boxWidth && c.height >= j.boxHeight;
}

}  // namespace

const char* CheckSharpenSource(const ZoomUpgradeJob& job, const std::uint8_t* data, std::uint64_t size) {
  if (!job.sharpen) return nullptr;
  if (!data || size < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF) return "not-jpeg-content";
  if (size > 0xFFFFFFFFull) return "not-turbojpeg";
  tjhandle h = tjInitDecompress();
  if (!h) return "not-turbojpeg";
  int w = 0, hh = 0, sub = 0, cs = 0;
  const int rc = tjDecompressHeader3(h, data, static_cast<unsigned long>(size), &w, &hh, &sub, &cs);
  tjDestroy(h);
  if (rc != 0 || cs == TJCS_CMYK || cs == TJCS_YCCK) return "not-turbojpeg";
  return nullptr;
}

void Engine::DispatchZoomJob(const ZoomUpgradeJob& job) {
  RunZoomUpgradeJob(job);
  preload.WithZoomJobs([&](ZoomJobs& z) {
    ZoomUpgradeJob& running = job.sharpen ? z.runningSharpenJob : z.runningFullJob;
    if (running.SameAs(job)) running.index = -1;
    return 0;
  });
  if (!job.sharpen) {
    std::int32_t expected = job.index;
    fullUpgradeIndex.compare_exchange_strong(expected, -1);
  }
}

// One zoom-upgrade job: its cancel token (superseded by navigation, cancelled hard when the
// preload pool resets), the cache generation read at its start, and the picture it gives.
struct Engine::ZoomLaneRun {
  ZoomLaneRun(Engine& engine, const ZoomUpgradeJob& job) : e(engine), j(job) {
    token.supersedeCounter = &e.epoch;
    token.supersedeStart = j.epoch;
    token.hardCounter = &e.preloadGeneration;
    token.hardStart = j.preloadGeneration;
    g = e.cache.generation.load();
    t0 = perf::NowMs();
    suffix = j.sharpen ? " kind=sharpen" : "";
  }

  bool Moved() const { return e.preloadGeneration.load() != j.preloadGeneration || e.epoch.load() != j.epoch; }

  // A cached picture that serves the job without a decode.
  bool TakeFromCache() {
    ImageData cached;
    if (!e.cache.Peek(j.index, cached) || !CacheServes(j, cached)) return false;
    picture = cached;
    fromCache = true;
    if (e.list) path = e.list->PathAt(static_cast<std::uint64_t>(j.index));
    return true;
  }

  // Reads the item (an archive entry through the ring, a file under the read gate) and
  // decodes it into the job's box; a sharpen decodes only what turbojpeg can.
  void ReadAndDecode(DecodeStats& stats, const char*& sourceWhy, bool& ok) {
    const std::wstring ext = LowerExtensionOf(path);
    auto decode = [&](const std::uint8_t* data, std::uint64_t size) {
      sourceWhy = CheckSharpenSource(j, data, size);
      if (sourceWhy) return;
      ok = LoadImageFromMemory(data, size, j.boxWidth, j.boxHeight, ScaleMode::Cover, picture, &stats, &token,
                               ext.c_str());
    };
    if (path.size() > 1 && archivepath::IsEntryPath(path)) {
      SharedBytes bytes;
      if (ReadSourceBytes(path, j.index, bytes, nullptr, &extractMs, &token, &e.archiveSource))
        decode(bytes.data.get(), bytes.size);
    } else {
      PreloadReadGateHold gate;
      if (gate.Acquire(token)) {
        std::vector<std::uint8_t> bytes;
        const bool read = ReadWholeFile(path, bytes, &readMs, &token);
        gate.Release();
        if (read && !IsCancelled(&token)) decode(bytes.data(), bytes.size());
      }
    }
  }

  // Why a decoded sharpen picture is not used: not decoded by turbojpeg, the full picture on
  // its way, or a wider one already cached (left in `wider`); null when it is used.
  const char* SharpenDropReason(ImageData& wider) {
    if (std::string(decoderText) != "turbojpeg") return "not-turbojpeg";
    const bool fullComing = e.preload.WithZoomJobs([&](ZoomJobs& z) {
      auto same = [&](const ZoomUpgradeJob& o) {
        return o.index == j.index && o.epoch == j.epoch && o.openGeneration == j.openGeneration;
      };
      return same(z.runningFullJob) || (z.pendingJob.pending && !z.pendingJob.sharpen && same(z.pendingJob));
    });
    if (fullComing) return "full-coming";
    if (e.cache.Peek(j.index, wider) && HasSides(wider) && (IsFullSize(wider) || wider.width >= picture.width))
      return "cache-wider";
    return nullptr;
  }

  // Decodes the picture and caches it; false (logged) when the job ended without one.
  bool Decode() {
    if (Moved()) {
      perf::Log("zoom-upgrade", "discard idx=%d %.1fms (epoch stale — 중도 취소)%s", j.index, perf::NowMs() - t0, suffix);
      return false;
    }
    if (e.list) path = e.list->PathAt(static_cast<std::uint64_t>(j.index));
    if (path.empty()) {
      perf::Log("zoom-upgrade", "fail idx=%d (path empty)%s", j.index, suffix);
      return false;
    }
    DecodeStats stats;
    stats.decoder = "wic";
    const char* sourceWhy = nullptr;
    bool ok = false;
    ReadAndDecode(stats, sourceWhy, ok);
    decoderText = sourceWhy ? "-" : (stats.decoder ? stats.decoder : "?");
    const char* why = sourceWhy;
    ImageData wider;
    if (ok && HasSides(picture) && !IsCancelled(&token)) {
      if (j.sharpen) why = SharpenDropReason(wider);
      if (!why) e.cache.Put(j.index, picture, g);
    } else if (!why) {
      if (IsCancelled(&token) || Moved())
        perf::Log("zoom-upgrade", "discard idx=%d %.1fms (epoch stale — 중도 취소)%s", j.index, perf::NowMs() - t0,
                  suffix);
      else
        perf::Log("zoom-upgrade", "fail idx=%d %.1fms%s", j.index, perf::NowMs() - t0, suffix);
      return false;
    }
    if (!why) return true;
    const bool decodedSides = ok && HasSides(picture);
    perf::Log("zoom-upgrade", "sharpen drop idx=%d why=%s decoded=%ux%u [%s] box=%ux%u cache=%ux%u %.1fms", j.index,
              why, decodedSides ? picture.width : 0u, decodedSides ? picture.height : 0u, decoderText, j.boxWidth,
              j.boxHeight, HasSides(wider) ? wider.width : 0u, HasSides(wider) ? wider.height : 0u,
              perf::NowMs() - t0);
    return false;
  }

  // Publishes the picture while the user is still on the same one; it stays cached either way.
  void Publish() {
    const double ms = perf::NowMs() - t0;
    if (e.epoch.load() != j.epoch) {
      perf::Log("zoom-upgrade", "cache-only idx=%d %ux%u %.1fms (navigated away)%s", j.index, picture.width,
                picture.height, ms, suffix);
      return;
    }
    if (e.PublishZoomUpgrade(picture, j.index, j.epoch, j.openGeneration, path, j.sharpen ? 1 : 0))
      perf::Log("zoom-upgrade", "decoded idx=%d %ux%u decode=%.1fms (read=%.1f ex=%.1f) [%s] — publish%s", j.index,
                picture.width, picture.height, ms, readMs, extractMs, fromCache ? "cache" : decoderText, suffix);
    else
      perf::Log("zoom-upgrade", "cache-only idx=%d %ux%u %.1fms (publish race — stale)%s", j.index, picture.width,
                picture.height, ms, suffix);
  }

  Engine& e;
  const ZoomUpgradeJob& j;
  CancelToken token;
  std::uint64_t g = 0;
  double t0 = 0;
  const char* suffix = "";
  ImageData picture;
  std::wstring path;
  double readMs = 0, extractMs = 0;
  const char* decoderText = "cache";
  bool fromCache = false;
};

void Engine::RunZoomUpgradeJob(const ZoomUpgradeJob& j) {
  ZoomLaneRun run(*this, j);
  if (!run.TakeFromCache() && !run.Decode()) return;
  run.Publish();
}

}  // namespace engine
