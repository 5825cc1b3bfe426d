/*
 * Turns the bytes of an animated image into an AnimSet by matching the leading bytes to a
 * container and running the route that serves it. DecodeAnimation drives a decode: it publishes
 * the display box for its thread, computes the memory budget and calls the route. The route can
 * ask StreamReduction for a factor, which reads that box, so the question has to come from the
 * decoding thread. The table of replaced routes is shared by all threads through atomics, while
 * the box is private to each thread.
 */
#include "core/decode/anim_decode.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/base/hooks.h"
#include "core/base/image_budget.h"
#include "core/base/perf_log.h"
#include "core/decode/png_reduce.h"
#include "core/decode/ugoira_reader.h"

namespace vrellcore {

namespace {

constexpr uint64_t kMiB = 1048576ull;
constexpr uint64_t kEnvBudgetMaxMB = 16384;
constexpr uint64_t kMinBudget = 256 * kMiB;
constexpr uint64_t kMaxBudget = 2048 * kMiB;
constexpr uint64_t kUnknownMemoryBudget = 512 * kMiB;
constexpr int kContainerCount = 5;

bool GifRoute(const AnimBytes& bytes, uint64_t size, uint64_t budget, AnimSet& out, const CancelToken* cancel,
              const char** mode) {
  return LoadWicAnimation(bytes, size, true, budget, out, cancel, mode);
}

// Indexed by the container code; an entry left null serves the format's own route.
std::array<std::atomic<AnimRoute>, kContainerCount>& ReplacedRoutes() {
  static std::array<std::atomic<AnimRoute>, kContainerCount> routes{};
  return routes;
}

AnimRoute OwnRoute(AnimContainer c) {
  switch (c) {
    case AnimContainer::Gif: return &GifRoute;
    case AnimContainer::Png: return &LoadApngAnimation;
    case AnimContainer::Webp: return &LoadWebpAnimation;
    case AnimContainer::Avif: return &LoadAvifAnimation;
    case AnimContainer::Zip: return InstalledUgoiraAnimationRoute();
    case AnimContainer::None: break;
  }
  return nullptr;
}

AnimRoute RouteOf(AnimContainer c) {
  const int i = static_cast<int>(c);
  // None has the code 5, equal to kContainerCount, so an unrecognised file stops here instead of
  // indexing past the table.
  if (i < 0 || i >= kContainerCount) return nullptr;
  // Acquire pairs with the exchange in ReplaceAnimRoute, so a decode already running keeps the
  // pointer it loaded and later ones see the new route.
  const AnimRoute replaced = ReplacedRoutes()[static_cast<size_t>(i)].load(std::memory_order_acquire);
  return replaced ? replaced : OwnRoute(c);
}

// The box of the decode this thread runs; the routes read it when they stream.
thread_local AnimBox tShownBox;

size_t FrameCountOf(const AnimSet& set) { return set.stream ? set.stream->FrameCount() : set.frames.size(); }

}  // namespace

AnimContainer RecognizeAnimContainer(const uint8_t* d, uint64_t size) {
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  static const uint8_t kZip[4] = {0x50, 0x4B, 0x03, 0x04};
  // The furthest comparison below reads bytes 8 to 11, so 12 bytes cover every signature.
  if (!d || size < 12) return AnimContainer::None;
  if (std::memcmp(d, "GIF8", 4) == 0) return AnimContainer::Gif;
  if (std::memcmp(d, kPng, 8) == 0) return AnimContainer::Png;
  if (std::memcmp(d, "RIFF", 4) == 0 && std::memcmp(d + 8, "WEBP", 4) == 0) return AnimContainer::Webp;
  // The first four bytes hold the size of the ftyp box and vary, so matching starts at offset 4;
  // only the major brand at offset 8 is examined.
  if (std::memcmp(d + 4, "ftyp", 4) == 0 && (std::memcmp(d + 8, "avif", 4) == 0 || std::memcmp(d + 8, "avis", 4) == 0))
    return AnimContainer::Avif;
  if (std::memcmp(d, kZip, 4) == 0) return AnimContainer::Zip;
  return AnimContainer::None;
}

uint64_t AnimBudgetFromEnvText(const char* text) {
  if (!text) return 0;
  const size_t len = std::strlen(text);
  // Fifteen digits stay below 10^15, so the accumulation cannot overflow 64 bits. The clamp comes
  // before the multiplication: "20000" gives 16384 MiB.
  if (len < 1 || len > 15) return 0;
  uint64_t n = 0;
  for (size_t i = 0; i < len; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    n = n * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  if (n == 0) return 0;
  return std::min(n, kEnvBudgetMaxMB) * kMiB;
}

uint64_t AnimBudgetFromAvailable(bool known, uint64_t available) {
  if (!known) return kUnknownMemoryBudget;
  // With 8 GiB available the budget is 1 GiB; with 1 GiB the eighth is 128 MiB and is raised to
  // 256 MiB.
  return std::clamp(available / 8, kMinBudget, kMaxBudget);
}

uint64_t AnimationBudgetBytes() {
  // A budget from the environment skips the 256 MiB to 2 GiB clamp, so it can be as small as 1
  // MiB.
  const uint64_t fromEnv = AnimBudgetFromEnvText(vrellcore::HookText(vrellcore::Hook::AnimBudgetMb));
  if (fromEnv) return fromEnv;
  uint64_t available = 0;
  const bool known = QueryAvailableMemory(available);
  return AnimBudgetFromAvailable(known, available);
}

AnimRoute ReplaceAnimRoute(AnimContainer c, AnimRoute route) {
  const int i = static_cast<int>(c);
  if (i < 0 || i >= kContainerCount) return nullptr;
  const AnimRoute previous = ReplacedRoutes()[static_cast<size_t>(i)].exchange(route, std::memory_order_acq_rel);
  return previous ? previous : OwnRoute(c);
}

uint32_t StreamReduction(uint64_t width, uint64_t height) {
  return CoveringFactor(width, height, tShownBox.width, tShownBox.height);
}

bool DecodeAnimation(AnimBytes bytes, uint64_t size, AnimSet& out, const CancelToken* cancel, AnimBox box) {
  out = AnimSet();
  if (!bytes || size == 0) return false;
  struct BoxScope {
    // Initialised before the constructor body overwrites the thread's box, so a nested decode
    // gives the outer one its box back on every way out.
    AnimBox saved = tShownBox;
    explicit BoxScope(AnimBox b) { tShownBox = b; }
    ~BoxScope() { tShownBox = saved; }
  } scope(box);
  const double t0 = perf::NowMs();
  const char* mode = "none";
  const AnimContainer container = RecognizeAnimContainer(bytes.get(), size);
  const uint64_t budget = AnimationBudgetBytes();

  bool ok = false;
  if (const AnimRoute route = RouteOf(container)) {
    try {
      ok = route(bytes, size, budget, out, cancel, &mode);
    } catch (...) {
      ok = false;
    }
  }
  if (!ok) {
    // A route can fail or throw after attaching its stream, so the stream is stopped before the
    // set that refers to it is replaced.
    if (out.stream) out.stream->Stop();
    out = AnimSet();
  }
  perf::Log("decode", "anim frames=%zu mode=%s budgetMB=%llu %.1fms ok=%d (container=%d)", FrameCountOf(out),
            mode ? mode : "none", static_cast<unsigned long long>(budget / kMiB), perf::NowMs() - t0, ok ? 1 : 0,
            static_cast<int>(container));
  // Drops only this call's share; a streamed result holds its own.
  bytes.reset();
  return ok;
}

}  // namespace vrellcore
