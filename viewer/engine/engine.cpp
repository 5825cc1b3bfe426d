/*
 * Brings the engine's worker threads and archive access up and down, and parses the environment
 * settings that tune them. The constructor only wires the archive pool, ring and source together;
 * Start publishes that source for the process and then launches the threads, which run until
 * Shutdown stops and joins them. The destructor runs Shutdown first, then withdraws the source and
 * drains the pool, so no engine thread is left when the archives close. Start, Shutdown and the
 * worker setting all test one plain started flag, so they belong on one thread.
 */
#include "viewer/engine/engine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/base/perf_log.h"
#include "viewer/engine/thumb_pool.h"
#include "viewer/foundation/hooks.h"

namespace engine {

using vrellcore::ArchiveSource;
using vrellcore::RegisterEngineArchiveSource;
using vrellcore::UnregisterEngineArchiveSource;

namespace {

// The process-default archive source as this engine family sees it: the first engine to
// start provides it, and the count tells readers whether the default ring is theirs.
std::atomic<ArchiveSource*> g_defaultArchiveSource{nullptr};
std::atomic<int> g_registeredEngines{0};

// Open objects per archive path, shared by the decode thread, the listing and the read-ahead.
constexpr int kArchivePoolCapacity = 4;

}  // namespace

// Accepts plain digits only, so "+5", " 5" and "" fail while "007" gives 7. *out is written on
// success alone, which lets callers keep their own default.
bool ParseBoundedEnv(const char* value, unsigned long long lo, unsigned long long hi, unsigned long long* out) {
  if (!value) return false;
  const size_t len = std::strlen(value);
  // Fifteen digits reach at most 999999999999999, so the sum below cannot overflow 64 bits.
  if (len < 1 || len > 15) return false;
  unsigned long long v = 0;
  for (size_t i = 0; i < len; ++i) {
    if (value[i] < '0' || value[i] > '9') return false;
    v = v * 10 + static_cast<unsigned>(value[i] - '0');
  }
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool DecodeTargetValueForcesCover(const char* v) {
  if (!v) return false;
  const size_t len = std::strlen(v);
  return len >= 1 && len <= 15 && std::strcmp(v, "cover") == 0;
}

bool DecodeTargetForcedCover() {
  static const bool forced = DecodeTargetValueForcesCover(foundation::HookText(foundation::Hook::DecodeTarget));
  return forced;
}

// An out-of-range value is not clamped: "50" gives 5000, not 100. The static is set on the first
// call, so later changes to the setting have no effect.
double WatchdogThresholdMs() {
  static const double ms = [] {
    unsigned long long v = 0;
    return ParseBoundedEnv(foundation::HookText(foundation::Hook::WatchdogMs), 100, 60000, &v) ? static_cast<double>(v)
                                                                                               : 5000.0;
  }();
  return ms;
}

// Members initialise in declaration order, and archivePool is declared before archivePoolAccess,
// so the pool dereferenced here already exists.
Engine::Engine(WakeCallback wake, void* arg)
    : archivePool(std::make_unique<vrellarc::ArchivePool>(kArchivePoolCapacity)),
      archiveRing(std::make_unique<ArchiveRing>()),
      wakeCallback(wake),
      wakeArg(arg),
      archivePoolAccess(std::make_unique<PooledArchiveAccess>(*archivePool)) {
  archiveSource.pool = archivePoolAccess.get();
  archiveSource.ring = archiveRing.get();
}

Engine::~Engine() {
  Shutdown();
  if (archiveSourceRegistered) {
    ArchiveSource* mine = &archiveSource;
    // On failure the exchange overwrites `mine` with the current default, so the unregister call
    // below takes &archiveSource instead. With engines A (the default) and B, destroying B first
    // logs "kept-other"; destroying A first logs "cleared", and B then finds "already-empty".
    const bool cleared = g_defaultArchiveSource.compare_exchange_strong(mine, nullptr);
    UnregisterEngineArchiveSource(&archiveSource);
    const int left = g_registeredEngines.fetch_sub(1) - 1;
    const char* word = cleared ? "cleared" : (g_defaultArchiveSource.load() ? "kept-other" : "already-empty");
    perf::Log("nav", "engine arc source unregistered (default %s, engines left=%d)", word, left);
    archiveSourceRegistered = false;
  }
  // Every archive this engine opened is closed here, waiting for any lease still out.
  archivePool->DrainAll();
}

std::uint32_t Engine::ImageCacheBudgetMB() { return cache.BudgetMB(); }

void Engine::SetImageCacheBudgetMB(std::uint32_t mb) { cache.SetBudgetMB(std::clamp<std::uint32_t>(mb, 200, 16384)); }

// Values outside 1..8 become 0, the automatic count: 12 is stored as 0, and nothing restarts if 0
// was already set. Before Start the value is only stored, for StartPreloadPool to read. A restart
// blocks the caller until the old workers have been joined.
void Engine::SetPreloadWorkers(std::uint32_t n) {
  if (n < 1 || n > 8) n = 0;
  if (manualWorkers.exchange(n) == n || !started) return;
  const double t0 = perf::NowMs();
  StopPreloadPool();
  const double joinMs = perf::NowMs() - t0;
  StartPreloadPool();
  preload.WakeAll();
  perf::Log("nav", "preload workers setting=%d — pool restart (join %.1fms)", static_cast<int>(n), joinMs);
}

bool Engine::IsCachedForRing(void* engine, std::int32_t index) {
  Engine* e = static_cast<Engine*>(engine);
  // Looks at exactly one entry: for index 7 it steps once forward from 6 in a list taken to have 8
  // entries, so only 7 can be counted.
  return e->CountCachedAhead(index - 1, +1, 1, index + 1, nullptr) == 1;
}

void Engine::Start(filelist::FileList* fileList) {
  if (started) return;
  list = fileList;
  started = true;
  // Widened before multiplying, since 4096 MB times 1048576 would wrap to 0 in 32 bits.
  archiveRing->SetBudget(static_cast<std::uint64_t>(archiveRingMB) * 1048576u);
  archiveRing->Start(archivePool.get(), &Engine::IsCachedForRing, this);

  // Shutdown leaves the source registered and only the destructor removes it, so this flag keeps
  // an engine from being counted twice.
  if (!archiveSourceRegistered) {
    const int engines = g_registeredEngines.fetch_add(1) + 1;
    ArchiveSource* none = nullptr;
    g_defaultArchiveSource.compare_exchange_strong(none, &archiveSource);
    RegisterEngineArchiveSource(&archiveSource);
    perf::Log("nav", "engine arc source registered as process default (engines=%d)", engines);
    archiveSourceRegistered = true;
  }

  unsigned long long kinds = 0;
  if (ParseBoundedEnv(foundation::HookText(foundation::Hook::HdrSplit), 0, 7, &kinds)) {
    hdrSplitKinds = static_cast<std::uint8_t>(kinds);
    perf::Log("hdr-split", "engine kinds=%u (env)", static_cast<unsigned>(hdrSplitKinds));
  }

  // The list, ring and split kinds are set before this point because the new threads may read them
  // at once.
  decodeThread = std::thread(&Engine::DecodeThreadMain, this);
  watchdogThread = std::thread(&Engine::WatchdogMain, this);
  StartPreloadPool();

  perf::Log("nav", "engine start (decode thread 1 + watchdog + preload pool + arc ring)");
  if (DecodeTargetForcedCover()) perf::Log("nav", "decode-fit forced off (PELLAVO_DECODE_TARGET=cover)");
}

void Engine::Shutdown() {
  // The side feeds first: the strip loaders, the right-page thread and the metadata reader
  // (which may run before Start).
  StopWebtoonLoad();
  StopRightPage();
  StopExifReader();
  if (!started) return;
  // The stop flag and the raised counters come before the wake-ups, so a thread that wakes already
  // sees that its work is over.
  engineStopping.store(true);
  epoch.fetch_add(1);
  listGeneration.fetch_add(1);
  mailbox.Stop();
  watchdogSignal.Stop();
  inflight.WakeAll();
  // Readers waiting in the ring wake and fail; its batch is cancelled and its thread joined.
  archiveRing->Stop();
  if (thumbPool) thumbPool->Shutdown();
  if (decodeThread.joinable()) decodeThread.join();
  if (watchdogThread.joinable()) watchdogThread.join();
  StopPreloadPool();
  // Done after the decode thread is joined, as that thread could otherwise store another
  // animation. Retiring comes before releasing so that this last stream is freed too.
  RetireAnimStream(slot.ClearAnimation());
  ReleaseRetiredStreams();
  started = false;
  perf::Log("nav", "engine shutdown (threads joined)");
}

// Names are looked up by position, so their order must match the enum's values; a kind of 12 or
// more gives "?".
const char* EngineEventKindName(std::uint8_t kind) {
  static const char* const kNames[] = {"ImageReady",   "DualRightReady", "ThumbReady",
                                       "WebtoonChunk", "ExifDone",       "FolderEnumDone",
                                       "DecodeFailed", "AnimationReady", "ZoomUpgraded",
                                       "SemanticIndexProgress", "SemanticIndexDone", "HdrReady"};
  return kind < sizeof(kNames) / sizeof(kNames[0]) ? kNames[kind] : "?";
}

int StickyClassOf(std::uint8_t kind) {
  switch (static_cast<EngineEventKind>(kind)) {
    case EngineEventKind::ImageReady: return 0;
    case EngineEventKind::DualRightReady: return 1;
    case EngineEventKind::ThumbReady: return 2;
    case EngineEventKind::ZoomUpgraded: return 3;
    default: return -1;
  }
}

}  // namespace engine
