/*
 * Holds the decode switches shared by all threads, the state private to each thread, and the life
 * of an HDR split job. BeginHdrSplitJob creates a job and notes it in the thread's context, a
 * decoder puts a hook into the pending job through InstallHdrHook, and RunHdrSplit later runs that
 * hook and moves the resulting plane into the picture. The context holds raw pointers to jobs
 * owned by the caller, so both running and deleting a job clear them.
 */
#include "core/decode/decode_context.h"

#include "core/base/perf_log.h"
#include "core/decode/color_target.h"

namespace vrellcore {

std::atomic<bool> hdrDecodeOn{false};
std::atomic<float> hdrDecodeBoost{4.0f};
std::atomic<float> pqAbsoluteBoost{0.0f};

namespace {
std::atomic<int> g_pngDecoderChoice{0};
}

DecodeThreadContext& ThreadDecodeContext() {
  thread_local DecodeThreadContext ctx;
  return ctx;
}

void SetHdrDecode(bool on, float boost) {
  hdrDecodeBoost.store(boost, std::memory_order_relaxed);
  // The switch is stored last with release order, so a thread that reads it as on with acquire
  // also sees the boost stored before it.
  hdrDecodeOn.store(on, std::memory_order_release);
}

void SetPqAbsoluteBoost(float boost) { pqAbsoluteBoost.store(boost, std::memory_order_relaxed); }

void SetPngDecoderChoice(int choice) { g_pngDecoderChoice.store(choice, std::memory_order_relaxed); }
int PngDecoderChoice() { return g_pngDecoderChoice.load(std::memory_order_relaxed); }

void SetColorManagement(int on) {
  uint64_t gen = 0;
  {
    std::lock_guard<std::mutex> lock(ColorTargetMutex());
    const bool want = on != 0;
    // Setting the same value again returns early and leaves the generation alone. The exchange and
    // the increment share the lock, so a holder of that mutex cannot see the new setting with the
    // old generation.
    if (colorManagementOn.exchange(want) == want) return;
    gen = targetGeneration.fetch_add(1) + 1;
  }
  perf::Log("convert", "color-target cm=%d gen=%llu", on != 0 ? 1 : 0, static_cast<unsigned long long>(gen));
}

void ResetThreadColorDeferral() {
  DecodeThreadContext& ctx = ThreadDecodeContext();
  ctx.colorMode = ToTarget;
  ctx.stashedIcc.clear();
  // Clearing alone would keep the capacity, and a long-lived thread would hold on to the memory of
  // its largest profile.
  ctx.stashedIcc.shrink_to_fit();
}

// Removes the raw pointers before the job dies. The context is the calling thread's, so a job that
// is still registered must be released on the thread that began it. Comparing first protects a
// newer job that has taken the slot.
void HdrSplitJobDeleter::operator()(HdrSplitJob* job) const {
  if (!job) return;
  if (job->registered) {
    DecodeThreadContext& ctx = ThreadDecodeContext();
    if (ctx.registeredHdrJob == job) ctx.registeredHdrJob = nullptr;
    if (ctx.pendingHdrJob == job) ctx.pendingHdrJob = nullptr;
  }
  delete job;
}

HdrSplitJobOwner& BeginHdrSplitJob(HdrSplitJobOwner& out, uint32_t kinds) {
  // The previous job goes first, so its deleter clears the context before the new one is entered.
  // If allocation fails, out stays empty and RunHdrSplit answers false for it.
  out.reset();
  HdrSplitJob* job = new (std::nothrow) HdrSplitJob();
  if (!job) return out;
  job->kinds = static_cast<uint8_t>(kinds & 3);
  out.reset(job);
  if (job->kinds != 0) {
    job->registered = true;
    ThreadDecodeContext().registeredHdrJob = job;
  }
  return out;
}

void ResetHdrSplitJob(HdrSplitJob* job) {
  if (!job) return;
  job->hookKind = 0;
  job->hookName = nullptr;
  job->hook = nullptr;
  job->fallback = nullptr;
  job->fallbackName = nullptr;
}

namespace {

bool HasPlane(const ImageData& img) { return img.hdr != nullptr && img.hdrWidth != 0 && img.hdrHeight != 0; }

void MovePlane(ImageData& from, ImageData& to) {
  to.hdr = std::move(from.hdr);
  to.hdrWidth = from.hdrWidth;
  to.hdrHeight = from.hdrHeight;
  to.hdrMaxComp = from.hdrMaxComp;
  to.hdrWhiteScale = from.hdrWhiteScale;
}

// An exception from a hook counts as a plain failure, so the fallback can still get its turn.
bool RunHook(const HdrHook& hook, const uint8_t* data, uint64_t size, ImageData& copy, const CancelToken* cancel) {
  try {
    return hook(data, size, copy, cancel);
  } catch (...) {
    return false;
  }
}

}  // namespace

// Answers true only when a plane was moved into image; on every other path image is unchanged.
bool RunHdrSplit(HdrSplitJobOwner& owner, const uint8_t* data, uint64_t size, ImageData& image,
                 const CancelToken* cancel) {
  HdrSplitJob* job = owner.get();
  if (!job) return false;
  // Unregistering before the hook runs keeps a decoder called from inside it from finding this
  // same job and installing into it.
  if (job->registered) {
    DecodeThreadContext& ctx = ThreadDecodeContext();
    if (ctx.registeredHdrJob == job) ctx.registeredHdrJob = nullptr;
    if (ctx.pendingHdrJob == job) ctx.pendingHdrJob = nullptr;
    job->registered = false;
  }
  if (job->hookKind == 0 || !job->hook || !data || size == 0) return false;

  // Both hooks are consumed by this run whatever it answers.
  struct Consume {
    HdrSplitJob* j;
    ~Consume() { ResetHdrSplitJob(j); }
  } consume{job};

  if (!hdrDecodeOn.load(std::memory_order_acquire) || ThreadDecodeContext().hdrSplitSuppression > 0) return false;
  if (IsCancelled(cancel)) return false;

  // Hooks work on a copy, so whatever else they change is dropped and only the plane and its
  // fields are taken over.
  ImageData copy = image;
  if (RunHook(job->hook, data, size, copy, cancel) && HasPlane(copy)) {
    MovePlane(copy, image);
    return true;
  }
  // The fallback runs only if the first hook left no plane at all, and it receives the same copy,
  // including any changes that hook made.
  if (!HasPlane(copy) && job->fallback && !IsCancelled(cancel)) {
    perf::Log("hdr-split", "fallback %s after %s", job->fallbackName ? job->fallbackName : "?",
              job->hookName ? job->hookName : "?");
    if (RunHook(job->fallback, data, size, copy, cancel) && HasPlane(copy)) {
      MovePlane(copy, image);
      return true;
    }
  }
  return false;
}

// A counter rather than a flag, so suppressed sections can nest; each begin needs its end on the
// same thread.
void BeginHdrSplitSuppression() { ++ThreadDecodeContext().hdrSplitSuppression; }
void EndHdrSplitSuppression() { --ThreadDecodeContext().hdrSplitSuppression; }
void EnterWorkerThreadScope() { ++ThreadDecodeContext().workerScopeDepth; }
void LeaveWorkerThreadScope() { --ThreadDecodeContext().workerScopeDepth; }

bool InstallHdrHook(uint8_t kindValue, const char* name, HdrHook hook) {
  DecodeThreadContext& ctx = ThreadDecodeContext();
  HdrSplitJob* job = ctx.pendingHdrJob;
  // The first hook wins: once hookKind is set, later installs are refused until the job is reset.
  // A false answer tells the caller that its hook was not taken.
  if (!job || !(job->kinds & kindValue) || job->hookKind != 0) return false;
  if (!hdrDecodeOn.load(std::memory_order_acquire) || ctx.hdrSplitSuppression > 0) return false;
  job->hook = std::move(hook);
  job->hookKind = kindValue;
  job->hookName = name;
  return true;
}

bool RegisterHeifToneMapFallback() {
  HdrSplitJob* job = ThreadDecodeContext().pendingHdrJob;
  if (!job || job->hookKind == 0) return false;
  job->fallback = [](const uint8_t*, uint64_t, ImageData&, const CancelToken*) { return false; };
  job->fallbackName = "heif-tmap";
  return true;
}

// Does not look at the HDR switch or at suppression, so InstallHdrHook can still refuse after a
// true answer here.
bool SplitJobWaitsForHook(uint8_t kind) {
  const HdrSplitJob* job = ThreadDecodeContext().pendingHdrJob;
  return job && (job->kinds & kind) && job->hookKind == 0;
}

bool ThreadMayBuildHdr(const CancelToken* cancel) {
  return hdrDecodeOn.load(std::memory_order_acquire) && ThreadDecodeContext().hdrSplitSuppression == 0 &&
         !IsCancelled(cancel);
}

}  // namespace vrellcore
