#pragma once
// Per-thread decode state, the process-wide decode switches, and the HDR split: deferred
// building of an image's HDR side plane after its 8-bit picture has been published.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/decode/image_data.h"

namespace vrellcore {

enum ThreadColorMode : int32_t { ToTarget = 0, StashIcc = 1, SrgbArtifact = 2 };

// Hook kind values (bits of HdrSplitJob::kinds).
constexpr uint8_t kHdrKindGainMap = 1;
constexpr uint8_t kHdrKindTransfer = 2;

using HdrHook = std::function<bool(const uint8_t* data, uint64_t size, ImageData& image, const CancelToken* cancel)>;

struct HdrSplitJob {
  uint8_t kinds = 0;
  uint8_t hookKind = 0;
  const char* hookName = nullptr;
  HdrHook hook;
  const char* fallbackName = nullptr;
  HdrHook fallback;
  bool registered = false;
};

struct HdrSplitJobDeleter {
  void operator()(HdrSplitJob* job) const;
};
using HdrSplitJobOwner = std::unique_ptr<HdrSplitJob, HdrSplitJobDeleter>;

struct DecodeThreadContext {
  bool colorHandled = false;
  int32_t colorMode = ToTarget;
  std::vector<uint8_t> stashedIcc;
  HdrSplitJob* pendingHdrJob = nullptr;
  HdrSplitJob* registeredHdrJob = nullptr;
  int32_t hdrSplitSuppression = 0;
  int32_t workerScopeDepth = 0;
};

DecodeThreadContext& ThreadDecodeContext();

// Process-wide switches written by the UI and read by every decode without a lock.
extern std::atomic<bool> hdrDecodeOn;
extern std::atomic<float> hdrDecodeBoost;
// Display peak over 203 cd/m2 for PQ content shown at absolute luminance; 0 while HDR
// output is off. Written by the main window whenever it re-reads the display.
extern std::atomic<float> pqAbsoluteBoost;
void SetHdrDecode(bool on, float boost);
void SetPqAbsoluteBoost(float boost);
// PngDecoder setting: 0 automatic, 1 own PNG decoder, 2 platform imaging component.
void SetPngDecoderChoice(int choice);
int PngDecoderChoice();

// Colour management on/off (raises the colour-target generation when it changes).
void SetColorManagement(int on);
void ResetThreadColorDeferral();

// Creates the job for the thread's next decode. Only a job that accepts some hook
// kind is registered; a job without kinds leaves decoders building planes inline.
HdrSplitJobOwner& BeginHdrSplitJob(HdrSplitJobOwner& out, uint32_t kinds);
bool RunHdrSplit(HdrSplitJobOwner& job, const uint8_t* data, uint64_t size, ImageData& image,
                 const CancelToken* cancel);
void ResetHdrSplitJob(HdrSplitJob* job);

void BeginHdrSplitSuppression();
void EndHdrSplitSuppression();
void EnterWorkerThreadScope();
void LeaveWorkerThreadScope();

// Installs a primary hook in the thread's pending job when that job accepts the kind,
// has no hook yet, HDR decoding is on and the thread is not suppressed.
bool InstallHdrHook(uint8_t kindValue, const char* name, HdrHook hook);
bool RegisterHeifToneMapFallback();

// True when a decoder on this thread may build HDR planes at all.
bool ThreadMayBuildHdr(const CancelToken* cancel);
// Whether the thread's pending split job takes this kind and has no hook yet: the decoder
// then hands the job a capture and the split builds the HDR plane after the SDR publish.
bool SplitJobWaitsForHook(uint8_t kind);
// Builds the HDR plane at once, or, when the pending split job waits for a transfer hook,
// registers a copy of the capture with it instead (a refused or failed registration builds).
template <typename Capture, typename Register, typename Build>
void DeferOrBuildTransferPlane(const Capture& capture, Register&& registerHook, Build&& build) {
  bool deferred = false;
  if (SplitJobWaitsForHook(kHdrKindTransfer)) {
    try {
      Capture moved = capture;
      deferred = registerHook(std::move(moved));
    } catch (...) {
      deferred = false;
    }
  }
  if (!deferred) build(capture);
}

}  // namespace vrellcore
