// Bringing the files of one popped batch back out of the Trash: the scan of the trash records of
// the batch's folders, matching by path key, deletion time and exact name, the restore of each
// item (one by one, or many in one call on the worker) and the check that the same file came back.
// Sidecars (".xmp") follow their image.
#include <algorithm>
#include <map>
#include <set>

#include "core/base/perf_log.h"
#include "platform/window/window.h"
#include "viewer/commands/delete_undo.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/foundation/hooks.h"
#include "viewer/metadata/rating.h"

namespace commands {
namespace {

// Slack on both sides of the batch's own times. RunRestore turns it into the bounds that MatchItem
// tests deletion times against.
constexpr std::uint64_t kWindow = 20000000ULL;  // 2 s in FILETIME units
constexpr HRESULT kCopyEngineCancelled = static_cast<HRESULT>(0x80270000u);
constexpr HRESULT kErrorCancelled = static_cast<HRESULT>(0x800704C7u);

// An empty path counts as absent, so items without a trash file name need no test of their own at
// the call sites.
bool Exists(const std::wstring& path) { return !path.empty() && plat::ReadFileIdentity(path).valid; }

std::wstring FileNameOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L'/');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Takes a key made by PathKey. For a file directly under the root, such as "/a.jpg", the result is
// the empty string; wanted folders and scanned records both pass through here, so they still
// compare equal.
std::wstring FolderOfKey(const std::wstring& key) {
  const std::size_t slash = key.find_last_of(L'/');
  return slash == std::wstring::npos ? key : key.substr(0, slash);
}

bool IsSidecar(const std::wstring& path) { return metadata::IsSidecarPath(path); }

// The step through 32 unsigned bits keeps a negative code at eight hex digits where long has 64
// bits; a direct cast would extend the sign.
unsigned long Hr(HRESULT hr) { return static_cast<unsigned long>(static_cast<std::uint32_t>(hr)); }

// A capped family of log lines: the first `cap` of a run are written.
struct Capped {
  int written = 0;
  // Counts the refused attempts too: with the default cap, calls 1 to 16 return true and later
  // ones false.
  bool Take(int cap = 16) { return written++ < cap; }
};

// The state of one RunRestore call. The references must outlive it. keys, sidecar, restored,
// imageSidecarKey and claims run parallel to batch.paths, while byKey holds positions in items, so
// items must not be reordered or shortened once byKey is filled.
struct Run {
  const Batch& batch;
  const TestHooks& hooks;
  UndoResult& out;
  FolderCache cache;
  std::vector<std::wstring> keys;
  std::vector<BinItem> items;
  std::multimap<std::wstring, std::size_t> byKey;
  // Earliest and latest deletion time accepted for a trash record, both inclusive.
  std::uint64_t lo = 0, hi = 0;
  std::vector<bool> sidecar, restored;
  // For an image whose sidecar is in the same batch, that sidecar's key; empty for the others.
  // CountRestored reads it to release the sidecar.
  std::vector<std::wstring> imageSidecarKey;
  // At a sidecar's position, how many images of the batch lead to it. Two images with the same
  // sidecar path make it 2.
  std::vector<int> claims;
  // Keys of sidecars with at least one image already back. The second pass restores dependent
  // sidecars from this set alone.
  std::set<std::wstring> rememberedSidecarKeys;
  // Sidecar twins of the counters, and skipped sidecars.
  std::uint64_t scRestored = 0, scCollide = 0, scMissing = 0, scFail = 0, scSkipped = 0;
  // Records of files a batch call brought back, left in the trash for after the result.
  std::vector<std::wstring> recordsLeft;
  double verbMs = 0;
  int calls = 0, batchCalls = 0;
  int matchesLogged = 0;
  Capped rejectLog, skippedLog, lateCollideLog, elsewhereLog, vanishedLog, notRestoredLog, batchLateLog,
      batchElsewhereLog, batchNotRestoredLog, batchVanishedLog;

  Run(const Batch& b, const TestHooks& h, UndoResult& o) : batch(b), hooks(h), out(o) {}

  // The totals in out include sidecars; the sc counters repeat the sidecars' share for the log.
  // The same holds for the next three methods.
  void CountCollide(std::size_t i) {
    ++out.collide;
    if (sidecar[i]) ++scCollide;
  }
  void CountMissing(std::size_t i) {
    ++out.missing;
    if (sidecar[i]) ++scMissing;
  }
  void CountFail(std::size_t i) {
    ++out.fail;
    if (sidecar[i]) ++scFail;
  }
  // Marks the position for AppendRestored and releases the image's sidecar. One restored image is
  // enough, even if others that share the sidecar stay in the trash.
  void CountRestored(std::size_t i) {
    ++out.restored;
    if (sidecar[i]) ++scRestored;
    restored[i] = true;
    if (!imageSidecarKey[i].empty()) rememberedSidecarKeys.insert(imageSidecarKey[i]);
  }
  // A sidecar deleted without its image has no claims, so it is restored in the first pass like
  // any other file.
  bool DependentSidecar(std::size_t i) const { return sidecar[i] && claims[i] > 0; }

  // The item for path i, or -1 (collide or missing counted).
  long MatchItem(std::size_t i) {
    const std::wstring& path = batch.paths[i];
    // An occupied path is settled before the lookup, so no trash item gets claimed for it and the
    // file there is left alone.
    if (Exists(path)) {
      CountCollide(i);
      Log("undo collide %ls", path.c_str());
      return -1;
    }
    const std::wstring wantName = FileNameOf(path);
    long recordChoice = -1, displayChoice = -1;
    bool recordExact = false;
    std::size_t same = 0, rejected = 0;
    // One key can have several items, since a file of the same path may have been deleted more
    // than once.
    const auto range = byKey.equal_range(keys[i]);
    for (auto it = range.first; it != range.second; ++it) {
      BinItem& c = items[it->second];
      // An item that was already put back, or is claimed by another path of this batch, cannot
      // serve a second time.
      if (!c.held || c.claimed) continue;
      ++same;
      if (c.fromRecord) {
        // The zero test comes first because a lower bound of 0 would let a missing time through.
        // With deleteStart 100000000 and pushTime 130000000 the range is 80000000 to 150000000, so
        // 79999999 is "older" and 150000001 is "newer".
        const char* why = c.deletedTime == 0 ? "no-time" : c.deletedTime < lo ? "older" : c.deletedTime > hi ? "newer" : nullptr;
        if (why) {
          ++rejected;
          if (rejectLog.Take())
            Log("undo reject %s dt=%lldms %ls", why,
                (static_cast<long long>(c.deletedTime) - static_cast<long long>(batch.deleteStart)) / 10000,
                c.formerPath.c_str());
          continue;
        }
        // Among records inside the window an exact name wins first, then the later deletion time;
        // on a full tie the earlier candidate stays. The first test also keeps items from being
        // indexed with -1.
        const bool exact = FileNameOf(c.formerPath) == wantName;
        if (recordChoice < 0 || (exact && !recordExact) ||
            (exact == recordExact && c.deletedTime > items[recordChoice].deletedTime)) {
          recordChoice = static_cast<long>(it->second);
          recordExact = exact;
        }
      } else if (displayChoice < 0 || c.deletedTime > items[displayChoice].deletedTime) {
        // Items without a usable record skip the time window, so they form a separate, weaker
        // choice.
        displayChoice = static_cast<long>(it->second);
      }
    }
    // A record whose time fits beats any display candidate, whatever their times.
    const long choice = recordChoice >= 0 ? recordChoice : displayChoice;
    if (choice < 0) {
      CountMissing(i);
      Log("undo missing same=%zu rejected=%zu %ls", same, rejected, path.c_str());
      return -1;
    }
    BinItem& c = items[choice];
    // Reserves the item until its outcome is known. A batch plan matches many paths before it
    // restores the first, and without the mark two of them could get the same item.
    c.claimed = true;
    if (matchesLogged++ < 32)
      Log("undo match via=%s dt=%lldms size=%llu same=%zu rejected=%zu exact=%d shown=[%ls] %ls",
          recordChoice >= 0 ? "record" : "display",
          (static_cast<long long>(c.deletedTime) - static_cast<long long>(batch.deleteStart)) / 10000,
          static_cast<unsigned long long>(c.size), same, rejected, recordChoice >= 0 && recordExact ? 1 : 0,
          c.displayName.c_str(), path.c_str());
    return choice;
  }

  // Restores one matched item and counts exactly one outcome for path i. The outcome comes from
  // what is on disk afterwards, with the call's own result used for the log and for held. The
  // claim is released on every way out.
  bool RestoreOne(std::size_t i, BinItem& c) {
    const std::wstring& path = batch.paths[i];
    // Looks again because time may have passed since MatchItem: a whole batch call can lie between
    // the match and this restore.
    if (Exists(path)) {
      c.claimed = false;
      CountCollide(i);
      Log("undo collide %ls", path.c_str());
      return false;
    }
    // Must be read before the restore, as the file leaves this path with it.
    const plat::FileIdentity pre = plat::ReadFileIdentity(c.binPath);
    const double t0 = perf::NowMs();
    int err = 0;
    const plat::UndeleteResult r = plat::UndeleteTrashItem(c.item, path, &err);
    // Packs the error into the failure form of an HRESULT: err 13 gives 0x8007000D. The high bit
    // makes the value negative even when err is 0.
    const HRESULT hr = r == plat::UndeleteResult::Restored ? S_OK : static_cast<HRESULT>(0x80070000u | (err & 0xFFFF));
    verbMs += perf::NowMs() - t0;
    ++calls;
    const bool binStill = Exists(c.binPath);
    const bool back = Exists(path);
    // Success needs a file at the path, none left in the trash, and the same file identity. If the
    // identity could not be read beforehand, the first two tests decide.
    const bool ok = back && !binStill && (!pre.valid || plat::SameFile(pre, plat::ReadFileIdentity(path)));
    // A call that reported success takes the item out of later matching even when the check did
    // not confirm it.
    if (ok || hr >= 0) c.held = false;
    c.claimed = false;
    if (ok) {
      CountRestored(i);
      if (hr < 0) Log("undo item restored despite hr=0x%08lX %ls", Hr(hr), path.c_str());
      return true;
    }
    if (back) {
      // Something is at the path but is not confirmed as this item: either the trash file is still
      // there too, or the identities differ. Both count as a collision, and the log tells them
      // apart.
      CountCollide(i);
      if (binStill) {
        if (lateCollideLog.Take()) Log("undo item late-collide hr=0x%08lX %ls", Hr(hr), path.c_str());
      } else if (elsewhereLog.Take()) {
        Log("undo item restored-elsewhere hr=0x%08lX %ls", Hr(hr), path.c_str());
      }
    } else if (!binStill && !c.binPath.empty()) {
      // Gone from the trash and not at the path. The test for an empty trash path matters, because
      // Exists is false for it and would make the item look vanished; such an item counts as
      // failed instead.
      CountMissing(i);
      if (vanishedLog.Take()) Log("undo item vanished hr=0x%08lX %ls", Hr(hr), path.c_str());
    } else {
      CountFail(i);
      if (hr < 0)
        Log("undo verb-failed hr=0x%08X %ls", static_cast<unsigned>(hr), path.c_str());
      else if (notRestoredLog.Take())
        Log("undo item not-restored hr=0x%08lX %ls", Hr(hr), path.c_str());
    }
    return false;
  }

  // A skipped sidecar enters none of the totals in out, just the log's sidecar line.
  void SkipSidecar(std::size_t i) {
    ++scSkipped;
    if (skippedLog.Take()) Log("undo sidecar skipped (image not restored) %ls", batch.paths[i].c_str());
  }

  // Call once per list of positions, after its restores; a second call would add the same paths
  // again. The result keeps the order of the list, not the order in which items came back.
  void AppendRestored(const std::vector<std::size_t>& positions) {
    for (std::size_t i : positions)
      if (restored[i]) out.restoredPaths.push_back(batch.paths[i]);
  }

  // Sidecars tied to an image wait for a second pass, wherever they stand in the batch. With a.xmp
  // listed before a.jpg, a.jpg is tried first and a.xmp follows only if it came back.
  void RestorePerItem() {
    std::vector<std::size_t> firstPass, dependents;
    for (std::size_t i = 0; i < batch.paths.size(); ++i) (DependentSidecar(i) ? dependents : firstPass).push_back(i);
    for (std::size_t i : firstPass) {
      // Giving up ends the loop but not the method, so paths restored so far are still reported
      // below.
      if (Abandoned()) break;
      const long m = MatchItem(i);
      if (m >= 0) RestoreOne(i, items[m]);
    }
    AppendRestored(firstPass);
    for (std::size_t i : dependents) {
      if (Abandoned()) break;
      if (!rememberedSidecarKeys.count(keys[i])) {
        SkipSidecar(i);
        continue;
      }
      const long m = MatchItem(i);
      if (m >= 0) RestoreOne(i, items[m]);
    }
    AppendRestored(dependents);
  }

  // Where each call item stands on disk: whether its data file is still in the trash, and the
  // identity of what is at its path (invalid when nothing is there). An item the call moved back
  // is known without looking again: its trash name went with the move, and `landed` is what the
  // move put at its path.
  struct CallState {
    bool binStill = false;
    plat::FileIdentity atPath;
  };
  void Observe(const std::vector<std::pair<std::size_t, long>>& call, const std::vector<plat::FileIdentity>& landed,
               std::vector<CallState>& states) const {
    states.resize(call.size());
    for (std::size_t c = 0; c < call.size(); ++c) {
      // landed may be shorter than call, and is empty when the test hook replaced the call; those
      // items are looked up on disk.
      if (c < landed.size() && landed[c].valid) {
        states[c].binStill = false;
        states[c].atPath = landed[c];
        continue;
      }
      states[c].binStill = Exists(items[call[c].second].binPath);
      states[c].atPath = plat::ReadFileIdentity(batch.paths[call[c].first]);
    }
  }

  // Items whose data file is still in the trash and whose path is not back yet.
  static std::size_t CountPending(const std::vector<CallState>& states) {
    std::size_t pending = 0;
    for (const CallState& st : states)
      if (st.binStill && !st.atPath.valid) ++pending;
    return pending;
  }

  using CallList = std::vector<std::pair<std::size_t, long>>;

  // Splits the pass's items into those the trash call restores together (their identity known
  // from the scan) and those restored one by one; false when the undo was abandoned meanwhile.
  bool PlanBatch(int k, const std::vector<std::size_t>& positions, CallList& call, CallList& oneByOne,
                 std::vector<plat::FileIdentity>& identities) {
    // The totals run on across passes, so the log line needs the difference made by this one.
    const std::uint64_t collideBefore = out.collide, missingBefore = out.missing;
    for (std::size_t i : positions) {
      // Matches counted and claimed up to here stay so; the caller then restores nothing in this
      // pass.
      if (Abandoned()) return false;
      const long m = MatchItem(i);
      if (m < 0) continue;
      // The identity the scan took of the item's file a moment ago.
      const plat::FileIdentity& id = items[m].identity;
      if (id.valid) {
        // call and identities grow together, so identities[c] belongs to call[c]. Each pair holds
        // the position in batch.paths, then the position in items.
        call.emplace_back(i, m);
        identities.push_back(id);
      } else {
        // With no identity, ClassifyBatch could not tell whether the same file came back, so the
        // item goes through RestoreOne.
        oneByOne.emplace_back(i, m);
      }
    }
    Log("undo batch plan k=%d call=%zu item=%zu collide=%zu missing=%zu", k, call.size(), oneByOne.size(),
        static_cast<std::size_t>(out.collide - collideBefore), static_cast<std::size_t>(out.missing - missingBefore));
    return true;
  }

  // The test hook's pause before the first call, cut short when the undo is abandoned.
  void HookDelay(int k) {
    // Applies to the first pass alone, so a batch with sidecars is not delayed twice.
    if (k != 1 || hooks.workerDelayMs == 0) return;
    Log("undo batch test-hook delay ms=%u", hooks.workerDelayMs);
    const double end = perf::NowMs() + hooks.workerDelayMs;
    while (!Abandoned()) {
      const double left = end - perf::NowMs();
      if (left <= 0) break;
      // Sleeps at most 50 ms at a time so that giving up is noticed soon. The added 1 rounds up:
      // 20.4 ms left sleeps 21, and 0.4 ms sleeps 1 rather than spinning on 0.
      std::this_thread::sleep_for(std::chrono::milliseconds(left > 50 ? 50 : static_cast<int>(left) + 1));
    }
  }

  // One trash call for the whole list; `landed` gets the identity of each file put back.
  HRESULT CallUndelete(int k, const CallList& call, std::vector<plat::FileIdentity>& landed) {
    HRESULT hr = S_OK;
    const double t0 = perf::NowMs();
    // The hook fails the call before any file is touched, which leads RunBatchCall into its
    // item-by-item retry.
    if (hooks.failBatch) {
      Log("undo batch test-hook fail-batch k=%d", k);
      hr = E_FAIL;
    } else {
      std::vector<plat::TrashItem> callItems;
      std::vector<std::wstring> callPaths;
      // Both lists keep the order of call, which lets Observe pair landed[c] with call[c].
      for (const auto& [i, m] : call) {
        callItems.push_back(items[m].item);
        callPaths.push_back(batch.paths[i]);
      }
      const auto results = plat::UndeleteTrashItems(callItems, callPaths, &landed, &recordsLeft);
      // One item that was not restored turns the whole result into a failure. Which item it was is
      // found out later from the disk.
      for (auto r : results)
        if (r != plat::UndeleteResult::Restored) hr = E_FAIL;
      verbMs += perf::NowMs() - t0;
      ++calls;
      ++batchCalls;
    }
    Log("undo batch call k=%d n=%zu hr=0x%08lX ms=%.1f", k, call.size(), Hr(hr), perf::NowMs() - t0);
    return hr;
  }

  // Looks again, for up to 2 s while the messages are served, until every item still in the
  // trash has its path back (a file manager may answer a question first).
  void Settle(HRESULT hr, const CallList& call, const std::vector<plat::FileIdentity>& landed,
              std::vector<CallState>& states) {
    Observe(call, landed, states);
    std::size_t pending = CountPending(states);
    const double settleStart = perf::NowMs();
    // After a failed call there is nothing to wait for, so the first look stands.
    if (hr >= 0 && pending > 0) {
      while (perf::NowMs() - settleStart < 2000 && !Abandoned()) {
        const double sliceEnd = perf::NowMs() + 50;
        MSG msg{};
        while (perf::NowMs() < sliceEnd) {
          // Serves this thread's messages in slices of about 50 ms, with short sleeps to avoid a
          // busy loop, and looks at the disk once per slice.
          while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        Observe(call, landed, states);
        pending = CountPending(states);
        if (pending == 0) break;
      }
    }
    Log("undo batch settle waited_ms=%.0f left=%zu", perf::NowMs() - settleStart, pending);
  }

  // Whether the person was shown a question during the call, as the watch saw it.
  bool ShellUiSeen(ShellUiWatch& watch, int k) {
    // Stopping joins the polling thread, so the shared fields can be read below without the lock.
    watch.Stop();
    const auto& s = *watch.shared;
    const std::wstring cls = s.className[0] ? s.className : L"-";
    Log("undo batch shell-ui seen=%d k=%d watch=%d polls=%d pre=%d seen-ms=%.0f win-tid=%lu worker-tid=%lu "
        "on-worker=%d cls=%ls",
        s.seen ? 1 : 0, k, watch.started ? 1 : 0, s.polls, watch.pre ? 1 : 0, s.seen ? s.seenMs - s.startMs : -1.0,
        static_cast<unsigned long>(s.windowThreadId), static_cast<unsigned long>(GetCurrentThreadId()),
        s.windowThreadId == GetCurrentThreadId() ? 1 : 0, cls.c_str());
    return s.seen;
  }

  // Each item's outcome from what lies in the trash and at its path after the call.
  void ClassifyBatch(HRESULT hr, const CallList& call, const std::vector<plat::FileIdentity>& identities,
                     const std::vector<CallState>& states) {
    // Each item falls into one of four cases by two questions: is it still in the trash, and is
    // something at its path? Items not confirmed as restored keep their claim, so the second pass
    // cannot match them again.
    for (std::size_t c = 0; c < call.size(); ++c) {
      const auto [i, m] = call[c];
      BinItem& item = items[m];
      const bool binStill = states[c].binStill;
      const bool back = states[c].atPath.valid;
      const wchar_t* p = batch.paths[i].c_str();
      if (binStill && back) {
        CountCollide(i);
        if (batchLateLog.Take()) Log("undo batch late-collide %ls", p);
      } else if (back) {
        // A file at the path is not proof enough, since another program may have put a different
        // one there; the identity from the scan decides.
        if (plat::SameFile(identities[c], states[c].atPath)) {
          CountRestored(i);
          item.held = false;
          item.claimed = false;
        } else {
          CountCollide(i);
          if (batchElsewhereLog.Take()) Log("undo batch restored-elsewhere %ls", p);
        }
      } else if (binStill) {
        CountFail(i);
        if (batchNotRestoredLog.Take()) Log("undo batch not-restored hr=0x%08lX %ls", Hr(hr), p);
      } else {
        CountMissing(i);
        if (batchVanishedLog.Take()) Log("undo batch vanished %ls", p);
      }
    }
  }

  // The batch call and its outcome. A call that moved nothing and asked the person nothing is
  // retried item by item; one the person answered or cancelled is left as they chose.
  void RunBatchCall(int k, const CallList& call, const std::vector<plat::FileIdentity>& identities) {
    Log("undo batch call start k=%d n=%zu", k, call.size());
    ShellUiWatch watch;
    const bool watched = !hooks.failBatch;
    // Started before the call, so that a window already open is recorded as old and not taken for
    // a question about this restore.
    if (watched) watch.Start(GetCurrentThreadId());
    std::vector<plat::FileIdentity> landed;
    const HRESULT hr = CallUndelete(k, call, landed);
    std::vector<CallState> states;
    // The watch runs on through the wait, so a question that appears only then still counts as
    // seen.
    Settle(hr, call, landed, states);
    const bool seen = watched && ShellUiSeen(watch, k);
    if (Abandoned()) return;
    const bool cancelled = hr == kCopyEngineCancelled || hr == kErrorCancelled;
    // True if no item left the trash. If one of three moved, it is false: there is no retry, and
    // ClassifyBatch counts the outcome of each.
    bool allStill = true;
    for (const CallState& st : states)
      if (!st.binStill) allStill = false;
    if (allStill && !cancelled && !seen) {
      Log("undo batch fallback per-item why=%s hr=0x%08lX n=%zu", hr < 0 ? "call-failed" : "no-change", Hr(hr),
          call.size());
      for (const auto& [i, m] : call) {
        if (Abandoned()) break;
        RestoreOne(i, items[m]);
      }
      // RestoreOne has counted these items already; going on to ClassifyBatch would count them
      // twice.
      return;
    }
    if (allStill)
      Log("undo batch fallback skipped why=%s n=%zu", seen ? "user-answered" : "user-cancel-hr", call.size());
    ClassifyBatch(hr, call, identities, states);
  }

  // Runs one pass: match everything, restore the large group in one call, then the rest singly.
  // Paths are appended last, when both groups have their outcome.
  void RestoreBatchPass(int k, const std::vector<std::size_t>& positions) {
    CallList call, oneByOne;
    std::vector<plat::FileIdentity> identities;
    if (!PlanBatch(k, positions, call, oneByOne, identities)) return;
    HookDelay(k);
    if (!call.empty() && !Abandoned()) RunBatchCall(k, call, identities);
    for (const auto& [i, m] : oneByOne) {
      if (Abandoned()) break;
      RestoreOne(i, items[m]);
    }
    AppendRestored(positions);
  }
};

}  // namespace

// Works on the text alone: "/a/b//" becomes "/a/b" and "/" stays. Links and ".." are not resolved,
// so two spellings of one folder can differ.
std::wstring NormalizeFolder(const std::wstring& folder, FolderCache& cache) {
  std::wstring text = folder;
  while (text.size() > 1 && text.back() == L'/') text.pop_back();
  const auto it = cache.find(folder);
  if (it != cache.end()) return it->second;
  cache.emplace(folder, text);
  return text;
}

// Batch paths and trash records must both be keyed here to match. "/pics//a.jpg" and "/pics/a.jpg"
// both give "/pics/a.jpg". For the root the folder part is dropped, so "/a.jpg" does not become
// "//a.jpg". Letter case is kept.
std::wstring PathKey(const std::wstring& path, FolderCache& cache) {
  const std::size_t slash = path.find_last_of(L'/');
  if (slash == std::wstring::npos) return path;
  const std::wstring folder = NormalizeFolder(slash == 0 ? std::wstring(L"/") : path.substr(0, slash), cache);
  return (folder == L"/" ? std::wstring() : folder) + L"/" + path.substr(slash + 1);
}

// Appends to items the trash entries whose former folder is wanted. The wanted folders must be in
// the form FolderOfKey returns. On false, items may hold part of the result and should not be
// used.
bool ScanRecycleBin(const std::vector<std::wstring>& wantedFolders, const std::vector<std::wstring>& wantedNames,
                    const std::vector<std::wstring>& hintDirs, FolderCache& cache, ScanStats& stats,
                    std::vector<BinItem>& items, const std::vector<plat::TrashItem>& known) {
  const bool forceDisplay = [] {
    const char* h = plat::HookText(plat::Hook::TestHooks);
    const char* f = foundation::HookText(foundation::Hook::DelundoForceDisplay);
    return h && std::string(h) == "1" && f && std::string(f) == "1";
  }();
  if (forceDisplay) Log("undo test-hook force-display");
  std::vector<std::wstring> dirs;
  auto addDir = [&](const std::wstring& d) {
    // Drops repeated directories, which would list the same entries twice, and keeps the order, so
    // the hinted directories are read first.
    if (!d.empty() && std::find(dirs.begin(), dirs.end(), d) == dirs.end()) dirs.push_back(d);
  };
  for (const auto& d : hintDirs) addDir(d);
  for (const auto& folder : wantedFolders)
    for (const auto& d : plat::TrashDirsForFolder(folder)) addDir(d);
  const std::set<std::wstring> wanted(wantedFolders.begin(), wantedFolders.end());
  int unreadableLogged = 0;
  bool timeBasisLogged = false;
  for (const auto& dir : dirs) {
    std::vector<plat::TrashRecord> records;
    plat::TrashScanStats ts;
    if (!plat::ListTrashRecords(dir, wantedNames, records, &ts, known)) {
      // A directory that is there but cannot be listed fails the whole scan; otherwise its files
      // would be reported as missing. One that does not exist is simply passed over.
      if (Exists(dir)) return false;
      continue;
    }
    stats.bin += ts.names;
    for (auto& r : records) {
      const std::wstring key = PathKey(r.formerPath, cache);
      const std::wstring folder = FolderOfKey(key);
      if (!wanted.count(folder)) {
        // Keeps the first folder that did not fit, for the near-miss line in RunRestore's log.
        if (stats.sampleDir.empty()) stats.sampleDir = folder;
        continue;
      }
      ++stats.near;
      BinItem item;
      item.item = r.item;
      item.formerPath = r.formerPath;
      item.key = key;
      item.displayName = r.item.name;
      item.binPath = r.item.FilePath();
      item.identity = r.file;
      item.size = r.file.valid ? r.file.size : 0;
      // Decides which side of MatchItem the entry lands on: a usable record is judged by its
      // deletion time, the others are a fallback.
      const bool usable = r.fromRecord && !forceDisplay;
      if (usable) {
        ++stats.record;
        item.fromRecord = true;
        item.deletedTime = r.deletedTime;
        if (!timeBasisLogged && perf::IsActive() && !Abandoned()) {
          timeBasisLogged = true;
          // The record's local-time date is the only date the Trash keeps.
          Log("undo time-basis diff=none (column unreadable)");
        }
      } else {
        ++stats.display;
        if (unreadableLogged++ < 8)
          Log("undo record-unreadable why=%s err=%lu %ls", forceDisplay ? "hook" : "date", 0ul, item.binPath.c_str());
      }
      items.push_back(std::move(item));
    }
  }
  return true;
}

// Keys the paths, scans the trash, indexes what was found, ties sidecars to images and then
// restores, item by item or in up to two batch passes. Outcomes go into out; depth serves the log
// alone.
void RunRestore(const Batch& batch, std::size_t depth, bool workerMode, const TestHooks& hooks, UndoResult& out,
                std::vector<std::wstring>* recordsLeft) {
  const double start = perf::NowMs();
  Run run(batch, hooks, out);
  const std::size_t n = batch.paths.size();
  std::vector<std::wstring> folders, names, hintDirs;
  std::set<std::wstring> folderSet, nameSet;
  for (std::size_t i = 0; i < n; ++i) {
    run.keys.push_back(PathKey(batch.paths[i], run.cache));
    const std::wstring folder = FolderOfKey(run.keys.back());
    if (folderSet.insert(folder).second) folders.push_back(folder);
    const std::wstring name = FileNameOf(batch.paths[i]);
    if (nameSet.insert(name).second) names.push_back(name);
    // batch.items may be shorter than the paths. The directories noted there are searched besides
    // the ones derived from each folder.
    if (i < batch.items.size()) hintDirs.push_back(batch.items[i].trashDir);
  }
  ScanStats stats;
  if (!ScanRecycleBin(folders, names, hintDirs, run.cache, stats, run.items, batch.items)) {
    // Nothing has been moved yet, so every path counts as failed.
    out.fail = n;
    Log("undo enum-failed n=%zu", n);
    return;
  }
  Log("undo scan paths=%zu dirs=%zu bin=%zu near=%zu record=%zu display=%zu ms=%.1f", n, folders.size(), stats.bin,
      stats.near, stats.record, stats.display, perf::NowMs() - start);
  // The trash holds entries but none from the wanted folders; logging one folder of each side
  // shows whether they are merely spelled differently.
  if (stats.near == 0 && stats.bin != 0 && !run.keys.empty())
    Log("undo scan near-miss want-dir=%ls bin-dir=%ls", FolderOfKey(run.keys[0]).c_str(), stats.sampleDir.c_str());
  for (std::size_t i = 0; i < run.items.size(); ++i) run.byKey.emplace(run.items[i].key, i);
  // Either time may be the earlier one, so the window spans both.
  const std::uint64_t minT = std::min(batch.deleteStart, batch.pushTime);
  const std::uint64_t maxT = std::max(batch.deleteStart, batch.pushTime);
  // The values are unsigned: with minT 5000000 a plain subtraction would wrap to a huge bound and
  // reject every record as older.
  run.lo = minT <= kWindow ? 0 : minT - kWindow;
  run.hi = maxT + kWindow;

  run.sidecar.assign(n, false);
  run.restored.assign(n, false);
  run.imageSidecarKey.assign(n, {});
  run.claims.assign(n, 0);
  std::map<std::wstring, std::size_t> sidecarByKey;
  for (std::size_t i = 0; i < n; ++i) {
    run.sidecar[i] = IsSidecar(batch.paths[i]);
    // emplace keeps the first position if a sidecar is listed twice. The repeat gets no claims and
    // goes through the first pass.
    if (run.sidecar[i]) sidecarByKey.emplace(run.keys[i], i);
  }
  // A separate loop, because a sidecar may stand after its image and the map must be complete
  // first.
  for (std::size_t i = 0; i < n; ++i) {
    if (run.sidecar[i]) continue;
    const auto it = sidecarByKey.find(PathKey(metadata::SidecarPath(batch.paths[i]), run.cache));
    if (it == sidecarByKey.end()) continue;
    run.imageSidecarKey[i] = it->first;
    ++run.claims[it->second];
  }

  if (!workerMode) {
    run.RestorePerItem();
  } else {
    std::set<std::wstring> keySet;
    bool dup = false;
    // One call for everything needs distinct paths, since MatchItem checks each path before any
    // file is moved and could not see two entries aiming at the same place.
    for (const auto& k : run.keys) dup = !keySet.insert(k).second || dup;
    bool nested = false;
    if (!dup) {
      for (const auto& k : run.keys) {
        // Tests each parent of the key: for "/a/b/c.jpg" first "/a", then "/a/b". If one is itself
        // in the batch, the paths depend on each other and are restored singly in list order.
        for (std::size_t p = k.find(L'/', 1); p != std::wstring::npos && !nested; p = k.find(L'/', p + 1))
          if (keySet.count(k.substr(0, p))) nested = true;
      }
    }
    if (dup || nested) {
      Log("undo batch fallback per-item why=%s n=%zu", dup ? "dup" : "nested", n);
      run.RestorePerItem();
    } else {
      std::vector<std::size_t> pass1, dependents, pass2;
      for (std::size_t i = 0; i < n; ++i) (run.DependentSidecar(i) ? dependents : pass1).push_back(i);
      run.RestoreBatchPass(1, pass1);
      // Chosen only now because the first pass decides which images are back.
      for (std::size_t i : dependents) {
        if (run.rememberedSidecarKeys.count(run.keys[i]))
          pass2.push_back(i);
        else
          run.SkipSidecar(i);
      }
      if (!pass2.empty() && !Abandoned()) run.RestoreBatchPass(2, pass2);
    }
  }
  // With a list given, the leftover trash records are handed to the caller, who can remove them
  // after the result is out; without one they are removed here.
  if (recordsLeft) {
    recordsLeft->insert(recordsLeft->end(), run.recordsLeft.begin(), run.recordsLeft.end());
  } else {
    plat::RemoveTrashRecords(run.recordsLeft);
  }
  bool anySidecar = false;
  for (bool s : run.sidecar) anySidecar = anySidecar || s;
  if (anySidecar)
    Log("undo sidecar n=%zu restored=%zu collide=%zu missing=%zu fail=%zu skipped=%zu",
        static_cast<std::size_t>(std::count(run.sidecar.begin(), run.sidecar.end(), true)),
        static_cast<std::size_t>(run.scRestored), static_cast<std::size_t>(run.scCollide),
        static_cast<std::size_t>(run.scMissing), static_cast<std::size_t>(run.scFail),
        static_cast<std::size_t>(run.scSkipped));
  Log("undo done restored=%zu collide=%zu missing=%zu fail=%zu depth=%zu ms=%.1f verbMs=%.1f calls=%d batch=%d mode=%s",
      static_cast<std::size_t>(out.restored), static_cast<std::size_t>(out.collide),
      static_cast<std::size_t>(out.missing), static_cast<std::size_t>(out.fail), depth, perf::NowMs() - start,
      run.verbMs, run.calls, run.batchCalls, workerMode ? "worker" : "sync");
}

// One look for a new window of the watched thread. True means a question was seen and polling can
// end.
bool ShellUiWatch::Shared::Poll() {
  // The search runs before the lock is taken, so Stop is not held up by it.
  HWND hwnd = explorer::FindShellOperationWindow(threadId);
  std::lock_guard<std::mutex> lock(mutex);
  ++polls;
  // The first sighting stands; a later poll does not overwrite its time, thread or class.
  if (seen) return true;
  if (!hwnd) {
    // Once the earlier window has gone it is forgotten, so a window with the same handle counts as
    // new from then on.
    preWindow = nullptr;
    return false;
  }
  if (hwnd == preWindow) return false;
  seen = true;
  seenMs = perf::NowMs();
  windowThreadId = GetWindowThreadProcessId(hwnd, nullptr);
  if (GetClassNameW(hwnd, className, 48) <= 0) className[0] = 0;
  return true;
}

void ShellUiWatch::Start(std::uint32_t threadId) {
  shared = std::make_shared<Shared>();
  shared->threadId = threadId;
  shared->startMs = perf::NowMs();
  shared->preWindow = explorer::FindShellOperationWindow(threadId);
  pre = shared->preWindow != nullptr;
  try {
    // The thread holds its own share of the state, which therefore lasts as long as the thread
    // does.
    thread = std::thread([s = shared] {
      for (;;) {
        {
          std::unique_lock<std::mutex> lock(s->mutex);
          // Waits 50 ms between polls but wakes at once when stop is set. The lock ends with this
          // block, because Poll takes the same mutex and would deadlock.
          s->cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return s->stop; });
          if (s->stop) return;
        }
        if (s->Poll()) return;
      }
    });
    started = true;
  } catch (const std::system_error&) {
    // If no thread can be created the watch goes on without one, and the poll in Stop is its
    // single look.
    started = false;
  }
}

void ShellUiWatch::Stop() {
  // Does nothing on a second call, or when Start never ran.
  if (stopped || !shared) return;
  stopped = true;
  {
    // Set under the mutex, so the thread cannot miss it between testing the flag and going to
    // sleep.
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->stop = true;
  }
  shared->cv.notify_all();
  // Joined with the lock released, since the thread needs the mutex to leave its wait.
  if (thread.joinable()) thread.join();
  // A last look, for a window that came up after the thread's final poll.
  shared->Poll();
}

}  // namespace commands
