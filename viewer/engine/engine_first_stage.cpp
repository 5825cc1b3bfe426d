// Staged publishing: when a full decode is expected to be slow, the decode thread first
// publishes a cheap picture of the item (the picture already on screen, a disk-cache
// thumbnail, the JPEG's embedded thumbnail, a reduced JPEG decode or a RAW preview) and
// then replaces it with the full decode.
#include <chrono>
#include <cmath>
#include <thread>

#include "core/base/perf_log.h"
#include "core/decode/extension_kind.h"
#include "core/decode/jpeg_decoder.h"
#include "core/decode/source.h"
#include "viewer/engine/decode_job.h"
#include "viewer/engine/engine.h"
#include "viewer/engine/stage_readers.h"
#include "viewer/engine/thumb_disk_cache.h"
#include "core/base/extensions.h"
#include "platform/sys/processors.h"

namespace engine {

using vrellcore::ClassifyExtension;
using vrellcore::FileKind;
using vrellcore::ImageData;
using vrellcore::IsCancelled;
using vrellcore::JpegExifHead;
using vrellcore::JpegTurboDecoder;
using vrellcore::LoadRawPreview;
using vrellcore::LowerExtensionOf;
using vrellcore::ReadSourceBytes;
using vrellcore::ScaleMode;

namespace {

// A first stage is made when the expected decode time reaches the threshold: 25 ms for list
// requests, 450 ms for requests by path. kNeverMs is larger than any real estimate and so turns
// those comparisons off.
constexpr double kListThresholdMs = 25.0;
constexpr double kPathThresholdMs = 450.0;
constexpr double kNeverMs = 1e18;
constexpr std::uint32_t kReducedBox = 320;
constexpr std::uint32_t kMaxFirstStageWidth = 700;
constexpr double kAspectTolerance = 0.1;

// The picture's aspect differs from the frame's by more than 10 %.
bool AspectDiffers(const ImageData& p, std::uint32_t fw, std::uint32_t fh) {
  // Both heights must be nonzero. A 4000x3000 frame gives 1.333 and a 160x90 picture 1.778, a
  // difference of 33 %, so they differ; 160x120 matches.
  const double frame = static_cast<double>(fw) / fh;
  const double picture = static_cast<double>(p.width) / p.height;
  return std::fabs(picture - frame) / frame > kAspectTolerance;
}

void HalveToWidth(ImageData& p) {
  while (p.IsValid() && p.width > kMaxFirstStageWidth) {
    const std::uint32_t before = p.width;
    HalveImage(p);
    // Stops the loop when halving no longer changes the width, which would otherwise repeat
    // without end.
    if (p.width == before) break;
  }
}

}  // namespace

// Replaces the general estimate with one from the real frame size. A 6000x4000 frame is 24
// megapixels; at 0.1 megapixels per ms that gives 240 ms. With an unknown size or a rate too small
// to divide by, the earlier estimate stays.
void Engine::RefineExpectedTime(DecodeJob& job, std::uint32_t fw, std::uint32_t fh) const {
  if (fw == 0 || fh == 0 || decodeMpPerMs <= 0.01) return;
  job.expectedMs = static_cast<double>(fw) * fh / 1000000.0 / decodeMpPerMs;
}

void Engine::RefineExpectedTimeFromFileHead(DecodeJob& job) const {
  std::vector<std::uint8_t> head;
  JpegExifHead facts;
  std::uint32_t fw = 0, fh = 0;
  if (ReadFileHead(job.path, head) && ParseJpegHead(head.data(), head.size(), facts, &fw, &fh))
    RefineExpectedTime(job, fw, fh);
}

// Returns -1 when no decode of this index is in flight and 0 when one has outlived its estimate.
// With 240 ms expected, an age of 100 leaves 140 and an age of 300 leaves 0. It also overwrites
// job.expectedMs.
double Engine::InflightMsLeft(DecodeJob& job) const {
  const double age = InflightAgeMs(job.r.index);
  if (age < 0) return -1.0;
  job.expectedMs = decodeMsEstimate.load();
  if (!job.archiveEntry) RefineExpectedTimeFromFileHead(job);
  return std::max(0.0, job.expectedMs - age);
}

// A zero key means the path has no usable cache key, and the lookup ends before out is touched.
bool Engine::DiskThumb(DecodeJob& job, ImageData& out) {
  InitThumbDiskCacheFolder();
  const ThumbKey key = AdjustThumbKeyForAvif(ThumbKeyForPath(job.path), job.path);
  if (key.IsZero()) return false;
  out = ImageData();
  return key.DiskGet(out) && out.IsValid();
}

void Engine::HoldFirstStageForTesting(const vrellcore::CancelToken* token) const {
  const unsigned ms = firstStageHoldMsForTesting.load();
  if (ms == 0) return;
  // The wait ends early on cancellation, so a held stage does not delay a newer request.
  const double end = perf::NowMs() + ms;
  while (perf::NowMs() < end && !IsCancelled(token)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Runs the stages from cheapest to dearest: the picture already published, the disk thumbnail
// before an archive entry is extracted, then the stage made from the item's own bytes. False means
// the item could not be read or the request was cancelled after a picture was made; true does not
// promise that a stage was published.
bool Engine::PublishFirstStage(DecodeJob& job) {
  const NavRequest& r = job.r;
  job.expectedMs = decodeMsEstimate.load();
  job.thresholdMs = r.byPath ? (r.openDirectFull ? kNeverMs : kPathThresholdMs) : kListThresholdMs;
  bool sameApplied = false;
  if (!SamePictureStage(job, sameApplied)) return false;
  if (job.archiveEntry) {
    if (r.twoStage && !r.demoted && !sameApplied && !PreExtractThumbStage(job)) return false;
    if (!ReadItem(job)) return false;
    // SamePictureStage refines the time from the file head for plain files only. For an archive
    // entry the head is available once ReadItem has run, so the refinement happens here.
    if (sameApplied) {
      JpegExifHead head;
      std::uint32_t fw = 0, fh = 0;
      if (ParseJpegHead(job.bytes.data.get(), std::min<std::uint64_t>(job.bytes.size, kFileHeadBytes), head, &fw, &fh))
        RefineExpectedTime(job, fw, fh);
    }
  }
  if (r.twoStage && !r.demoted && !job.firstStageShown && !sameApplied) return FirstStageProper(job);
  return true;
}

// Sets applied when the published picture already serves as this request's first stage, whether it
// is published again or left alone; the caller then makes no other stage.
bool Engine::SamePictureStage(DecodeJob& job, bool& applied) {
  const NavRequest& r = job.r;
  applied = false;
  // Only list requests.
  if (r.byPath || r.index < 0 || !(r.twoStage && !r.demoted)) return true;
  PublishedSlot::SameFacts s = slot.SamePicture(r.index, r.openGeneration, job.path);
  if (!s.same) return true;
  // A first stage of its own making (not a republish) without an HDR plane leaves the
  // request still owing a first stage of its own.
  if (s.firstStage && !s.sameRepublish && !s.hdr) return true;
  applied = true;
  // Both facts count only when the slot also reports afterMutation. Either one exempts this epoch
  // and rules out publishing the picture again.
  const bool taken = s.afterMutation && s.taken;
  const bool pinned = s.afterMutation && s.pinned;
  if (taken || pinned) exemptEpoch.store(r.epoch);
  if (!job.archiveEntry) RefineExpectedTimeFromFileHead(job);
  // Publishing again is for a picture that was not taken and a decode expected to be slow. In the
  // other cases the full decode follows directly.
  if (!taken && !pinned && job.thresholdMs <= job.expectedMs) {
    if (Publish(s.image, r, r.index, job.path, job.trace, &job.token, {.firstStage = true, .sameRepublish = true})) {
      job.firstStageShown = true;
      wastedMs = 0;
      perf::Log("nav", "stage-1 republish seq=%u idx=%d %ux%u hdr=%d (same image published, not taken)", r.sequence,
                r.index, s.image.width, s.image.height, s.hdr ? 1 : 0);
    }
  } else {
    exemptEpoch.store(r.epoch);
    perf::Log("nav", "stage-1 skip seq=%u idx=%d (same image published %ux%u hdr=%d %s)", r.sequence, r.index,
              s.image.width, s.image.height, s.hdr ? 1 : 0, taken ? "taken" : (pinned ? "pinned" : "fast"));
  }
  return true;
}

bool Engine::PreExtractThumbStage(DecodeJob& job) {
  const NavRequest& r = job.r;
  // Runs before extraction, so the comparison uses the general estimate: the frame size is not
  // known yet. Each miss returns true, and the request goes on to read the item.
  if (IsCancelled(&job.token) || job.thresholdMs > job.expectedMs || !useThumbDiskCache) return true;
  const double t0 = perf::NowMs();
  ImageData thumb;
  if (!DiskThumb(job, thumb)) return true;
  bool logged = false;
  // A request by path carries no list index to publish under, so the index is looked up from the
  // path.
  const std::int32_t index = r.byPath ? ResolveAnchorIndex(list, job.path, &logged) : r.index;
  job.trace.thumbDecodeMs = static_cast<float>(perf::NowMs() - t0);
  if (Publish(thumb, r, index, job.path, job.trace, &job.token, {.firstStage = true})) {
    job.firstStageShown = true;
    wastedMs = 0;
    perf::Log("nav", "thumb disk-hit(pre-extract) seq=%u idx=%d %.1fms", r.sequence, index, perf::NowMs() - t0);
  }
  return true;
}

// Tries the embedded thumbnail first, since it lies in the head already read, and falls back to a
// reduced decode that needs the whole file. The picture is left invalid when neither works.
void Engine::JpegStagePicture(DecodeJob& job, const std::uint8_t* head, std::size_t headSize,
                              const JpegExifHead& facts, const vrellcore::CancelToken* decodeToken,
                              ImageData& picture) {
  if (job.stageToken) HoldFirstStageForTesting(decodeToken);
  JpegTurboDecoder jpeg;
  // The thumbnail is used only if it lies wholly inside the bytes of the head. A failed decode
  // clears the picture, so the validity test below cannot accept a partial result.
  if (facts.thumbSize != 0 && facts.thumbOffset + facts.thumbSize <= headSize &&
      !jpeg.DecodeMemory(head + facts.thumbOffset, facts.thumbSize, 0, 0, ScaleMode::Cover, picture, decodeToken))
    picture = ImageData();
  if (picture.IsValid() || IsCancelled(decodeToken)) return;
  if (job.stageToken) {
    std::uint64_t fileBytes = job.bytes.size;
    // When the size cannot be found, 0 stands for unknown, the cost comparison is skipped and the
    // reduced decode goes ahead.
    if (!job.bytes.data && !PlainFileBytes(job.path, fileBytes)) fileBytes = 0;
    if (fileBytes != 0 && !ReducedStageBeatsWorker(job, fileBytes)) return;
  }
  if (!job.bytes.data)
    ReadSourceBytes(job.path, job.r.index, job.bytes, &job.waitMs, nullptr, &job.token, &archiveSource);
  // The reduced picture is far below the file's size: once JPEG scaling reaches 1/8 it needs
  // the DC coefficients alone, read on the band pool rather than by one thread.
  const vrellcore::JpegEighthFromDcScope fromDc;
  if (job.bytes.data && !jpeg.DecodeMemory(job.bytes.data.get(), job.bytes.size, kReducedBox, kReducedBox,
                                           ScaleMode::Thumb, picture, decodeToken))
    picture = ImageData();
}

// Compares the cost of a reduced decode with the time the worker still needs. A negative age means
// no worker is decoding this index, so there is nothing to wait for.
bool Engine::ReducedStageBeatsWorker(const DecodeJob& job, std::uint64_t fileBytes) const {
  // A worker past its expected time has no known end: the stage is made.
  const double age = InflightAgeMs(job.r.index);
  const double left = job.expectedMs - age;
  if (age < 0 || left <= 0) return true;
  // The reduced decode reads all of the entropy data the worker is reading, on the CPUs the
  // worker leaves it, and slows the worker down meanwhile: it is worth making only when it is
  // on screen in well under the worker's time left.
  const unsigned cpus = plat::HardwareThreads();
  // The cost in CPU time is spread over the processors less one, with a divisor of at least 1. For
  // example, 20 MiB at 40 ms per MiB on 9 processors takes 100 ms, so the worker must have at
  // least 200 ms left.
  const double stageMs =
      static_cast<double>(fileBytes) / 1048576.0 * stageDcCpuMsPerMb / static_cast<double>(std::max(1u, cpus - 1));
  if (stageMs * 2.0 <= left) return true;
  perf::Log("nav", "stage-1 reduced decode skipped seq=%u idx=%d stage~%.0fms left=%.0fms cpus=%u (the worker is nearer)",
            job.r.sequence, job.r.index, stageMs, left, cpus);
  return false;
}

// Makes a picture from the item itself, then tries the disk thumbnail, and publishes what it gets.
// It returns false only when a finished picture is dropped because the request was cancelled;
// having no picture returns true, so the full decode still follows.
bool Engine::FirstStageProper(DecodeJob& job) {
  const NavRequest& r = job.r;
  const double t0 = perf::NowMs();
  // Decoding stops on the stage token when the job has one, while reading the source and
  // publishing go by the job's own token.
  const vrellcore::CancelToken* decodeToken = job.stageToken ? job.stageToken : &job.token;
  std::vector<std::uint8_t> fileHead;
  // head points into job.bytes or fileHead and owns nothing, so neither buffer may be replaced
  // while it is in use. The PNG check further down still reads it.
  const std::uint8_t* head = nullptr;
  std::size_t headSize = 0;
  if (job.archiveEntry) {
    head = job.bytes.data.get();
    headSize = static_cast<std::size_t>(std::min<std::uint64_t>(job.bytes.size, kFileHeadBytes));
  } else if (ReadFileHead(job.path, fileHead)) {
    head = fileHead.data();
    headSize = fileHead.size();
  }

  ImageData picture;
  JpegExifHead facts;
  std::uint32_t fw = 0, fh = 0;
  if (head && ParseJpegHead(head, headSize, facts, &fw, &fh)) {
    RefineExpectedTime(job, fw, fh);
    // The threshold is tested after the refinement, so a small JPEG skips the stage even if the
    // general estimate was high.
    if (job.thresholdMs <= job.expectedMs) JpegStagePicture(job, head, headSize, facts, decodeToken, picture);
    // An embedded thumbnail may carry bars or a different crop, and the image would visibly change
    // shape when the full decode replaces it.
    if (picture.IsValid() && fw != 0 && fh != 0 && AspectDiffers(picture, fw, fh)) {
      perf::Log("nav", "thumb aspect reject seq=%u (%ux%u vs %ux%u)", r.sequence, picture.width, picture.height, fw,
                fh);
      picture = ImageData();
    }
    if (picture.IsValid()) {
      HalveToWidth(picture);
      // The small picture takes the orientation and full frame size of the main image, so it
      // stands for the same image as the full decode that replaces it.
      picture.orientation = facts.orientation;
      if (fw != 0 && fh != 0) {
        picture.srcWidth = fw;
        picture.srcHeight = fh;
      }
    }
  } else if (ClassifyExtension(LowerExtensionOf(job.path)) == FileKind::Raw) {
    bool haveBytes = job.bytes.data != nullptr ||
                     ReadSourceBytes(job.path, r.index, job.bytes, &job.waitMs, nullptr, &job.token, &archiveSource);
    if (haveBytes && job.bytes.data) {
      if (!LoadRawPreview(job.bytes.data.get(), job.bytes.size, kReducedBox, kReducedBox, picture, decodeToken))
        picture = ImageData();
      HalveToWidth(picture);
    }
  }

  // The worker's picture came first: it is taken at once, with no stage before it.
  if (job.stageToken && vrellcore::Answered(*job.stageToken)) {
    perf::Log("nav", "stage-1 gave way seq=%u idx=%d %.1fms (the worker's picture is there)", r.sequence, r.index,
              perf::NowMs() - t0);
    return true;
  }
  // The disk thumbnail is the last resort, for a slow decode whose item gave no picture above.
  // That includes a JPEG thumbnail rejected for its aspect.
  if (!picture.IsValid() && job.thresholdMs <= job.expectedMs && !IsCancelled(&job.token) && useThumbDiskCache) {
    const double d0 = perf::NowMs();
    if (DiskThumb(job, picture)) {
      std::uint32_t pw = 0, ph = 0;
      // The thumbnail has no source size of its own, so a PNG header supplies it. The same aspect
      // test then drops a thumbnail that does not fit the file's current shape.
      if (picture.srcWidth == 0 && head && ReadPngSize(head, headSize, &pw, &ph)) {
        if (AspectDiffers(picture, pw, ph)) {
          perf::Log("nav", "disk-thumb aspect reject seq=%u (%ux%u vs %ux%u)", r.sequence, picture.width,
                    picture.height, pw, ph);
          picture = ImageData();
        } else {
          picture.srcWidth = pw;
          picture.srcHeight = ph;
        }
      }
      if (picture.IsValid())
        perf::Log("nav", "thumb disk-hit seq=%u idx=%d %ux%u orig=%ux%u %.1fms", r.sequence, r.index, picture.width,
                  picture.height, picture.srcWidth, picture.srcHeight, perf::NowMs() - d0);
    } else {
      picture = ImageData();
    }
  }

  const double ms = perf::NowMs() - t0;
  job.trace.thumbDecodeMs = static_cast<float>(ms);
  if (!picture.IsValid()) return true;
  if (IsCancelled(&job.token)) {
    // The time spent on dropped stages adds up in wastedMs until a stage is published, which sets
    // it back to 0.
    wastedMs += ms;
    perf::Log("nav", "stale-discard thumb seq=%u idx=%d %.1fms", r.sequence, r.index, ms);
    return false;
  }
  bool logged = false;
  const std::int32_t index = r.byPath ? ResolveAnchorIndex(list, job.path, &logged) : r.index;
  if (Publish(picture, r, index, job.path, job.trace, &job.token, {.firstStage = true})) {
    job.firstStageShown = true;
    wastedMs = 0;
    perf::Log("nav", "publish thumb seq=%u idx=%d %ux%u %.1fms", r.sequence, index, picture.width, picture.height, ms);
  }
  return true;
}

}  // namespace engine
