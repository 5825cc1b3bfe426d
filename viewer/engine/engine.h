#pragma once
// The decode engine: the one object that owns all decoding for the main window. It takes
// requests through a one-slot mailbox, decodes them on its decode thread, keeps decoded
// pictures in its cache, and hands results to the user-interface thread through the
// published slot and the 32-slot event ring, waking the UI through its callback.
//
// Locking: the state behind a lock lives in small classes that own their mutex and offer
// its operations: the request mailbox, the published slot (with the animation slot), the
// event ring, the in-flight claims, the preload pool's failed indices, the retired
// streams and the watchdog's flags. No mutex is reachable from outside; the groups are
// taken one at a time. Events are pushed and the wake callback is called with no engine
// mutex held. The public data members are the configuration the program writes directly
// and the counters every thread reads as atomics.
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/archive/archive_pool.h"
#include "core/decode/anim_set.h"
#include "core/decode/cancel.h"
#include "core/decode/decode_context.h"
#include "core/decode/jpeg_markers.h"
#include "core/decode/png_stream.h"
#include "platform/gfx/prescale_offer.h"
#include "core/decode/source.h"
#include "viewer/engine/archive_pool_access.h"
#include "viewer/engine/archive_ring.h"
#include "viewer/engine/engine_types.h"
#include "viewer/engine/event_ring.h"
#include "viewer/engine/image_cache.h"
#include "viewer/engine/image_dims.h"
#include "viewer/engine/inflight_claims.h"
#include "viewer/engine/preload_state.h"
#include "viewer/engine/shown_decode_gate.h"
#include "viewer/engine/published_slot.h"
#include "viewer/engine/request_mailbox.h"
#include "viewer/engine/retired_streams.h"
#include "viewer/engine/watchdog_signal.h"
#include "viewer/engine/webtoon_types.h"
#include "viewer/metadata/exif_info.h"

namespace filelist {
class FileList;
}  // namespace filelist

namespace engine {

class ThumbPool;
struct DecodeJob;
struct InflightClaim;

// PELLAVO_DECODE_TARGET is exactly "cover": never decode to the fit box. Read once.
bool DecodeTargetForcedCover();
bool DecodeTargetValueForcesCover(const char* value);
// PELLAVO_WATCHDOG_MS (100..60000), else 5000. Read once.
double WatchdogThresholdMs();

// A decimal environment value of 1..15 characters within lo..hi; false otherwise.
bool ParseBoundedEnv(const char* value, unsigned long long lo, unsigned long long hi, unsigned long long* out);
// The removal hold of PELLAVO_REMAP_HOLD_MS for a value: 1..4999 milliseconds, else 0.
unsigned RemapHoldMsFor(const char* value);

// One side of the decode target. Cover: the nearer of the power of two at or below the
// side and its double (256..16384; 0 stays 0). Fit: the next multiple of 64, 256..16384.
std::uint32_t CoverBucketSide(std::uint32_t side);
std::uint32_t FitBucketSide(std::uint32_t side);
// Width in bits 32..63, fit flag in bit 31, height in bits 0..30.
inline std::uint64_t PackTargetBucket(std::uint32_t w, std::uint32_t h, bool fit) {
  return (static_cast<std::uint64_t>(w) << 32) | (fit ? 0x80000000ull : 0) | (h & 0x7FFFFFFFu);
}
inline std::uint32_t BucketWidth(std::uint64_t b) { return static_cast<std::uint32_t>(b >> 32); }
inline std::uint32_t BucketHeight(std::uint64_t b) { return static_cast<std::uint32_t>(b & 0x7FFFFFFFu); }
inline bool BucketFit(std::uint64_t b) { return (b & 0x80000000ull) != 0; }

// The list index a path request's picture belongs to: the listing's start entry when it
// is that file, else -1 (logged once through *logged).
int ResolveAnchorIndex(filelist::FileList* list, const std::wstring& path, bool* logged);

class Engine;

// Where the window drew the shown picture: the grid of its last whole pre-scale, with the
// picture's source size and orientation. A read-ahead picture of the same shape would be
// drawn onto the same grid, so the read-ahead pre-scales it there.
struct ShowPrescalePlan {
  plat::gfx::PrescaleGrid grid;
  std::uint32_t sourceWidth = 0, sourceHeight = 0, orientation = 1;
  bool SameAs(const ShowPrescalePlan& o) const {
    return grid.SameAs(o.grid) && sourceWidth == o.sourceWidth && sourceHeight == o.sourceHeight &&
           orientation == o.orientation;
  }
};

// One second stage of an HDR split, on the decode thread's stack: the request whose SDR
// picture is being completed (replaced when a newer request for the same picture is
// adopted), the index it is published and cached under, its path, the published SDR
// picture (sharing its pixels), the stage's live token (null while none runs), the epoch
// at which adoption last failed, and the number of adoptions.
struct HdrStageJob {
  Engine* engine = nullptr;
  NavRequest request;
  std::int32_t index = -1;
  std::wstring path;
  vrellcore::ImageData sdr;
  vrellcore::CancelToken* token = nullptr;
  std::uint64_t lastTriedEpoch = 0;
  std::uint32_t adoptions = 0;
};

// The pin callback of a second stage's token (user: its HdrStageJob): true when the stage
// has an engine and a live token and the newest request was adopted ("in-stage").
bool HdrStageAdoptCallback(void* stageJob);

// The plan of a sharper re-decode of the shown picture.
struct ZoomUpgradePlan {
  std::uint32_t boxWidth = 0;
  std::uint32_t boxHeight = 0;
  std::uint32_t decodeWidth = 0;
  std::uint32_t decodeHeight = 0;
  const char* why = nullptr;
  bool hdrPending = false;
};

// Each side of a client size rounded to the nearest power of two within 256..16384, ties
// to the smaller.
std::uint32_t ZoomBoxSide(std::uint32_t side);
// Whether a sharpen job's bytes can be decoded by the TurboJPEG path: null, or the reason.
const char* CheckSharpenSource(const ZoomUpgradeJob& job, const std::uint8_t* data, std::uint64_t size);

class Engine {
 public:
  using WakeCallback = void (*)(void* arg);

  Engine(WakeCallback wakeCallback, void* wakeArg);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // --- Lifecycle and configuration (UI thread) ---
  void Start(filelist::FileList* list);
  void Shutdown();
  void SetImageCacheBudgetMB(std::uint32_t mb);
  void SetPreloadWorkers(std::uint32_t n);
  // Before Start: the read-ahead waits until the first picture (or failure) of the session is
  // on the screen, so that its decodes take nothing from that picture's way there.
  void HoldPreloadUntilShown() { preload.SetHeld(true); }
  // UI thread, after a publish or a failure was drawn: the read-ahead goes.
  void ReleasePreloadHold() { preload.SetHeld(false); }
  bool PreloadHeld() { return preload.Held(); }
  bool Started() const { return started; }
  std::uint32_t ImageCacheBudgetMB();
  std::uint32_t PreloadWorkerSetting() const { return manualWorkers.load(); }

  // --- Requests and navigation (UI thread) ---
  void Navigate(std::int32_t index, std::int32_t direction);
  void NavigatePath(const std::wstring& path);
  bool AdoptAnchorRequest(std::int32_t index);
  // Asks for the item as an animation (index < 0: the path alone names it).
  void RequestAnimation(std::int32_t index, const std::wstring& path);
  void UpdateTargetSize(bool renavigate, const char* why = "rule");
  bool PublishedCoversTarget(std::int32_t index, std::uint32_t bucketWidth, std::uint32_t bucketHeight, bool fit);
  std::int32_t CountCachedAhead(std::int32_t from, std::int32_t direction, std::int32_t maxSteps,
                                std::int32_t listCount, bool* hitEnd);
  void PostRequest(const NavRequest& request);
  // The mailbox's pickup without waiting (the decode thread's take): moves the waiting
  // request out; false when none waits.
  bool TakePendingRequest(NavRequest& out);
  // A copy of the request waiting in the mailbox; false when none waits.
  bool PeekPendingRequest(NavRequest& out);
  void KickWatchdog();

  // --- List changes and cache invalidation ---
  // The list's enumeration finished (its thread, or the window's timer for an empty list):
  // caches keyed by index are dropped after a mutation, the ring follows the listing, and
  // FolderEnumDone says whether the shown item must be requested again.
  void OnListSwapped();
  // The ring for an explicit list whose entries all lie in one archive; cleared otherwise.
  void ConfigureExplicitRing();
  // Another source is about to be listed (UI thread): every index-keyed cache is dropped,
  // the ring cleared (its batch cancelled) and the pool's archives closed.
  void PrepareArchiveOpen();
  // Before entries are removed: the decoded cache is frozen so its pictures can be
  // renumbered by ApplyListRemoval; refused (then invalidated) for archive, explicit and
  // enumerating lists and for indices not strictly ascending within the list.
  void ArmListRemoval(const std::int32_t* indices, std::size_t count);
  void ApplyListRemoval();
  // After a colour-pipeline change: every decoded picture is stale; returns the shown index
  // requested again, or -1.
  std::int32_t InvalidateDecodedCache();

  // --- EXIF cache (UI thread; the reader thread and the decoders fill it) ---
  // At most this many records are kept; the oldest inserted goes first.
  static constexpr std::size_t kExifCacheLimit = 512;
  // A copy of the cached metadata record of a list item; false when it is not cached.
  bool TryGetExif(int index, metadata::ExifInfo& out);
  // Asks the reader thread to parse the item (starting it on first use); an empty path
  // does nothing. A request not yet taken is overwritten.
  void QueueExifRead(int index, const std::wstring& path);
  // Forgets the cached record of an index (its file's metadata was rewritten).
  void DropCachedExif(int index);
  // Puts a record into the cache; an index already cached keeps its place in the order.
  void StoreExif(int index, const metadata::ExifInfo& info);
  // The record the reader last published for the panel and its index; false when none.
  bool ReadCurrentExif(metadata::ExifInfo& out, int* index);
  // Empties the cache and its order (a path was opened, the list was swapped), and with
  // publishedToo the record published for the panel (another source is opened).
  void ClearExifCache(bool publishedToo = false);
  // The cached indices in insertion order, oldest first.
  std::vector<int> ExifOrder();
  void ExifReaderMain();

  // --- Two-page views: the right page (UI thread asks; the right-page thread decodes) ---
  // Serves the page from the decoded cache when good enough (force: only when it meets the
  // target), else hands it to the right-page thread. Ignored before Start.
  void RequestRightPage(unsigned index, bool force);
  void RightPageMain();
  // Stores the picture in the right-page slot and announces DualRightReady.
  void PublishRightPage(const vrellcore::ImageData& picture, std::int32_t index, std::uint32_t openGen);
  // The slot: its picture, index (-1 empty) and open generation; the views use it only when
  // the index is theirs and the generation is the engine's openGeneration.
  void ReadRightPage(vrellcore::ImageData& out, std::int32_t* index, std::uint32_t* openGen);
  // Empties the slot; with dropPending the request not yet taken is forgotten too.
  void ClearRightPage(bool dropPending);

  // --- Continuous strip (UI thread starts, stops and takes; loader threads decode) ---
  // The strip view's widths, written before loading starts (decode width 0: full size).
  void SetWebtoonWidths(std::uint32_t decodeWidth, std::uint32_t drawWidth);
  void StartWebtoonLoad();
  void StopWebtoonLoad();
  // The next page in list order; false when the ready queue is empty.
  bool TakeWebtoonPage(vrellcore::ImageData& out, std::int32_t* index);
  // Replaces the pending reloads (the argument is emptied).
  void QueueWebtoonReloads(std::vector<WebtoonReloadRequest>& pages);
  void QueueWebtoonReloads(std::vector<WebtoonReloadRequest>&& pages) { QueueWebtoonReloads(pages); }
  // Pops the oldest reload result and wakes the reload thread; false when none waits.
  bool TakeWebtoonReloadResult(WebtoonPageResult& out);
  // Reads and decodes one page at the strip width (see the algorithm in its file).
  bool FitDecodeWebtoonPage(const std::wstring& path, std::int32_t index, std::uint32_t decodeWidth,
                            std::uint32_t drawWidth, const vrellcore::CancelToken* token, bool useGate, vrellcore::ImageData& out,
                            vrellcore::DecodeStats* stats, const char** shrinkName, double* shrinkMs);
  void WebtoonLoaderMain(std::int32_t worker);
  void WebtoonReloadMain();
  bool StripLoading() const { return stripLoading.load(); }
  // The loader's progress for the strip view: pages delivered and pages of the list (UI thread).
  std::int32_t StripDelivered() const { return stripLoaded.load(); }
  std::int32_t StripTotal() const { return stripCount; }

  // --- Image sizes (UI thread) ---
  // Records the size of a decoded picture of a list item.
  void RememberImageSize(std::int32_t index, const vrellcore::ImageData& picture);
  // The displayed size of a list item: remembered, from the thumbnail disk cache's header or
  // from the file's first bytes; both outputs 0 when false.
  bool GetImageSize(std::int32_t index, std::uint32_t* width, std::uint32_t* height);
  // The remembered size alone, reading neither the disk cache nor the file.
  bool GetKnownImageSize(std::int32_t index, std::uint32_t* width, std::uint32_t* height);

  // --- Thumbnails (UI thread, and a list swap's lead on the listing's thread; the pool is
  // created on the first request) ---
  // Queues the item's thumbnail (lower priority values are more urgent: 0, 1, 2); ignored
  // before Start and for a negative index. ThumbReady announces its arrival.
  void RequestThumb(std::int32_t index, std::uint32_t priority);
  // The same for several items at one priority: one hold of the queue and one wake-up of the
  // pool's workers for them all.
  void RequestThumbs(const std::vector<std::int32_t>& indices, std::uint32_t priority);
  // The thumbnail from the pool's memory cache (shared pixels); false without a pool.
  bool TryGetThumb(std::uint32_t index, vrellcore::ImageData& out);
  // Whether the pool's last decode of the item failed.
  bool IsThumbFailed(std::int32_t index);
  // Drops the pool's queued requests (ThumbPool::CancelRequests); nothing without a pool.
  void CancelThumbRequests();
  // The next list swap asks for the thumbnails of the list's first `count` files (the cells a
  // grid shows of a list it is about to take up) as the listing ends, on the listing's thread,
  // instead of when the window thread comes to the new list; makes the pool now. 0 withdraws
  // a lead not yet taken.
  void LeadThumbsOnNextSwap(int count);
  // Sets useThumbDiskCache and the pool's copy of it.
  void SetThumbDiskCacheEnabled(bool on);
  // The pool's ready callback (its workers): pushes ThumbReady and wakes the UI.
  static void OnThumbReady(Engine* engine, std::int32_t index);

  // --- HDR split: the second stage on the decode thread ---
  // Decodes the deferred HDR rendition from the main decode's bytes and attaches it to the
  // published SDR picture (HdrReady), or logs why the stage was skipped or dropped.
  void RunHdrStage(HdrStageJob& job, const vrellcore::SharedBytes& bytes, vrellcore::HdrSplitJobOwner& split,
                   std::uint64_t cacheGeneration);
  // Takes the newest request over for the stage when it asks for the very same picture.
  bool TryAdoptNewerRequest(HdrStageJob& job, const char* reason);

  // --- Zoom upgrades (UI thread asks; preload workers run the lane) ---
  // Asks for the full-resolution picture of the item.
  void RequestZoomUpgradeFull(unsigned index);
  // Whether a sharper decode of the shown picture S (path P) is due, and its plan.
  bool CheckZoomUpgrade(const std::wstring& path, const vrellcore::ImageData& shown, ZoomUpgradePlan& plan);
  // Asks for a decode covering the box; true when covered (published, queued, or already
  // pending or running with the same box).
  bool RequestZoomUpgradeSharpen(unsigned index, unsigned boxWidth, unsigned boxHeight);
  // Replaces the published picture with an upgrade while epoch e is current (ZoomUpgraded).
  bool PublishZoomUpgrade(const vrellcore::ImageData& picture, std::int32_t index, std::uint64_t e, std::uint32_t openGen,
                          const std::wstring& path, std::uint8_t kind);
  // Runs one zoom-upgrade job on a preload worker thread.
  void RunZoomUpgradeJob(const ZoomUpgradeJob& job);

  // --- Event ring, published slot (producers: any engine thread; consumer: UI thread) ---
  void PushEvent(const EngineEvent& event);
  // The drain's side: the oldest queued event, then one side-slot event per class.
  bool PopEvent(EngineEvent& out);
  // Offers a decoded picture to the published slot; `stage` names a first stage, an SDR picture
  // whose HDR plane is still owed, or a first stage republishing the shown picture (a plain
  // final picture when left empty).
  bool Publish(const vrellcore::ImageData& picture, const NavRequest& request, std::int32_t index,
               const std::wstring& path, foundation::TraceRecord& trace, const vrellcore::CancelToken* token,
               PublishedSlot::Stage stage = {});
  void ReportDecodeFailed(const NavRequest& request, const std::wstring& path);
  bool QueryHandledEpoch(std::uint64_t epoch, EpochInfo& out);
  bool TakeReadyImage(ReadyImage& out);
  // The published slot's stage flags, for the window's follow-ups and its state dump.
  PublishedSlot::StageFacts PublishedStage();
  void MarkPublishedStale();
  void MarkListMutation();

  // --- Animation slot: the decode thread stores a set, the animation player takes it ---
  // Moves the slot's set of the current epoch into out with its list index; a set of an
  // older epoch is emptied and its stream retired (false).
  bool TakeAnimation(vrellcore::AnimSet& out, std::uint32_t* index);
  // Stops a stream nobody plays any more and keeps it for release off the UI thread.
  void RetireAnimStream(std::shared_ptr<vrellcore::AnimStream>&& stream);
  // Releases every retired stream (engine threads and Shutdown only).
  void ReleaseRetiredStreams();
  // The decode thread's entry: stores a decoded set (two frames or more) for the request
  // while its epoch is current and announces AnimationReady; false (stream stopped) when
  // the request was superseded.
  bool PublishAnimation(vrellcore::AnimSet&& set, const NavRequest& request, double decodeMs);

  // --- Metadata cache: parses and keeps an item's metadata from bytes already read ---
  void PrefetchExif(unsigned index, const std::uint8_t* data, std::uint64_t size, const std::wstring& path);

  // --- Preload pool and navigation frontier ---
  // Starts the workers (count from the setting, the processors and the free memory).
  void StartPreloadPool();
  // Stops and joins them; running preloads are cancelled and store nothing.
  void StopPreloadPool();
  // A navigation to anchor in direction (+1 / -1): moves the frontier and wakes the workers.
  void UpdateFrontier(std::int32_t anchor, std::int32_t direction);
  // Both frontier pointers next to the anchor again (the target size or colours changed).
  void RestartFrontier();
  // UI thread, after a paint of the shown picture: the grid it was drawn on. A new one sends
  // the read-ahead over the cached neighbours again, to pre-scale them onto it.
  void SetShowPrescalePlan(const ShowPrescalePlan& plan);
  // Any thread: pre-scales `image` onto the plan's grid when it has the shown picture's shape
  // and no pre-scale for that grid yet; true when it made one.
  bool PrescaleForShow(vrellcore::ImageData& image);
  // Forgets the frontier and the given-up indices and cancels running preloads.
  void ResetPreloadState();
  // The next index to preload by the frontier's rules; false when there is none now.
  bool PickPreloadIndex(std::int32_t& out);
  void PreloadWorkerMain(std::int32_t worker);
  std::int32_t PreloadWorkerCount() const { return workerCount.load(); }
  PreloadState::Frontier ReadFrontier() { return preload.Read(); }
  // True while the decode thread works on a request and the read-ahead gives way to it.
  bool ReadAheadGivesWay() const { return shownGate.IsClosed(); }
  // The worker count for a setting (0 automatic), hardware threads and available bytes
  // (availableKnown false: the memory could not be read).
  static std::int32_t PreloadWorkerCountFor(std::uint32_t manual, unsigned hardwareThreads,
                                            std::uint64_t availableBytes, bool availableKnown);

  // --- In-flight set: one decoder per index ---
  bool ClaimInflight(std::int32_t index);
  void ReleaseInflight(std::int32_t index);
  double WaitInflight(std::int32_t index, const vrellcore::CancelToken& token);
  // The same wait for at most limitMs; true when it ended (the index free, the engine
  // stopping or the token cancelled). *waitedMs gets the time waited.
  bool WaitInflightUpTo(std::int32_t index, const vrellcore::CancelToken& token, double limitMs, double* waitedMs);
  // Whether the index is marked failed for the preload pool.
  bool IsDecodeMarkedFailed(std::int32_t index);
  // A test's hold of a first stage that races a worker's decode, before its decodes (0: none);
  // the stage's cancel ends it, so that a test can have the worker's picture come first.
  std::atomic<unsigned> firstStageHoldMsForTesting{0};

  // The archive ring's decoded-check callback.
  static bool IsCachedForRing(void* engine, std::int32_t index);

  // Wakes the user-interface thread through the callback given at construction.
  void Wake();

  // --- Configuration, written directly by the program (UI thread) ---
  std::uint32_t clientWidth = 0;
  std::uint32_t clientHeight = 0;
  bool decodeFit = false;
  bool twoStageDisplay = true;
  bool openDirectFull = true;
  std::uint8_t hdrSplitKinds = 0;
  std::int32_t jpegFullDecode = 0;
  bool exifPanelShown = false;
  bool useThumbDiskCache = true;
  std::uint32_t archiveRingMB = 256;
  // The continuous strip's active flag: while set the preload pool chooses no work and the
  // target-size rules treat the view as the strip.
  std::atomic<bool> stripActive{false};
  // Deletes every thumbnail disk-cache file and resets the cache's byte total (UI thread).
  void ClearThumbDiskCache();

  // --- Counters: atomics read by every engine thread and the window without a lock ---
  std::atomic<std::uint64_t> epoch{0};
  std::atomic<std::uint64_t> listGeneration{0};
  std::atomic<std::uint32_t> sequence{0};
  std::atomic<std::uint64_t> targetBucket{0};
  std::atomic<std::uint32_t> openGeneration{0};
  std::atomic<std::int32_t> shownIndex{-1};
  std::atomic<bool> reenumPending{false};
  std::atomic<std::uint32_t> navCount{0};
  std::atomic<std::uint64_t> latestRequestedEpoch{0};
  std::atomic<std::uint64_t> handledEpoch{0};
  std::atomic<std::uint64_t> exemptEpoch{0};
  // Target bucket noted at a path request or list mutation (-1: a request was unfinished
  // at a list mutation; -2: the decoded cache was invalidated while no index was shown).
  std::int64_t bucketAtMutation = 0;
  // The expected full-decode time in milliseconds, blended by the decode thread and read by
  // the window's navigation pacing.
  std::atomic<double> decodeMsEstimate{300.0};
  // The index whose full zoom upgrade is being decoded, -1 for none.
  std::atomic<std::int32_t> fullUpgradeIndex{-1};

  // --- Decoded-image cache ---
  ImageCache cache;

  // --- Wiring and archive access ---
  // The file list, null until Start.
  filelist::FileList* list = nullptr;
  // The pool of open archives (also the file list's, for archive listings) and the
  // read-ahead ring. The first engine to start registers its archive source (the pool's
  // view and the ring) as the process default for readers that have no engine at hand.
  std::unique_ptr<vrellarc::ArchivePool> archivePool;
  std::unique_ptr<ArchiveRing> archiveRing;

  // --- Threads' bodies ---
  void DecodeThreadMain();
  void WatchdogMain();
  void ProcessRequest(NavRequest& request);
  // The decode thread's animation branch: reads and decodes the item as an animation and
  // leaves it in the animation slot, or logs why it stays still.
  void ProcessAnimationRequest(NavRequest& request);

 private:
  friend struct EngineTestAccess;

  NavRequest BuildRequest(std::int32_t index, std::int32_t direction);
  // The decode switches and the target size every request carries, and its post time (last).
  void FinishRequest(NavRequest& r) const;
  // Marks a list index failed for the preload pool (at most 4096 indices are kept).
  void MarkDecodeFailed(std::int32_t index);
  // Raises handledEpoch to e, never lowering it; logs when it was already newer.
  void RaiseHandledEpoch(std::uint64_t e);

  // The decode thread's steps for one request, in order. Each returns false when the
  // request ended there (skipped, answered, superseded, failed or stopped).
  // Fills the job: pin, token, trace and path; skips a request without a path.
  bool PickUpRequest(DecodeJob& job);
  // True when the published picture of the item answered the request.
  bool ReusePublishedPicture(DecodeJob& job);
  // True when the decoded cache answered the request.
  bool RecheckCache(DecodeJob& job);
  // Staged publishing: the same picture already on screen, the disk-cache thumbnail of an
  // archive entry before its extraction (then the extraction), and the first stage proper.
  bool PublishFirstStage(DecodeJob& job);
  // The steps of PublishFirstStage; each returns false when the request ended.
  bool SamePictureStage(DecodeJob& job, bool& applied);
  bool PreExtractThumbStage(DecodeJob& job);
  bool FirstStageProper(DecodeJob& job);
  // A JPEG's stage picture: its EXIF thumbnail, or else the reduced decode of the whole file.
  void JpegStagePicture(DecodeJob& job, const std::uint8_t* head, std::size_t headSize,
                        const vrellcore::JpegExifHead& facts, const vrellcore::CancelToken* decodeToken,
                        vrellcore::ImageData& picture);
  // Beside a worker decoding the same JPEG, whether its reduced decode of `fileBytes` would be
  // on screen well before the worker's picture; logs the refusal.
  bool ReducedStageBeatsWorker(const DecodeJob& job, std::uint64_t fileBytes) const;
  void HoldFirstStageForTesting(const vrellcore::CancelToken* token) const;
  // The expected time from a JPEG frame size (kept when the speed is not yet known).
  void RefineExpectedTime(DecodeJob& job, std::uint32_t frameWidth, std::uint32_t frameHeight) const;
  // The same from the frame size in a plain JPEG file's head (kept when it has none).
  void RefineExpectedTimeFromFileHead(DecodeJob& job) const;
  // The disk-cache thumbnail of the job's path; false on a miss.
  bool DiskThumb(DecodeJob& job, vrellcore::ImageData& out);
  // Waits briefly for a newer request before an expensive decode.
  bool CoalesceWithNewer(DecodeJob& job);
  // Claims the index, or waits for the preload worker that holds it and takes its result.
  bool ClaimOrWaitForInflight(DecodeJob& job, InflightClaim& claim);
  // Reads the item's bytes; a failure is reported or discarded.
  bool ReadItem(DecodeJob& job);
  // A plain PNG file decoded while it is read, at the request's target, before any whole read.
  vrellcore::StreamedPng DecodeStreamed(DecodeJob& job);
  // Decodes the bytes at the request's target; a failure is reported or discarded.
  bool DecodeItem(DecodeJob& job);
  // Updates the estimates, hands the bytes to the metadata cache and caches the picture
  // (unless put is false: the second stage of an HDR split caches it).
  void CacheDecoded(DecodeJob& job, bool put = true);
  // Publishes the decoded picture, or logs its discard.
  void PublishDecoded(DecodeJob& job);
  // Publishes a picture found in the slot or the cache as the request's answer.
  void PublishFound(DecodeJob& job, const vrellcore::ImageData& picture);
  // The HDR split's give-up tests: "cache-has-hdr", "shown-has-hdr" or null.
  const char* HdrInlineReason(const DecodeJob& job);
  // Whether the split is wanted for the request at pickup (then logged when given up).
  bool HdrSplitWanted(const DecodeJob& job);
  // Decodes the item; with the split still wanted, the decoders may defer the HDR rendition
  // into split (an animated picture gets it attached at once).
  bool DecodeWithSplit(DecodeJob& job, vrellcore::HdrSplitJobOwner& split);
  // After a decode that deferred its HDR rendition: the SDR publish and the second stage.
  void PublishSplitDecode(DecodeJob& job, vrellcore::HdrSplitJobOwner& split);
  // Whether the pending request p may be adopted by the stage job.
  bool AdoptableBy(const HdrStageJob& job, const NavRequest& p);

  // The ring follows an archive listing or an explicit list inside one archive.
  void ConfigureRingFromList();
  // Makes the thumbnail pool and starts its workers when there is none.
  void EnsureThumbPool();
  // The list swap's part of LeadThumbsOnNextSwap: the first files of the `files` now listed,
  // unless the list's entry `anchor` lies past them.
  void TakeSwapThumbLead(int files, int anchor);

  // Removal remap: the indices armed, the count before, the cache generation it froze.
  std::vector<std::int32_t> removalIndices;
  std::size_t removalCountBefore = 0;
  std::uint64_t removalGeneration = 0;
  bool removalArmed = false;

  // Lifecycle and wiring.
  WakeCallback wakeCallback = nullptr;
  void* wakeArg = nullptr;
  std::thread decodeThread;
  std::thread watchdogThread;
  bool started = false;
  std::atomic<bool> engineStopping{false};
  std::unique_ptr<PooledArchiveAccess> archivePoolAccess;
  vrellcore::ArchiveSource archiveSource;
  bool archiveSourceRegistered = false;

  // Request facts and estimates of the decode thread.
  std::int32_t navDirection = 1;
  std::uint64_t pathRequestEpoch = 0;
  std::atomic<double> latestRequestMs{0};
  std::atomic<double> lastPublishMs{0};
  double decodeMpPerMs = 0.35;
  // What the reduced JPEG decode (the DC terms of the whole entropy data, on the band pool)
  // costs in CPU milliseconds per megabyte of file.
  double stageDcCpuMsPerMb = 12.0;
  double wastedMs = 0;

  // Preload pool settings and estimates.
  std::atomic<std::uint32_t> manualWorkers{0};
  std::atomic<double> avgImageBytes{8388608.0};
  std::atomic<double> avgPreloadMs{0};

  // Preload pool: the workers, the generation that cancels their work when the frontier
  // is reset or the pool stops, and each worker's handle and current index (for the boost
  // the decode thread gives a worker it waits for).
  static constexpr int kMaxPreloadWorkers = 8;
  PreloadState::PickInputs PreloadPickInputs() const;
  // One preload of index i by worker w.
  void PreloadIndex(std::int32_t w, std::int32_t i);
  // The state and steps of one preload (PreloadIndex) and of one zoom-upgrade job
  // (RunZoomUpgradeJob).
  struct PreloadRun;
  struct ZoomLaneRun;
  // Raises the worker decoding index to normal priority; true when one was found.
  bool BoostWorkerFor(std::int32_t index);
  std::vector<std::thread> preloadThreads;
  std::atomic<std::int32_t> workerCount{0};
  std::atomic<std::uint64_t> preloadGeneration{0};
  std::mutex handleMutex;
  std::vector<pthread_t> workerHandles;
  std::mutex prescalePlanMutex;
  ShowPrescalePlan prescalePlan;  // under prescalePlanMutex
  bool prescalePlanSet = false;
  std::atomic<std::int32_t> workerCurrent[kMaxPreloadWorkers] = {-1, -1, -1, -1, -1, -1, -1, -1};
  // When each worker began its current index (perf::NowMs), stored before the index.
  std::atomic<double> workerStartMs[kMaxPreloadWorkers] = {};
  // How long ago a worker began decoding the index; negative when no worker is known to.
  double InflightAgeMs(std::int32_t index) const;
  // The time a worker's decode of the request's index still needs by the running speed;
  // negative when no worker is known to decode it.
  double InflightMsLeft(DecodeJob& job) const;
  std::atomic<double> lastStatLogMs{0};
  // Runs a zoom-upgrade job a worker took and clears its running record after it.
  void DispatchZoomJob(const ZoomUpgradeJob& job);

  // The groups, each with its own mutex, taken one at a time.
  // Published slot and animation slot.
  PublishedSlot slot{epoch, listGeneration, openGeneration};
  // In-flight claims; the preload pool's frontier and given-up indices.
  InflightClaims inflight;
  PreloadState preload;
  // Closed while the decode thread works on a request: the read-ahead gives way.
  ShownDecodeGate shownGate;
  // Retired animation streams, released off the UI thread.
  RetiredStreams retired;
  // The watchdog's stop, kick and parked flags.
  WatchdogSignal watchdogSignal;
  // Request mailbox: the one pending slot.
  RequestMailbox mailbox;
  // Event ring: PushEvent and PopEvent are its two ends.
  EventRing eventRing;
  // Item sizes by path.
  ImageDims dims;
  // The thumbnail pool, made by the first request; stopped by Shutdown.
  std::unique_ptr<ThumbPool> thumbPool;
  // The files LeadThumbsOnNextSwap asked for, taken by the next OnListSwapped.
  std::atomic<int> swapThumbLead{0};

  // Metadata cache and its reader, all under exifMutex (parsing and file access outside it).
  std::mutex exifMutex;
  std::condition_variable exifCv;
  std::unordered_map<int, metadata::ExifInfo> exifCache;
  std::deque<int> exifOrder;
  bool exifReaderStarted = false;
  bool exifReaderStop = false;
  bool exifRequestPending = false;
  int exifRequestIndex = -1;
  std::wstring exifRequestPath;
  metadata::ExifInfo exifCurrent;
  int exifCurrentIndex = -1;
  bool exifCurrentValid = false;
  std::thread exifReaderThread;
  // The summary read of a head, with the path of a plain file for what lies beyond it.
  static void ParseExifBytes(const std::uint8_t* data, std::uint64_t size, const std::wstring& path,
                             metadata::ExifInfo& info);
  void StopExifReader();

  // Right page: the one pending request and the published slot, under rightMutex.
  std::mutex rightMutex;
  std::condition_variable rightCv;
  std::atomic<bool> rightStarted{false};
  bool rightStop = false;
  bool rightPending = false;
  std::int32_t rightPendingIndex = -1;
  std::uint32_t rightPendingOpenGeneration = 0;
  bool rightPendingForce = false;
  vrellcore::ImageData rightPage;
  std::int32_t rightPageIndex = -1;
  std::uint32_t rightPageOpenGeneration = 0xFFFFFFFFu;
  std::thread rightThread;
  // The cached picture can stand for the right page at the target.
  static bool RightPageGoodEnough(const vrellcore::ImageData& e, std::uint64_t bucket, bool fullJpeg);
  void StopRightPage();

  // Continuous strip: loader state under stripMutex.
  std::mutex stripMutex;
  std::condition_variable stripCv;
  std::atomic<bool> stripStop{false};
  std::atomic<bool> stripLoading{false};
  std::atomic<std::uint64_t> stripGeneration{0};
  std::int32_t stripCount = 0;
  std::atomic<std::int32_t> stripLoaded{0};
  std::int32_t stripNext = 0;
  std::int32_t stripAppend = 0;
  std::uint64_t stripBufferedBytes = 0;
  std::int32_t stripWorkers = 0;
  std::int32_t stripActiveWorkers = 0;
  bool stripDone = false;
  std::unordered_map<std::int32_t, vrellcore::ImageData> stripStore;
  std::deque<WebtoonQueuedPage> stripReady;
  std::uint32_t stripDecodeWidth = 0;
  std::uint32_t stripDrawWidth = 0;
  std::vector<std::thread> stripThreads;
  double stripStartMs = 0;
  // Moves the pages that are next in list order into the ready queue (stripMutex held);
  // the events go into the list the caller pushes after unlocking.
  void AppendWebtoonPages(std::vector<EngineEvent>& events);
  // Reload state under reloadMutex.
  std::mutex reloadMutex;
  std::condition_variable reloadCv;
  bool reloadStop = false;
  std::deque<WebtoonReloadRequest> reloadQueue;
  std::int32_t reloadCurrent = -1;
  std::deque<WebtoonPageResult> reloadResults;
  std::thread reloadThread;
};

// Scope guard of a claimed in-flight index.
struct InflightClaim {
  Engine* engine = nullptr;
  std::int32_t index = -1;
  bool claimed = false;
  ~InflightClaim() {
    if (claimed && engine) engine->ReleaseInflight(index);
  }
};

}  // namespace engine
