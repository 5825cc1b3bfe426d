// The engine's reactions to list changes: removal remaps of the decoded cache and their
// refusals, the colour-change invalidation, the swap's refresh decision and the ring for an
// explicit list inside one archive.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "tests/engine/engine_fixtures.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

using enginetest::LogCapture;
using enginetest::UiProbe;
using enginetest::Wide;
using engine::Engine;

namespace {

// Numbers start at 0, so the name at position i carries the number i until something is removed.
std::vector<std::string> Names(int n, const std::string& prefix = "/pics/p") {
  std::vector<std::string> v;
  for (int i = 0; i < n; ++i) v.push_back(prefix + std::to_string(i) + ".jpg");
  return v;
}

// Takes the cache's own mutex, which is not recursive, so the caller must not hold it. Sorting
// makes the result comparable whatever order the container yields.
std::vector<std::int32_t> CachedIndices(Engine& e) {
  std::lock_guard<std::mutex> lock(e.cache.mutex);
  std::vector<std::int32_t> out;
  for (const auto& [i, entry] : e.cache.entries) out.push_back(i);
  std::sort(out.begin(), out.end());
  return out;
}

// Starts each test with a running engine and ten listed names. The engine is declared last and
// shut down in the destructor body, so the probe and the list are still alive when it stops.
class ListChange : public ::testing::Test {
 protected:
  ListChange() : engine(&UiProbe::Wake, &probe) {
    enginetest::FillList(list, Names(10));
    engine.Start(&list);
  }
  ~ListChange() override { engine.Shutdown(); }
  // Reads the generation at each put, so it also works after an invalidation has raised it. A
  // failed ASSERT leaves this helper but not the calling test.
  void CacheAt(std::initializer_list<int> indices) {
    for (int i : indices) ASSERT_TRUE(engine.cache.Put(i, enginetest::Picture(4, 4, 4, 4), engine.cache.generation.load()));
  }
  UiProbe probe;
  filelist::FileList list;
  Engine engine;
};

TEST_F(ListChange, ARemovalRenumbersTheDecodedPicturesItKeeps) {
  CacheAt({2, 3, 5, 8});
  LogCapture log;
  // These are positions in the old list, in strictly ascending order, and they are handed over
  // before the list itself changes.
  const std::int32_t removed[] = {3, 7};
  engine.ArmListRemoval(removed, 2);
  // Frozen: a put between the arming and the application is refused.
  EXPECT_FALSE(engine.cache.Put(1, enginetest::Picture(4, 4, 4, 4), engine.cache.generation.load()));
  std::vector<std::string> left = Names(10);
  // The higher position goes first; erasing 3 first would shift the name at 7 down to 6.
  left.erase(left.begin() + 7);
  left.erase(left.begin() + 3);
  enginetest::FillList(list, left);
  engine.ApplyListRemoval();
  // 3 was removed, 5 has one removal below it and 8 has two, which gives 2, 4 and 6.
  EXPECT_EQ(CachedIndices(engine), (std::vector<std::int32_t>{2, 4, 6}));
  EXPECT_TRUE(engine.reenumPending.load());
  const std::string text = log.Text();
  EXPECT_NE(text.find("list-removal armed n=2 count=10 gen="), std::string::npos) << text;
  EXPECT_EQ(text.find("remap fallback"), std::string::npos) << text;
  EXPECT_NE(text.find("list-mutated — index caches invalidated (count=8 shown=-1 unfinished=0)"), std::string::npos)
      << text;
}

TEST_F(ListChange, RefusedRemapsInvalidateTheWholeCache) {
  // The first four rows break the index rules: a duplicate, a descending pair, one past the last
  // valid index 9, and a negative. The others have a valid index but a list state or an open
  // removal that rules out renumbering.
  struct Case {
    std::vector<std::int32_t> indices;
    bool archive, explicitList, enumerating, nested;
    const char* line;
  } cases[] = {
      {{4, 4}, false, false, false, false, "list-removal remap off (index) n=2 count=10"},
      {{7, 3}, false, false, false, false, "list-removal remap off (index) n=2 count=10"},
      {{10}, false, false, false, false, "list-removal remap off (index) n=1 count=10"},
      {{-1}, false, false, false, false, "list-removal remap off (index) n=1 count=10"},
      {{3}, true, false, false, false, "list-removal remap off (archive) n=1 count=10"},
      {{3}, false, true, false, false, "list-removal remap off (explicit) n=1 count=10"},
      {{3}, false, false, true, false, "list-removal remap off (enum) n=1 count=10"},
      {{3}, false, false, false, true, "list-removal remap off (nested) n=1 count=10"},
  };
  for (const Case& c : cases) {
    enginetest::FillList(list, Names(10));
    {
      std::lock_guard<std::mutex> lock(list.Mutex());
      list.isArchive = c.archive;
      list.isExplicit = c.explicitList;
    }
    list.enumerating.store(c.enumerating);
    // These puts also show that the previous case left the cache unfrozen, since a frozen cache
    // would refuse them.
    CacheAt({2, 5});
    LogCapture log;
    // Arming twice with no application between makes the second removal nested: its indices could
    // refer to a list that the first has yet to change.
    if (c.nested) engine.ArmListRemoval(c.indices.data(), c.indices.size());
    engine.ArmListRemoval(c.indices.data(), c.indices.size());
    engine.ApplyListRemoval();
    list.enumerating.store(false);
    EXPECT_TRUE(CachedIndices(engine).empty()) << c.line;
    const std::string text = log.Text();
    EXPECT_NE(text.find(c.line), std::string::npos) << text;
    // A refusal is decided and logged at arming. The fallback line is kept for a removal that was
    // armed properly and then failed to apply.
    EXPECT_EQ(text.find("remap fallback"), std::string::npos) << text;
  }
}

TEST_F(ListChange, ACountThatDoesNotAddUpFallsBackAndSaysSo) {
  CacheAt({2, 5});
  LogCapture log;
  const std::int32_t removed[] = {3};
  engine.ArmListRemoval(removed, 1);
  // Ten entries less one removal should leave nine, but ten are found. Renumbering on such a
  // mismatch could pair pictures with the wrong files, so the whole cache is dropped.
  engine.ApplyListRemoval();  // the list kept its 10 entries
  EXPECT_TRUE(CachedIndices(engine).empty());
  EXPECT_NE(log.Text().find("list-removal remap fallback (count) n=1 count=10 before=10"), std::string::npos);
}

TEST_F(ListChange, AColourChangeWithNothingShownRefreshesAtTheNextSwap) {
  LogCapture log;
  CacheAt({0});
  // Nothing has been navigated to, so there is no index to request again and the call returns -1.
  // The refresh is left armed for the list swap.
  EXPECT_EQ(engine.InvalidateDecodedCache(), -1);
  EXPECT_TRUE(CachedIndices(engine).empty());
  EXPECT_EQ(engine.bucketAtMutation, -2);
  {
    std::lock_guard<std::mutex> lock(list.Mutex());
    list.anchorIndex = 4;
    list.anchorFound = true;
  }
  // The swap takes the anchor, 4, as the shown index and issues the refresh that could not be made
  // earlier.
  engine.OnListSwapped();
  EXPECT_EQ(engine.shownIndex.load(), 4);
  const std::string text = log.Text();
  EXPECT_NE(text.find("decoded-cache invalidated while shown index unset — anchor refresh armed"), std::string::npos);
  EXPECT_NE(text.find("anchor-refresh-request idx=4 (decoded cache invalidated during enum)"), std::string::npos)
      << text;
}

TEST_F(ListChange, AColourChangeRequestsTheShownIndexOnce) {
  engine.Navigate(6, +1);
  // Capturing starts after the first Navigate, so the single idx=6 line counted below comes from
  // the invalidation.
  LogCapture log;
  EXPECT_EQ(engine.InvalidateDecodedCache(), 6);
  const std::string text = log.Text();
  EXPECT_EQ(log.Count(" idx=6 dir="), 1u) << text;
  EXPECT_NE(text.find("decoded-cache invalidated (color profile change)"), std::string::npos);
}

TEST(RemapHold, OnlyOneToUnder5000Milliseconds) {
  // Values from 1 to 4999 pass through unchanged. Anything else gives 0, and trailing text spoils
  // the whole value: 25x is 0, not 25.
  EXPECT_EQ(engine::RemapHoldMsFor("250"), 250u);
  EXPECT_EQ(engine::RemapHoldMsFor("4999"), 4999u);
  for (const char* v : {"5000", "0", "", "25x", "-1"}) EXPECT_EQ(engine::RemapHoldMsFor(v), 0u) << v;
  EXPECT_EQ(engine::RemapHoldMsFor(nullptr), 0u);
}

TEST(ExplicitRing, OneArchiveConfiguresItAndArchivesDifferingInCaseDoNot) {
  const std::string dir = testenv::MakeTempDir("explicit");
  // The steps are chained with &&, so any failure makes the exit code non-zero. The copy needs a
  // case-sensitive file system; elsewhere Book.zip and book.zip are one file and cp fails.
  ASSERT_EQ(testtool::Shell(("cd '" + dir + "' && echo aaa > a.jpg && echo bbb > b.jpg && zip -q Book.zip a.jpg b.jpg && "
                         "cp Book.zip book.zip").c_str()),
            0);
  // The part before :: names the archive, and it has to be identical in both paths. A different
  // case or a loose file beside the archive leaves the ring inactive.
  struct Case {
    std::vector<std::string> paths;
    bool configured;
  } cases[] = {
      {{dir + "/Book.zip::a.jpg", dir + "/Book.zip::b.jpg"}, true},
      {{dir + "/Book.zip::a.jpg", dir + "/book.zip::b.jpg"}, false},
      {{dir + "/Book.zip::a.jpg", dir + "/a.jpg"}, false},
  };
  for (const Case& c : cases) {
    UiProbe probe;
    filelist::FileList list;
    enginetest::FillList(list, c.paths);
    {
      std::lock_guard<std::mutex> lock(list.Mutex());
      // The list is marked explicit before the engine starts, so the swap handled below already
      // sees it that way.
      list.isExplicit = true;
    }
    Engine engine(&UiProbe::Wake, &probe);
    engine.Start(&list);
    // Opened after Start, so the ring's log line has to come from OnListSwapped.
    LogCapture log;
    engine.OnListSwapped();
    bool active = false;
    {
      // RingActiveLocked is called with the ring's mutex held. The answer is copied out so that
      // the lock is released before the checks and Shutdown.
      std::lock_guard<std::mutex> lock(engine.archiveRing->RingMutex());
      active = engine.archiveRing->RingActiveLocked();
    }
    EXPECT_EQ(active, c.configured) << c.paths[1];
    EXPECT_EQ(log.Has("explicit-ring configured n=2 solid=0"), c.configured) << c.paths[1];
    engine.Shutdown();
  }
}

}  // namespace
