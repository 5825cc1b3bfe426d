// The colour picker's value of the file itself: the shown file decoded a second time at full
// size, with its pixels as stored and its embedded profile set aside, on one worker thread with
// one waiting slot (newest wins), under a share of the memory budget. The result comes back as
// a posted record and is taken only by the request still awaited for the image still shown.
#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "core/base/image_budget.h"
#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "core/decode/cancel.h"
#include "core/decode/decode_context.h"
#include "core/decode/dispatch.h"
#include "core/decode/source.h"
#include "platform/window/window.h"
#include "viewer/filelist/file_list.h"
#include "viewer/region/crop_pipeline.h"
#include "viewer/region/crop_rules.h"
#include "viewer/region/picker_state.h"
#include "viewer/region/region_host.h"
#include "viewer/region/region_tools.h"

using app::AppContext;

namespace region::colorpicker {
namespace {

// One decode order, handed by value to the worker so that it reads nothing from the picker's state
// while decoding. `shownPath` is what the answer is later compared with; `readPath` is what is
// actually read.
struct SourceRequest {
  HWND owner = nullptr;
  int id = 0;
  int listIndex = -1;
  std::wstring shownPath;
  std::wstring readPath;
  // Filled in by StartSourceWorker just before the thread begins, not when the request is made.
  std::uint64_t generation = 0;
};

// Shared by the picker's side and the worker. The worker touches just the three atomics; `thread`,
// `queued` and `idCounter` have no lock and must stay with the calling side.
struct SourceWorkerSlot {
  std::thread thread;
  // Claimed with exchange(true) before a worker is started and cleared by the worker itself once
  // its decode is over.
  std::atomic<bool> busy{false};
  std::atomic<std::uint64_t> generation{0};
  std::atomic<bool> postingAllowed{false};
  std::optional<SourceRequest> queued;
  int idCounter = 0;
};

SourceWorkerSlot& Slot() {
  static SourceWorkerSlot slot;
  return slot;
}

// 2 GiB as the bound for a plausible size, and 512 MiB as the most that one source decode may
// take.
constexpr std::uint64_t kMaxSourceBytes = 0x80000000ull;
constexpr std::uint64_t kSourceBudgetCap = 0x20000000ull;

void SourceDecodeWorker(SourceRequest req) {
  SourceWorkerSlot& slot = Slot();
  const double t0 = perf::NowMs();
  // Owned here until it is either posted or deleted at the end; failed and cancelled decodes take
  // the same way out.
  auto* result = new SourceResult;
  result->id = req.id;
  result->listIndex = req.listIndex;
  result->shownPath = std::move(req.shownPath);
  {
    // The decoders keep the file's pixels and stash its embedded profile.
    vrellcore::DecodeThreadContext& dc = vrellcore::ThreadDecodeContext();
    dc.colorMode = vrellcore::StashIcc;
    dc.stashedIcc.clear();
    struct ResetOnExit {
      ~ResetOnExit() { vrellcore::ResetThreadColorDeferral(); }
    } reset;
    vrellcore::CancelToken token;
    // The token compares the shared counter with the value this worker started at, so one
    // increment cancels it.
    token.supersedeCounter = &slot.generation;
    token.supersedeStart = req.generation;
    const std::wstring ext = region::search::SourceExtension(req.readPath);
    vrellcore::SharedBytes bytes;
    vrellcore::ImageData image;
    // Each step runs only if the one before it succeeded; any failure leaves `ok` false.
    if (vrellcore::ReadSourceBytes(req.readPath, req.listIndex, bytes, nullptr, nullptr, &token, nullptr) &&
        bytes.data &&
        vrellcore::LoadImageFromMemory(bytes.data.get(), bytes.size, 0, 0, vrellcore::ScaleMode::Cover, image, nullptr,
                                       &token, ext.empty() ? nullptr : ext.c_str()) &&
        image.pixels && image.width && image.height) {
      result->ok = true;
      result->image = std::move(image);
      // Taken inside the block, before the thread's colour state is reset on exit.
      result->icc = std::move(dc.stashedIcc);
    }
    dc.colorMode = vrellcore::ToTarget;
  }
  result->decodeMs = perf::NowMs() - t0;
  const bool ok = result->ok;
  // Cleared before posting: OnSourceDecoded starts the queued request only if it can claim this
  // flag, and would otherwise leave it waiting.
  slot.busy.store(false, std::memory_order_release);
  // A failed post frees the record itself.
  if (slot.postingAllowed.load())
    region::host::PostPickerSource(req.owner, ok, result);
  else delete result;
}

// Starts the worker for a request whose busy flag the caller holds; a thread that cannot be
// created leaves the picker's source failed instead of ending the viewer.
void StartSourceWorker(AppContext& ctx, SourceRequest&& req) {
  SourceWorkerSlot& slot = Slot();
  // Assigning to a joinable std::thread ends the process, so the finished one is joined first. The
  // wait is short, since a free busy flag means its decode is already over.
  if (slot.thread.joinable()) {
    if (slot.thread.get_id() == std::this_thread::get_id()) std::terminate();
    slot.thread.join();
  }
  slot.postingAllowed.store(true);
  req.generation = slot.generation.load();
  // Copied now because `req` is moved from before the handler needs it.
  const int id = req.id;
  try {
    slot.thread = std::thread(SourceDecodeWorker, std::move(req));
  } catch (const std::system_error& e) {
    slot.busy.store(false);
    PickerState& s = State();
    // Only a request still awaited may change the state shown.
    if (s.pendingId == id) {
      s.pendingId = 0;
      s.sourceState = SourceState::Failed;
    }
    perf::Log("picker", "src thread failed (%s)", e.what());
    if (HWND w = region::host::Window(ctx)) InvalidateRect(w, nullptr, FALSE);
  }
}

}  // namespace

void StartSourceDecode(AppContext& ctx) {
  PickerState& s = State();
  SourceWorkerSlot& slot = Slot();
  const vrellcore::ImageData& record = ShownRecord(ctx);
  // Without colour management and without downscaling, the displayed pixels already are the
  // file's. A `srcWidth` of 0 counts as not reduced; a record 2000 wide with `srcWidth` 6000 goes
  // on to a decode.
  if (region::host::Settings(ctx).values.ColorManagement == 0 &&
      (record.srcWidth == 0 || record.srcWidth == record.width) &&
      (record.srcHeight == 0 || record.srcHeight == record.height)) {
    s.sourceState = SourceState::DisplayIsSource;
    return;
  }
  int w = 0, h = 0;
  ReferenceSize(ctx, w, h);
  // Negative sizes become 0 before the unsigned conversion, which would otherwise make them huge.
  const std::uint64_t bytes = static_cast<std::uint64_t>(std::max(w, 0)) * static_cast<std::uint64_t>(std::max(h, 0)) * 4;
  const bool qualifies = w >= 1 && w <= 65536 && h >= 1 && h <= 65536 && bytes <= kMaxSourceBytes;
  // With a memory budget of 1 GiB the share is 256 MiB: 8000 x 8000 x 4 = 256,000,000 bytes
  // passes, 9000 x 9000 x 4 = 324,000,000 is Oversize.
  const std::uint64_t budget = std::min<std::uint64_t>(vrellcore::ImageMemoryBudget() / 4, kSourceBudgetCap);
  if (!qualifies || bytes > budget) {
    s.sourceState = SourceState::Oversize;
    perf::Log("picker", "src oversize %ux%u bytes=%zu budget=%llu", static_cast<unsigned>(w), static_cast<unsigned>(h),
              static_cast<std::size_t>(qualifies ? bytes : 0), static_cast<unsigned long long>(budget));
    return;
  }
  SourceRequest req;
  req.owner = region::host::Window(ctx);
  // Ids start at 1, which leaves 0 in `pendingId` to mean that nothing is awaited.
  req.id = ++slot.idCounter;
  req.listIndex = region::host::CurrentIndex(ctx);
  req.shownPath = region::search::CurrentEntryPath(ctx);
  req.readPath =
      req.listIndex < 0 ? req.shownPath : region::host::List(ctx).PathAt(static_cast<std::size_t>(req.listIndex));
  if (req.readPath.empty()) {
    s.sourceState = SourceState::Failed;
    return;
  }
  s.pendingId = req.id;
  s.sourceState = SourceState::Loading;
  // While a worker runs, the request replaces whatever was waiting; that worker's posted result
  // then starts it.
  if (slot.busy.exchange(true)) {
    slot.queued = std::move(req);
    return;
  }
  StartSourceWorker(ctx, std::move(req));
}

// Takes ownership of `result`, which may be null. Besides storing the value it moves the queue on,
// so it must run for outdated results too.
void OnSourceDecoded(AppContext& ctx, SourceResult* result) {
  PickerState& s = State();
  SourceWorkerSlot& slot = Slot();
  if (result) {
    const int current = region::host::CurrentIndex(ctx);
    if (s.pendingId == 0 || s.pendingId != result->id) {
      // A dismissed picker's result.
    } else if (result->listIndex != current || result->shownPath != region::search::CurrentEntryPath(ctx)) {
      perf::Log("picker", "src ui-drop idx=%d (ui=%d)", result->listIndex, current);
    } else {
      s.pendingId = 0;
      const vrellcore::ImageData& img = result->image;
      if (result->ok && img.pixels && img.width && img.height) {
        // A decoder that reduced the picture gives blended pixels, not the stored ones, so the
        // image is refused.
        if ((img.srcWidth && img.srcWidth != img.width) || (img.srcHeight && img.srcHeight != img.height)) {
          s.sourceState = SourceState::Oversize;
          perf::Log("picker", "src downgraded %ux%u (orig %ux%u)", img.width, img.height, img.srcWidth, img.srcHeight);
        } else {
          s.sourceImage = std::move(result->image);
          s.sourceIcc = std::move(result->icc);
          s.sourceState = SourceState::Ready;
          perf::Log("picker", "src ready %ux%u decode=%.1fms icc=%zu", s.sourceImage.width, s.sourceImage.height,
                    result->decodeMs, s.sourceIcc.size());
        }
      } else {
        s.sourceState = SourceState::Failed;
        perf::Log("picker", "src failed decode=%.1fms", result->decodeMs);
      }
      if (HWND w = region::host::Window(ctx)) InvalidateRect(w, nullptr, FALSE);
    }
    delete result;
  }
  if (!slot.queued) return;
  // A waiting request is worth starting only while the picker awaits its id: with 3 queued, a
  // `pendingId` of 0 or 4 drops it.
  if (slot.queued->id != s.pendingId) {
    slot.queued.reset();
    return;
  }
  if (slot.busy.exchange(true)) return;
  SourceRequest req = std::move(*slot.queued);
  slot.queued.reset();
  StartSourceWorker(ctx, std::move(req));
}

// Does not wait for the worker. Its late result no longer matches `pendingId` and is deleted by
// OnSourceDecoded.
void CancelSourceDecode(AppContext&) {
  PickerState& s = State();
  SourceWorkerSlot& slot = Slot();
  if (s.pendingId == 0 && !slot.queued) return;
  s.pendingId = 0;
  slot.queued.reset();
  slot.generation.fetch_add(1);
  // A worker waiting for an archive entry gives up now rather than at its next look.
  vrellcore::WakeArchiveReaders();
}

// Posting is turned off and the generation raised before the join, so the decode can stop early
// instead of being waited out, and a result finished after that is deleted by the worker.
void Shutdown() {
  SourceWorkerSlot& slot = Slot();
  slot.postingAllowed.store(false);
  slot.queued.reset();
  slot.generation.fetch_add(1);
  vrellcore::WakeArchiveReaders();
  if (slot.thread.joinable()) {
    const double t0 = perf::NowMs();
    slot.thread.join();
    const double ms = perf::NowMs() - t0;
    if (ms > 1) perf::Log("picker", "shutdown join %.0fms (cancelled)", ms);
  }
  slot.busy.store(false);
}

}  // namespace region::colorpicker
