// The archive read-ahead ring: its figures, the store and eviction rule, Fetch over a
// non-solid ZIP (direct extraction under the ring's bookkeeping) and over a solid 7z (only
// the ring thread extracts, in batches), failures, and a source change in mid-batch.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "core/archive/archive_pool.h"
#include "core/archive/sz_batch.h"
#include "tests/engine/engine_fixtures.h"
#include "tests/support/archive_ring_test_access.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

using enginetest::LogCapture;
using enginetest::Wide;
using engine::ArchiveRing;
using engine::ArchiveRingTestAccess;
using vrellcore::SharedBytes;

namespace {

constexpr std::uint64_t kMiB = 1048576;

bool Sh(const std::string& cmd) { return testtool::Shell(cmd.c_str()) == 0; }

// Distinct, barely compressible contents: file k is `size` bytes of a pattern seeded by k.
void WriteFiles(const std::string& dir, int count, std::size_t size) {
  Sh("mkdir -p '" + dir + "'");
  for (int k = 0; k < count; ++k) {
    std::string b(size, '\0');
    std::uint32_t x = 2654435761u * static_cast<std::uint32_t>(k + 1);
    for (char& c : b) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      c = static_cast<char>(x);
    }
    char name[32];
    std::snprintf(name, sizeof name, "/p%03d.jpg", k);
    std::ofstream(dir + name, std::ios::binary) << b;
  }
}

template <typename Pred>
bool WaitUntil(Pred pred) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The ring's entries for every listed item of an archive, in archive order.
std::vector<ArchiveRing::Entry> EntriesOf(const std::string& path, bool* solid) {
  vrellarc::Archive a;
  std::vector<ArchiveRing::Entry> out;
  if (a.Open(Wide(path), nullptr, false) != vrellarc::ArchiveResult::Ok) return out;
  for (std::size_t k = 0; k < a.ItemCount(); ++k) out.push_back({a.Item(k).index, a.Item(k).size});
  if (solid) *solid = a.IsSolid();
  return out;
}

std::vector<std::uint8_t> ExtractDirect(const std::string& path, std::uint32_t item) {
  vrellarc::Archive a;
  vrellarc::Buffer b;
  if (a.Open(Wide(path), nullptr, false) != vrellarc::ArchiveResult::Ok) return {};
  if (a.Extract(item, b, nullptr) != vrellarc::ArchiveResult::Ok) return {};
  return std::vector<std::uint8_t>(b.data.get(), b.data.get() + b.size);
}

std::vector<std::uint8_t> Of(const SharedBytes& b) {
  return b.data ? std::vector<std::uint8_t>(b.data.get(), b.data.get() + b.size) : std::vector<std::uint8_t>();
}

struct Fixtures {
  std::string dir, zip, solid7z;
};

const Fixtures& F() {
  static const Fixtures f = [] {
    Fixtures x;
    x.dir = testenv::MakeTempDir("ring");
    WriteFiles(x.dir + "/src", 12, 200000);
    Sh("cd '" + x.dir + "/src' && zip -q -0 ../book.zip *.jpg");
    Sh("cd '" + x.dir + "/src' && 7z a -bd -t7z -m0=lzma2 -ms=on -mmt=1 ../book.7z *.jpg >/dev/null");
    x.zip = x.dir + "/book.zip";
    x.solid7z = x.dir + "/book.7z";
    return x;
  }();
  return f;
}

// A solid archive whose decompression takes long: PPMd over incompressible entries decodes
// at about 1 MB/s, so 40 entries of 100 kB take seconds.
const std::string& Slow7z() {
  static const std::string path = [] {
    const std::string dir = F().dir;
    WriteFiles(dir + "/big", 40, 100000);
    Sh("cd '" + dir + "/big' && 7z a -bd -t7z -m0=PPMd -mx=5 -ms=on -mmt=1 ../slow.7z *.jpg >/dev/null");
    return dir + "/slow.7z";
  }();
  return path;
}

TEST(ArchiveRingFigures, BudgetFloorAndReadAheadWindows) {
  ArchiveRing ring;
  ring.SetBudget(1 * kMiB);
  EXPECT_EQ(ring.Budget(), 32 * kMiB);
  struct Case {
    std::uint64_t budget, entrySize;
    double speed;
    bool recent;
    std::int32_t ahead, behind;
  } cases[] = {
      {256 * kMiB, 65536, 30, true, 60, 30},   // 512 slots, within 500 ms of the last navigation
      {256 * kMiB, 65536, 30, false, 60, 60},  // the same later
      {32 * kMiB, 16 * kMiB, 4, false, 8, 4},  // 4 slots
      {256 * kMiB, 0, 1, false, 8, 8},         // sizes unknown: 64 KiB entries planned
  };
  for (const Case& c : cases) {
    ring.SetBudget(c.budget);
    ring.Configure(L"/x.zip", std::vector<ArchiveRing::Entry>(200, {0, c.entrySize}), false);
    ArchiveRingTestAccess::SetAnchor(ring, 100, 1);
    const double last = c.recent ? perf::NowMs() : perf::NowMs() - 5000;
    const auto w = ArchiveRingTestAccess::Window(ring, c.speed, last);
    EXPECT_EQ(w.first, c.ahead) << c.budget << " " << c.entrySize;
    EXPECT_EQ(w.second, c.behind) << c.budget << " " << c.entrySize;
  }
}

TEST(ArchiveRingStore, EvictionSparesTheAnchorAndStoresAnEntryOverBudget) {
  ArchiveRing ring;
  ring.SetBudget(32 * kMiB);
  ring.Configure(L"/x.zip", std::vector<ArchiveRing::Entry>(20, {0, 10 * kMiB}), false);
  ArchiveRingTestAccess::SetAnchor(ring, 5, 1);
  for (int i : {5, 6, 2}) ArchiveRingTestAccess::Store(ring, i, 10 * kMiB);
  // 8 needs room: 2 lies behind (distance doubled to 6) and goes before 6 (distance 1).
  ArchiveRingTestAccess::Store(ring, 8, 10 * kMiB);
  EXPECT_EQ(ArchiveRingTestAccess::Held(ring), (std::vector<std::int32_t>{5, 6, 8}));
  // Larger than the budget: everything evictable goes, the anchor stays, 9 is stored anyway.
  ArchiveRingTestAccess::Store(ring, 9, 40 * kMiB);
  EXPECT_EQ(ArchiveRingTestAccess::Held(ring), (std::vector<std::int32_t>{5, 9}));
  // A held entry is answered and stays held.
  SharedBytes out;
  EXPECT_TRUE(ring.Fetch(9, out, nullptr, nullptr));
  EXPECT_EQ(out.size, 40 * kMiB);
  EXPECT_TRUE(ring.Fetch(9, out, nullptr, nullptr));
}

TEST(ArchiveRingFetch, InactiveOrOutOfRangeAnswersFalseWithoutSideEffects) {
  ArchiveRing ring;
  SharedBytes out;
  double ms = -1;
  EXPECT_FALSE(ring.Fetch(0, out, &ms, nullptr));
  EXPECT_EQ(ms, 0);
  ring.Configure(L"/x.7z", std::vector<ArchiveRing::Entry>(3, {0, 100}), true);
  for (int i : {-1, 3, 1000}) {
    EXPECT_FALSE(ring.Fetch(i, out, &ms, nullptr));
    EXPECT_FALSE(ArchiveRingTestAccess::IsFailed(ring, i));
  }
  EXPECT_TRUE(ArchiveRingTestAccess::Urgent(ring).empty());
  EXPECT_FALSE(out.data);
}

TEST(ArchiveRingFetch, ArchivesDifferingOnlyInCaseAreDifferentArchives) {
  ArchiveRing ring;
  ring.Configure(L"/books/Book.7z", std::vector<ArchiveRing::Entry>(8, {0, 100}), true);
  EXPECT_EQ(ring.ThumbwaveCapacity(L"/books/Book.7z", 1), 4u);
  EXPECT_EQ(ring.ThumbwaveCapacity(L"\\books\\Book.7z", 1), 4u);  // separators only are normalised
  EXPECT_EQ(ring.ThumbwaveCapacity(L"/books/book.7z", 1), 0u);
  EXPECT_EQ(ring.SubmitThumbwave(L"/books/BOOK.7z", {1, 2}), 0u);
}

TEST(ArchiveRingZip, TwoFetchersOfOneEntryExtractItOnce) {
  const Fixtures& f = F();
  bool solid = true;
  std::vector<ArchiveRing::Entry> entries = EntriesOf(f.zip, &solid);
  ASSERT_EQ(entries.size(), 12u);
  ASSERT_FALSE(solid);
  const std::uint32_t item1 = entries[1].itemIndex;
  entries[4].itemIndex = 4000;  // an item the archive does not have
  vrellarc::ArchivePool pool(1);
  LogCapture log;
  // The ring's thread is not started: only the readers extract. The pool's one archive is
  // lent to the test first, so the first reader holds the entry in flight for a while.
  ArchiveRing direct;
  direct.Configure(Wide(f.zip), entries, false);
  ArchiveRingTestAccess::UsePool(direct, &pool);
  {
    vrellarc::ArchivePool::Lease held = pool.Acquire(Wide(f.zip), nullptr, nullptr);
    ASSERT_TRUE(held.IsValid());
    SharedBytes a, b;
    bool okA = false, okB = false;
    std::thread first([&] { okA = direct.Fetch(1, a, nullptr, nullptr); });
    // The first fetcher has the entry in flight (waiting for the lent archive) ...
    ASSERT_TRUE(WaitUntil([&] { return ArchiveRingTestAccess::InFlight(direct, 1); }));
    std::thread second([&] { okB = direct.Fetch(1, b, nullptr, nullptr); });
    // ... the second waits for it.
    ASSERT_TRUE(WaitUntil([&] { return ArchiveRingTestAccess::Waiters(direct, 1) == 1; }));
    held.Reset();
    first.join();
    second.join();
    ASSERT_TRUE(okA && okB);
    EXPECT_EQ(Of(a), ExtractDirect(f.zip, item1));
    EXPECT_EQ(Of(b), Of(a));
  }
  // A failed extraction stays failed: false at once, no second attempt.
  SharedBytes c;
  EXPECT_FALSE(direct.Fetch(4, c, nullptr, nullptr));
  EXPECT_TRUE(ArchiveRingTestAccess::IsFailed(direct, 4));
  EXPECT_FALSE(direct.Fetch(4, c, nullptr, nullptr));
  const std::string text = log.Text();
  EXPECT_EQ(log.Count("ring-direct idx=1 "), 1u) << text;
  EXPECT_EQ(log.Count("ring-wait idx=1 "), 1u) << text;
  EXPECT_NE(text.find("(delegate)"), std::string::npos);
  EXPECT_EQ(log.Count("ring-direct idx=4"), 0u) << text;
}

// A reader waiting for an entry another reader has in flight, whose cancel counter moves: the
// canceller's wake through the registered sources ends its wait, although unwoken it would not
// look at its counter again for an hour. The first reader still gets the entry.
TEST(ArchiveRingZip, ACancelledWaiterIsWokenByItsCanceller) {
  const Fixtures& f = F();
  std::vector<ArchiveRing::Entry> entries = EntriesOf(f.zip, nullptr);
  ASSERT_EQ(entries.size(), 12u);
  vrellarc::ArchivePool pool(1);
  ArchiveRing ring;
  ring.Configure(Wide(f.zip), entries, false);
  ArchiveRingTestAccess::UsePool(ring, &pool);
  ArchiveRingTestAccess::SetCancelPoll(ring, 3600 * 1000);
  vrellcore::ArchiveSource source{nullptr, &ring};
  vrellcore::RegisterEngineArchiveSource(&source);
  vrellarc::ArchivePool::Lease held = pool.Acquire(Wide(f.zip), nullptr, nullptr);
  ASSERT_TRUE(held.IsValid());
  std::atomic<std::uint64_t> counter{0};
  vrellcore::CancelToken token;
  token.supersedeCounter = &counter;
  token.supersedeStart = 0;
  SharedBytes a, b;
  bool okA = false, okB = true;
  std::atomic<bool> secondDone{false};
  std::thread first([&] { okA = ring.Fetch(2, a, nullptr, nullptr); });
  ASSERT_TRUE(WaitUntil([&] { return ArchiveRingTestAccess::InFlight(ring, 2); }));
  std::thread second([&] {
    okB = ring.Fetch(2, b, nullptr, &token);
    secondDone = true;
  });
  ASSERT_TRUE(WaitUntil([&] { return ArchiveRingTestAccess::Waiters(ring, 2) == 1; }));
  counter.fetch_add(1);
  vrellcore::WakeArchiveReaders();
  const bool woken = WaitUntil([&] { return secondDone.load(); });
  // Unwoken, the reader is freed here so that the failing test still ends.
  ring.WakeFetchWaiters();
  second.join();
  EXPECT_TRUE(woken);
  EXPECT_FALSE(okB);
  EXPECT_EQ(ArchiveRingTestAccess::Waiters(ring, 2), 0u);
  held.Reset();
  first.join();
  vrellcore::UnregisterEngineArchiveSource(&source);
  ASSERT_TRUE(okA);
  EXPECT_EQ(Of(a), ExtractDirect(f.zip, entries[2].itemIndex));
}

TEST(ArchiveRingSolid, EveryPageIsServedByTheRingThreadInOrder) {
  const Fixtures& f = F();
  bool solid = false;
  std::vector<ArchiveRing::Entry> entries = EntriesOf(f.solid7z, &solid);
  ASSERT_EQ(entries.size(), 12u);
  ASSERT_TRUE(solid);
  // List index 12 names the same item as list index 3: one extraction stores both.
  entries.push_back(entries[3]);
  vrellarc::ArchivePool pool(2);
  ArchiveRing ring;
  LogCapture log;
  ring.Configure(Wide(f.solid7z), entries, true);
  EXPECT_EQ(ring.ThumbwaveCapacity(Wide(f.solid7z), 5), 4u);  // probing
  ring.Start(&pool, nullptr, nullptr);
  for (int i = 0; i < 13; ++i) {
    ring.NoteNavigation(i, +1);
    SharedBytes out;
    ASSERT_TRUE(ring.Fetch(i, out, nullptr, nullptr)) << i;
    EXPECT_EQ(Of(out), ExtractDirect(f.solid7z, entries[static_cast<std::size_t>(i)].itemIndex)) << i;
  }
  EXPECT_EQ(ArchiveRingTestAccess::OnePass(ring), 1);
  EXPECT_EQ(ring.ThumbwaveCapacity(Wide(f.solid7z), 1), 0u);  // held: not eligible
  ring.Stop();
  const std::string text = log.Text();
  EXPECT_NE(text.find("ring configure entries=13 solid=1 budget=256MB"), std::string::npos) << text;
  EXPECT_NE(text.find("ring onepass=1 why=-"), std::string::npos) << text;
  EXPECT_EQ(log.Count("ring-direct"), 0u) << text;
}

// Paging in order decodes the solid block once, whatever the batches: each batch continues
// the pass where the previous one stopped. After a list change the ring asks for entry 1,
// behind the pass, which starts the block over once more, and reads on from there.
TEST(ArchiveRingSolid, PagingInOrderDecodesTheBlockOnceAndAnEntryBehindStartsOver) {
  const Fixtures& f = F();
  std::vector<ArchiveRing::Entry> entries = EntriesOf(f.solid7z, nullptr);
  ASSERT_EQ(entries.size(), 12u);
  vrellarc::ArchivePool pool(2);
  ArchiveRing ring;
  ring.Configure(Wide(f.solid7z), entries, true);
  // The reader is on entry 0 before the thread plans anything: the first batch starts there.
  ring.NoteNavigation(0, +1);
  const std::uint64_t before = vrellarc::detail::SzPassCount();
  ring.Start(&pool, nullptr, nullptr);
  SharedBytes out;
  for (int i = 0; i < 6; ++i) {
    ring.NoteNavigation(i, +1);
    ASSERT_TRUE(ring.Fetch(i, out, nullptr, nullptr)) << i;
    EXPECT_EQ(Of(out), ExtractDirect(f.solid7z, entries[static_cast<std::size_t>(i)].itemIndex)) << i;
    // One page at a time: the read-ahead of this page ends before the next navigation.
    ASSERT_TRUE(WaitUntil([&] { return !ArchiveRingTestAccess::BatchRunning(ring); }));
  }
  EXPECT_EQ(vrellarc::detail::SzPassCount() - before, 1u);
  // Without a navigation note the anchor is not valid: the read-ahead goes forward from
  // entry 1 only, so exactly one pass starts over, whenever the batches run.
  ring.Configure(Wide(f.solid7z), entries, true);
  ASSERT_TRUE(ring.Fetch(1, out, nullptr, nullptr));
  EXPECT_EQ(Of(out), ExtractDirect(f.solid7z, entries[1].itemIndex));
  for (int i = 2; i < 12; ++i) {
    ASSERT_TRUE(ring.Fetch(i, out, nullptr, nullptr)) << i;
    EXPECT_EQ(Of(out), ExtractDirect(f.solid7z, entries[static_cast<std::size_t>(i)].itemIndex)) << i;
  }
  EXPECT_EQ(vrellarc::detail::SzPassCount() - before, 2u);
  ring.Stop();
}

TEST(ArchiveRingSolid, ASkippedItemFailsItsReadersAndOnlyThem) {
  const Fixtures& f = F();
  std::vector<ArchiveRing::Entry> entries = EntriesOf(f.solid7z, nullptr);
  ASSERT_EQ(entries.size(), 12u);
  entries[2].itemIndex = 4000;
  entries[5].size = 0;  // planned with the average
  vrellarc::ArchivePool pool(2);
  ArchiveRing ring;
  ring.Start(&pool, nullptr, nullptr);
  ring.Configure(Wide(f.solid7z), entries, true);
  SharedBytes out;
  EXPECT_FALSE(ring.Fetch(2, out, nullptr, nullptr));
  EXPECT_TRUE(ArchiveRingTestAccess::IsFailed(ring, 2));
  EXPECT_TRUE(ring.Fetch(5, out, nullptr, nullptr));
  EXPECT_EQ(Of(out), ExtractDirect(f.solid7z, entries[5].itemIndex));
  ring.Stop();
  // Stopped: the ring is inactive and answers nothing.
  EXPECT_FALSE(ring.Fetch(5, out, nullptr, nullptr));
}

TEST(ArchiveRingSolid, SequentialReadingRampsToFourUntilOnePassIsKnown) {
  const Fixtures& f = F();
  std::vector<ArchiveRing::Entry> entries = EntriesOf(f.solid7z, nullptr);
  ASSERT_EQ(entries.size(), 12u);
  vrellarc::ArchivePool pool(2);
  ArchiveRing ring;
  LogCapture log;
  ring.Configure(Wide(f.solid7z), entries, true);
  ring.SetSuppress(true);
  ring.NoteSequentialRequest(0);
  ring.Start(&pool, nullptr, nullptr);
  SharedBytes out;
  ASSERT_TRUE(ring.Fetch(0, out, nullptr, nullptr));
  // After the first pass the archive is known to read in one pass: the rest follows.
  for (int i = 1; i < 12; ++i) {
    ring.NoteSequentialRequest(i);
    ASSERT_TRUE(ring.Fetch(i, out, nullptr, nullptr)) << i;
    EXPECT_EQ(Of(out), ExtractDirect(f.solid7z, entries[static_cast<std::size_t>(i)].itemIndex)) << i;
  }
  ring.Stop();
  const std::string text = log.Text();
  EXPECT_NE(text.find("ring seq-read on (solid, webtoon order) onepass=-1 window=160MB"), std::string::npos) << text;
  EXPECT_NE(text.find("ring-seq begin targets=4 from=1 to=3 urgent=1 "), std::string::npos) << text;
  EXPECT_NE(text.find(" ramp=1"), std::string::npos) << text;
  EXPECT_NE(text.find("ring onepass=1 why=-"), std::string::npos) << text;
  EXPECT_NE(text.find("ring-seq n=4/4 "), std::string::npos) << text;
}

TEST(ArchiveRingSolid, AThumbnailWaveIsExtractedInOneBatchWithTheReadAhead) {
  const Fixtures& f = F();
  std::vector<ArchiveRing::Entry> entries = EntriesOf(f.solid7z, nullptr);
  ASSERT_EQ(entries.size(), 12u);
  vrellarc::ArchivePool pool(2);
  ArchiveRing ring;
  LogCapture log;
  ring.Configure(Wide(f.solid7z), entries, true);
  EXPECT_EQ(ring.SubmitThumbwave(Wide(f.solid7z), {9, 10, 11, 40}), 3u);
  ring.Start(&pool, nullptr, nullptr);
  // The thread plans the wave before any reader asks.
  ASSERT_TRUE(WaitUntil([&] { return ArchiveRingTestAccess::BatchRunning(ring) || !ArchiveRingTestAccess::Held(ring).empty(); }));
  SharedBytes out;
  for (int i : {9, 10, 11}) {
    ASSERT_TRUE(ring.Fetch(i, out, nullptr, nullptr)) << i;
    EXPECT_EQ(Of(out), ExtractDirect(f.solid7z, entries[static_cast<std::size_t>(i)].itemIndex)) << i;
  }
  ring.Stop();
  const std::string text = log.Text();
  EXPECT_NE(text.find("ring-batch begin why=thumbwave n=11 wave=3 urgent=0 from=9 to=11 plan=0MB seq=1"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(" for=thumbwave seq=1"), std::string::npos) << text;
}

TEST(ArchiveRingSolid, OpeningAnotherArchiveMidBatchDoesNotWaitForTheBatch) {
  const std::string slow = Slow7z();
  std::vector<ArchiveRing::Entry> entries = EntriesOf(slow, nullptr);
  ASSERT_EQ(entries.size(), 40u);
  enginetest::UiProbe probe;
  engine::Engine engine(&enginetest::UiProbe::Wake, &probe);
  filelist::FileList list;
  engine.Start(&list);
  LogCapture log;
  engine.archiveRing->Configure(Wide(slow), entries, true);
  // Fast paging: the read-ahead takes every entry into its batches.
  ArchiveRingTestAccess::Window(*engine.archiveRing, 60, 0);
  // The reader is on entry 0: a batch running without it is preempted, and the batch that
  // serves it reads on through the read-ahead.
  engine.archiveRing->NoteNavigation(0, +1);
  SharedBytes first;
  ASSERT_TRUE(engine.archiveRing->Fetch(0, first, nullptr, nullptr));
  ASSERT_TRUE(WaitUntil([&] { return ArchiveRingTestAccess::BatchRunning(*engine.archiveRing); }));
  engine.PrepareArchiveOpen();
  // The pool is drained, so the batch gave its lease back; its end line (written before the
  // ring thread is joined) says it was cancelled early.
  engine.Shutdown();
  const std::string text = log.Text();
  EXPECT_NE(text.find("prepare-archive-open gen="), std::string::npos);
  bool cancelledEarly = false;
  for (std::size_t at = text.find("ring-batch n="); at != std::string::npos; at = text.find("ring-batch n=", at + 1)) {
    const std::string line = text.substr(at, text.find('\n', at) - at);
    unsigned got = 0, targets = 0;
    if (line.find(" cancelled") != std::string::npos && std::sscanf(line.c_str(), "ring-batch n=%u/%u", &got, &targets) == 2)
      cancelledEarly = cancelledEarly || got < targets;
  }
  EXPECT_TRUE(cancelledEarly) << text;
}

}  // namespace
