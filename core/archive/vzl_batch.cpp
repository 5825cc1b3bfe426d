// The batch path of the library backend: preconditions, the wanted list, the thread plan
// with its lead group, and the results of the one-pass extraction.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <new>

#include "core/archive/sz_batch.h"
#include "core/archive/sz_session.h"
#include "core/archive/vzl_backend.h"
#include "core/base/hooks.h"

namespace vrellarc::detail {
namespace {

double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool Fired(const CancelCallback* cancel) { return cancel && cancel->fn && cancel->fn(cancel->user); }

// Plan 1 fits when every wanted item decodes within its block's memory estimate.
unsigned AutomaticPlan(const std::vector<SzItemLayout>& layout, std::span<const std::uint32_t> wanted) {
  if (layout.empty()) return 2;
  for (std::uint32_t w : wanted) {
    if (w >= layout.size()) return 2;
    const SzItemLayout& r = layout[w];
    if (r.state == 0) continue;
    if (r.state == 1 && r.memory != 0 && r.end <= r.memory) continue;
    return 2;
  }
  return 1;
}

// A pass kept between requests holds its decoder; blocks whose decoder would need more
// than this are extracted request by request.
constexpr std::uint64_t kSessionMemoryCap = 256ull << 20;

bool SessionFits(const SzBatchState& state, std::uint32_t first) {
  if (first >= state.layout.size()) return true;
  const SzItemLayout& r = state.layout[first];
  return r.state != 1 || r.memory <= kSessionMemoryCap;
}

// The wanted entries of `sorted` in ascending order, with their indices; false when one of
// them is unusable (unknown, empty, too large, encrypted), which sends the whole request back.
bool CollectWanted(std::span<const std::uint32_t> sorted, std::uint32_t count, const std::vector<ArchiveItem>& items,
                   std::vector<SzWanted>& wanted, std::vector<std::uint32_t>& indices) {
  wanted.reserve(sorted.size());
  indices.reserve(sorted.size());
  for (std::uint32_t index : sorted) {
    if (index >= count) continue;
    auto it = std::lower_bound(items.begin(), items.end(), index,
                               [](const ArchiveItem& a, std::uint32_t v) { return a.index < v; });
    if (it == items.end() || it->index != index) return false;
    if (it->size == 0 || !EntryBlockAllowed(index, it->size) || it->encrypted) return false;
    wanted.push_back({index, it->size});
    indices.push_back(index);
  }
  return true;
}

// The decoder threads for the request (0 leaves them as they are) and its lead group: the
// first `lead` entries run single-threaded before the rest. Under plan 2, entries of one block
// whose reach past the memory estimate stays small go back to plan 1 without a lead.
unsigned PlanSzThreads(const SzBatchState& state, const std::vector<std::uint32_t>& indices, size_t& lead) {
  if (!state.properties) return 0;
  unsigned plan = ForcedSzThreads();
  if (plan != 0) return plan;
  plan = AutomaticPlan(state.layout, indices);
  if (plan != 2) return plan;
  lead = state.LeadCount(indices);
  const auto& L = state.layout;
  if (!L.empty() && indices[0] < L.size()) {
    const SzItemLayout& f = L[indices[0]];
    const std::uint64_t m = f.memory;
    bool same = f.state == 1 && m > 0 && f.end <= m;
    std::uint64_t e = 0;
    for (std::uint32_t w : indices) {
      if (!same) break;
      if (w >= L.size() || L[w].state != 1 || L[w].memory == 0 || L[w].block != f.block) same = false;
      else e = std::max(e, L[w].end);
    }
    if (same && e > m && e - m <= m - f.end && (lead == 0 || e <= L[indices[lead - 1]].end + m)) {
      plan = 1;
      lead = 0;
    }
  }
  return plan;
}

void SetThreadsOf(SzBatchState& state, unsigned n) {
  if (n == 0 || n == state.threads) return;
  state.threads = SetSzThreads(state.properties, n) ? static_cast<std::uint8_t>(n) : 0;
}

// One request's extraction: it continues the resumable pass when that pass can serve it,
// otherwise it starts a new one, its lead group first on one thread. `ran` is false when no
// pass started; `secondNotStarted` when the lead group ran but the rest could not start.
SzRunResult RunSzPasses(SzBatchState& state, const std::vector<SzWanted>& wanted, bool resumable, unsigned plan,
                        size_t& lead, bool& secondNotStarted,
                        const std::function<bool(unsigned index, Buffer&& bytes)>& onItem,
                        const CancelCallback* cancel) {
  auto runFrom = [&](size_t first) -> SzRunResult {
    if (resumable) return state.session->Begin(std::span<const SzWanted>(wanted).subspan(first), onItem, cancel);
    return RunSzExtract(state, wanted, first, wanted.size() - first, onItem, cancel);
  };
  SzRunResult run;
  if (resumable) run = state.session->Resume(wanted, onItem, cancel);
  if (run.ran) {
    lead = 0;  // the pass in progress keeps its threads
    return run;
  }
  // 7-Zip's archive object serves one extraction at a time. A new pass keeps the threads
  // planned for the request that starts it, also while it goes on for later requests:
  // planned over a whole long block, two threads would hold back the entries next to the
  // reader until the decoder's first block is complete.
  if (state.session) state.session->End();
  if (lead == 0) {
    SetThreadsOf(state, plan);
    return runFrom(0);
  }
  if (state.properties && state.threads != 1) state.threads = SetSzThreads(state.properties, 1) ? 1 : 0;
  const SzRunResult head = RunSzExtract(state, wanted, 0, lead, onItem, cancel);
  if (!head.ran) return head;
  run = head;
  if (!head.stopped && !head.faulted) {
    SetThreadsOf(state, plan);
    const SzRunResult rest = runFrom(lead);
    secondNotStarted = !rest.ran;
    run.delivered += rest.delivered;
    run.bytes += rest.bytes;
    run.stopped = rest.stopped;
    run.faulted = rest.faulted;
  }
  return run;
}

}  // namespace

bool NoBatchEnv() {
  static const bool on = [] {
    const char* v = vrellcore::HookText(vrellcore::Hook::No7zBatch);
    return v && v[0] == '1' && v[1] == '\0';
  }();
  return on;
}

ArchiveResult VzlBackend::ExtractBatch(std::span<const std::uint32_t> sorted,
                                       const std::function<bool(unsigned index, Buffer&& bytes)>& onItem,
                                       ExtractStats* stats, const CancelCallback* cancel) {
  constexpr ArchiveResult kSkip = ArchiveResult::NotApplicable;
  // A single entry goes only to a pass that already exists: on its own it gains nothing
  // from 7-Zip's library, but continuing a pass saves decoding the block up to it.
  if (sorted.empty() || (sorted.size() < 2 && !batch_)) return kSkip;
  if (!handle_ || !GetLibrary() || NoBatchEnv() || path_.empty() || !solid_ || encrypted_) return kSkip;
  const std::int32_t format = VZL_ArchiveGetFormat(handle_);
  if (format != VZL_FORMAT_7Z && format != VZL_FORMAT_RAR && format != VZL_FORMAT_RAR5) return kSkip;
  if (VZL_ArchiveGetVolumeCount(handle_) > 1 || batchFailed_) return kSkip;

  if (!batch_) {
    const char* why = "open";
    batch_ = OpenSzBatch(path_, handle_, &why);
    if (!batch_) {
      batchFailed_ = true;
      batchFailReason_ = why;
      return kSkip;
    }
  }
  SzBatchState& state = *batch_;

  const std::uint32_t count = VZL_ArchiveGetItemCount(handle_);
  std::vector<SzWanted> wanted;
  std::vector<std::uint32_t> indices;
  if (!CollectWanted(sorted, count, items_, wanted, indices) || wanted.empty()) return kSkip;

  size_t lead = 0;
  const unsigned plan = PlanSzThreads(state, indices, lead);

  // Within the memory bound the entries go through the resumable pass: a request for
  // later entries of the block continues where the last one stopped.
  bool resumable = SessionFits(state, indices[0]);
  if (resumable && !state.session) {
    state.session.reset(new (std::nothrow) SzSession(state.archive, count, &state.layout));
    resumable = state.session != nullptr;
  }
  if (wanted.size() < 2 && !resumable) return kSkip;

  const double t0 = NowMs();
  bool secondNotStarted = false;
  const SzRunResult run = RunSzPasses(state, wanted, resumable, plan, lead, secondNotStarted, onItem, cancel);
  if (!run.ran) return kSkip;

  if (stats) {
    stats->extractMs += NowMs() - t0;
    stats->bytes += run.bytes;
    stats->threads = state.threads;
    stats->leadCount = static_cast<std::uint8_t>(lead);
  }
  if (run.stopped) return ArchiveResult::Cancelled;
  if (run.faulted) return ArchiveResult::IoError;
  if (run.delivered > 0) return ArchiveResult::Ok;
  if (Fired(cancel)) return ArchiveResult::Cancelled;
  if (stats) {
    stats->threads = 0;
    stats->leadCount = 0;
  }
  if (!secondNotStarted) {
    batchFailed_ = true;
    batchFailReason_ = "hr";
  }
  return kSkip;
}

}  // namespace vrellarc::detail
