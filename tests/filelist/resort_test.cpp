// Re-sorting the published list in place: the kept entry found by its exact path, the
// companion groups that follow their entries, the explorer order of recursive listings, a
// list that changes meanwhile, and the archive date-taken collector with its notice.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/archive/archive_pool.h"
#include "tests/filelist/filelist_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"
#include "viewer/filelist/file_list.h"
#include "viewer/filelist/sort_types.h"

using fltest::U;
using fltest::W;
using filelist::FileList;

namespace {

// The date reader's test double: "PVDATE:<digits>" in a head is its date; "PVBLOCK" makes
// the reader wait until the test lets it go. Anything else has no date.
std::mutex g_blockMutex;
// Signals both ways: the reader announces that it is blocked, and the test announces the release.
std::condition_variable g_blockCv;
bool g_blocked = false;
// Starts true, so a PVBLOCK head passes straight through unless a test has set this to false
// first.
bool g_release = true;
// Runs on over the whole program, so a test compares the difference between two readings, not the
// value itself.
std::atomic<int> g_reads{0};

// The head is raw bytes with a length and no terminator, hence the copy into a string before
// searching. The digits end at the first other character, so "PVDATE:997 tail" gives 997. A value
// of 0 counts as no date.
bool DoubleDateTaken(const std::uint8_t* data, std::size_t size, std::uint64_t* out) {
  if (out) *out = 0;
  ++g_reads;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (text.find("PVBLOCK") != std::string::npos) {
    std::unique_lock<std::mutex> lock(g_blockMutex);
    g_blocked = true;
    g_blockCv.notify_all();
    // Waiting gives up the mutex, which lets the test take it to set g_release. The predicate also
    // covers a release that came before the wait.
    g_blockCv.wait(lock, [] { return g_release; });
  }
  const size_t at = text.find("PVDATE:");
  if (at == std::string::npos) return false;
  const std::uint64_t v = std::strtoull(text.c_str() + at + 7, nullptr, 10);
  if (out) *out = v;
  return v != 0;
}

// In place for the whole program, before any test runs.
[[maybe_unused]] const bool g_doubleInstalled = [] {
  filelist::SetDateTakenReader(&DoubleDateTaken);
  return true;
}();

// Locks the list's mutex itself, so it must not be called with that mutex held. It also clears the
// groups, so a test that wants groups sets them afterwards.
void Fill(FileList& list, const std::vector<std::wstring>& paths) {
  std::lock_guard<std::mutex> lock(list.Mutex());
  list.paths = paths;
  list.sizes.assign(paths.size(), 1);
  list.groups.clear();
}

TEST(Resort, EmptyListAndMissingKeepPath) {
  FileList list;
  EXPECT_EQ(list.Resort(0, false, L"/x/a.jpg"), -1);
  Fill(list, {L"/x/b.jpg", L"/x/a.jpg"});
  list.anchorIndex = 1;
  // A path that is not in the list gives index 0, and the anchor follows the returned index from 1
  // to 0.
  EXPECT_EQ(list.Resort(0, false, L"/x/none.jpg"), 0);
  EXPECT_EQ(list.anchorIndex, 0);
  EXPECT_EQ(list.paths, (std::vector<std::wstring>{L"/x/a.jpg", L"/x/b.jpg"}));
  EXPECT_EQ(list.Resort(0, true, L"/x/a.jpg"), 1);
  EXPECT_EQ(list.sortReverse, true);
  // An unknown sort type is stored as 0, not as the 9 that was passed.
  EXPECT_EQ(list.Resort(9, false, L"/x/a.jpg"), 0);
  EXPECT_EQ(list.sortType, 0);
}

TEST(Resort, KeptEntryAndGroupsGoByExactPath) {
  // On a case-sensitive file system these are four different files.
  FileList list;
  Fill(list, {L"/p/b.jpg", L"/p/a.jpg", L"/p/A.jpg", L"/p/B.jpg"});
  {
    std::lock_guard<std::mutex> lock(list.Mutex());
    list.groups.resize(4);
    // Slots go by position: 1 is a.jpg and 2 is A.jpg. The groups have different lengths and
    // names, so one that stayed at its old position or went to the other spelling would show.
    list.groups[1] = {{L"/p/a.cr2", 5, -1}};
    list.groups[2] = {{L"/p/A.cr2", 7, -1}, {L"/p/A.psd", 9, -1}};
  }
  LogCapture log;
  const int keep = list.Resort(0, false, L"/p/a.jpg");
  ASSERT_EQ(list.paths.size(), 4u);
  EXPECT_EQ(list.paths[static_cast<size_t>(keep)], L"/p/a.jpg");
  // Names that differ only in case tie in the name order, so the loop looks each entry up by path
  // and does not fix which spelling comes first.
  for (size_t k = 0; k < list.paths.size(); ++k) {
    const std::wstring& p = list.paths[k];
    if (p == L"/p/a.jpg") {
      ASSERT_EQ(list.groups[k].size(), 1u);
      EXPECT_EQ(list.groups[k][0].path, L"/p/a.cr2");
    } else if (p == L"/p/A.jpg") {
      ASSERT_EQ(list.groups[k].size(), 2u);
      EXPECT_EQ(list.groups[k][0].path, L"/p/A.cr2");
    } else {
      EXPECT_TRUE(list.groups[k].empty()) << U(p);
    }
  }
  // The other spelling is the other file; only the separator spelling is one.
  const int upper = list.Resort(0, false, L"/p/A.jpg");
  EXPECT_EQ(list.paths[static_cast<size_t>(upper)], L"/p/A.jpg");
  EXPECT_EQ(list.Resort(0, false, L"\\p\\A.jpg"), upper);
  EXPECT_TRUE(log.Has("resort type=0 reverse=0 count=4 keepIdx=" + std::to_string(upper)));
}

TEST(Resort, RecursiveNameOrderIsExplorerOrder) {
  FileList list;
  Fill(list, {L"/r/sub/a.jpg", L"/r/z.jpg", L"/r/b.jpg"});
  // With this flag set, a request for type 0 is carried out and logged as type 5.
  list.recursive = true;
  LogCapture log;
  list.Resort(0, false, L"/r/z.jpg");
  EXPECT_TRUE(log.Has("resort type=5 reverse=0 count=3")) << log.Text();
}

TEST(Resort, AListThatChangesMeanwhileStaysAsItIs) {
  const std::string dir = testenv::MakeTempDir("resort-change");
  std::vector<std::wstring> paths;
  for (const char* n : {"c.jpg", "a.jpg", "b.jpg"}) {
    const std::string p = dir + "/" + n;
    FILE* f = std::fopen(p.c_str(), "wb");
    // Only a.jpg stalls the reader, which holds the sort in the middle of gathering its dates.
    std::fputs(n[0] == 'a' ? "PVBLOCK" : "plain", f);
    std::fclose(f);
    paths.push_back(W(p));
  }
  FileList list;
  Fill(list, paths);
  {
    std::lock_guard<std::mutex> lock(g_blockMutex);
    g_blocked = false;
    // Must be set before the sorter starts, or the reader could run through without stopping.
    g_release = false;
  }
  LogCapture log;
  int result = -2;
  // The thread writes result, so it is read only after the join. The starting value -2 would fail
  // the check below if nothing had been written.
  std::thread sorter([&] { result = list.Resort(4, false, paths[2]); });
  {
    std::unique_lock<std::mutex> lock(g_blockMutex);
    ASSERT_TRUE(g_blockCv.wait_for(lock, std::chrono::seconds(10), [] { return g_blocked; }));
  }
  // g_blocked has been seen and g_release is still false, so c.jpg leaves the list while the
  // sorter is waiting inside the reader.
  ASSERT_TRUE(list.RemoveAt(0));
  {
    std::lock_guard<std::mutex> lock(g_blockMutex);
    g_release = true;
  }
  g_blockCv.notify_all();
  sorter.join();
  EXPECT_GE(result, 0);
  EXPECT_EQ(list.paths, (std::vector<std::wstring>{paths[1], paths[2]}));
  // No log line means the new order was dropped; the call still returned an index that is not
  // negative.
  EXPECT_FALSE(log.Has("resort type=")) << log.Text();
}

// A ZIP whose entries carry dates taken in an order other than their modified times.
struct DatedZip {
  std::string path;
  // Declared before the list, which is given a pointer to it, so that the pool is destroyed after
  // the list.
  vrellarc::ArchivePool pool{2};
  FileList list;

  // Entry i carries the date 1000 - i, so with 40 entries p000 has 1000 and p039 has 961, the
  // earliest. With block set, p000 also holds the marker that stops the reader.
  explicit DatedZip(const std::string& hint, int n, bool dated, bool block = false) {
    const std::string dir = testenv::MakeTempDir(hint);
    std::string names;
    for (int i = 0; i < n; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "p%03d.jpg", i);
      const std::string p = dir + "/" + name;
      FILE* f = std::fopen(p.c_str(), "wb");
      // Dates run against the names; modified times run with them.
      if (dated) std::fprintf(f, "head PVDATE:%d tail", 1000 - i);
      if (block && i == 0) std::fputs(" PVBLOCK", f);
      std::fputs(" pixels", f);
      std::fclose(f);
      // The seconds run from 10 to 49 and then start again, so up to 40 entries get rising times,
      // while entry 40 shares second 10 with entry 0.
      const std::string touch = "touch -d '2020-01-01 00:00:" + std::to_string(10 + i % 40) + "' '" + p + "'";
      EXPECT_EQ(testtool::Shell(touch.c_str()), 0);
      names += std::string(" ") + name;
    }
    path = dir + "/dated.zip";
    // Running zip inside the folder stores bare file names, which is the form Entry() builds after
    // the "::".
    EXPECT_EQ(testtool::Shell(("cd '" + dir + "' && zip -q -X dated.zip" + names).c_str()), 0);
    list.SetArchiveSource(W(path), &pool);
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    // Enumeration reports its end through the callback, so the constructor waits for it, for at
    // most 20 seconds. After that a test can use the entries.
    list.StartEnumeration([&] {
      std::lock_guard<std::mutex> lock(m);
      done = true;
      cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(m);
    cv.wait_for(lock, std::chrono::seconds(20), [&] { return done; });
  }
  // The list's threads are joined first, so that none of them is still at work when the pool is
  // drained.
  ~DatedZip() {
    list.JoinThreads();
    pool.DrainAll();
  }
  std::wstring Entry(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "p%03d.jpg", i);
    return W(path) + L"::" + W(name);
  }
};

TEST(ArchiveDateTaken, ModifiedTimesFirstThenTheCollectedDatesOnTheNotice) {
  g_release = true;
  DatedZip zip("arc-dated", 40, true);
  ASSERT_EQ(zip.list.Count(), 40u);
  ASSERT_TRUE(zip.list.CanReadArchiveHeads());
  LogCapture log;
  // No dates have been collected yet, so the request for type 4 falls back to modified times and
  // is logged as type 1.
  int keep = zip.list.Resort(4, false, zip.Entry(3));
  EXPECT_EQ(zip.list.PathAt(static_cast<size_t>(keep)), zip.Entry(3));
  EXPECT_EQ(zip.list.PathAt(0), zip.Entry(0));  // modified order
  std::mutex m;
  std::condition_variable cv;
  int notices = 0;
  ASSERT_TRUE(zip.list.StartArchiveDateTakenCollect([&] {
    std::lock_guard<std::mutex> lock(m);
    ++notices;
    cv.notify_all();
  }));
  EXPECT_FALSE(zip.list.StartArchiveDateTakenCollect([] {}));  // one collector at a time
  {
    std::unique_lock<std::mutex> lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return notices > 0; }));
  }
  keep = zip.list.Resort(4, false, zip.Entry(3));
  EXPECT_EQ(zip.list.PathAt(0), zip.Entry(39));  // the earliest date taken
  EXPECT_EQ(zip.list.PathAt(static_cast<size_t>(keep)), zip.Entry(3));
  // The notice can arrive before the collector has finished. Waiting up to 2 seconds (200 times 10
  // ms) for the flag to drop makes the refusal below come from the complete cache and not from a
  // collector still running.
  for (int tries = 0; tries < 200 && zip.list.dateCollecting.load(); ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // A complete cache of this generation is not collected again.
  EXPECT_FALSE(zip.list.StartArchiveDateTakenCollect([] {}));
  const std::string& text = log.Text();
  EXPECT_NE(text.find("resort type=1 reverse=0 count=40"), std::string::npos) << text;
  EXPECT_NE(text.find("arc-datetaken collect n=40 exif=40 headfail=0 "), std::string::npos) << text;
  EXPECT_NE(text.find("arc-datetaken apply n=40 of 40"), std::string::npos);
  EXPECT_NE(text.find("resort type=4 reverse=0 count=40"), std::string::npos);
  EXPECT_EQ(notices, 1);
}

TEST(ArchiveDateTaken, NoDateCompletesTheCacheWithoutANotice) {
  DatedZip zip("arc-undated", 5, false);
  zip.list.SetSort(4, false);
  LogCapture log;
  bool notified = false;
  ASSERT_TRUE(zip.list.StartArchiveDateTakenCollect([&] { notified = true; }));
  // After the join the plain bool can be read without a lock.
  zip.list.dateThread.join();
  EXPECT_FALSE(notified);
  // Finding no date still counts as complete; the log shows five heads read and none with a date.
  EXPECT_TRUE(zip.list.dateCacheComplete);
  EXPECT_TRUE(log.Has("arc-datetaken collect n=5 exif=0 headfail=0 ")) << log.Text();
}

TEST(ArchiveDateTaken, RemovingAnEntryStopsTheCollectorBeforeItsNextBatch) {
  {
    // The gate is closed before the collector exists, so p000 in the first batch is sure to stop
    // it.
    std::lock_guard<std::mutex> lock(g_blockMutex);
    g_blocked = false;
    g_release = false;
  }
  DatedZip zip("arc-removed", 70, true, true);
  zip.list.SetSort(4, false);
  LogCapture log;
  bool notified = false;
  const int readsBefore = g_reads.load();
  ASSERT_TRUE(zip.list.StartArchiveDateTakenCollect([&] { notified = true; }));
  {
    std::unique_lock<std::mutex> lock(g_blockMutex);
    ASSERT_TRUE(g_blockCv.wait_for(lock, std::chrono::seconds(10), [] { return g_blocked; }));
  }
  // The removal falls while the first batch is held in the reader, so the collector meets a
  // changed list when it goes on.
  ASSERT_TRUE(zip.list.RemoveAt(5));
  {
    std::lock_guard<std::mutex> lock(g_blockMutex);
    g_release = true;
  }
  g_blockCv.notify_all();
  zip.list.dateThread.join();
  EXPECT_FALSE(notified);
  EXPECT_FALSE(zip.list.dateCacheComplete);
  EXPECT_TRUE(zip.list.dateCache.empty());
  // Of 70 heads 32 were read, and their dates were thrown away: the cache is empty and not marked
  // complete.
  EXPECT_EQ(g_reads.load() - readsBefore, 32);  // the first batch only
  EXPECT_FALSE(log.Has("arc-datetaken collect")) << log.Text();
}

}  // namespace
