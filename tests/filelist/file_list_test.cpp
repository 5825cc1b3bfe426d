#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "filelist_fixtures.h"
#include "viewer/filelist/file_list.h"

using namespace filelist;

namespace {

// A published folder listing of n entries "/f/e<k>.jpg" (size k), as an enumeration leaves it.
void Publish(FileList& list, size_t n, int anchor, bool withGroups = false) {
  std::lock_guard<std::mutex> lock(list.Mutex());
  list.paths.clear();
  list.sizes.clear();
  list.groups.clear();
  for (size_t k = 0; k < n; ++k) {
    list.paths.push_back(L"/f/e" + std::to_wstring(k) + L".jpg");
    list.sizes.push_back(k);
    if (withGroups) list.groups.push_back({});
  }
  list.anchorIndex = anchor;
}

std::vector<std::wstring> Names(FileList& list) {
  std::vector<std::wstring> out;
  for (size_t k = 0; k < list.Count(); ++k) out.push_back(list.PathAt(k).substr(3));
  return out;
}

}  // namespace

TEST(FileListAccess, OutOfRangeAndFolderListing) {
  FileList list;
  EXPECT_EQ(list.AnchorIndex(), -1);
  Publish(list, 3, 0);
  EXPECT_EQ(list.PathAt(3), L"");
  EXPECT_EQ(list.EntrySize(3), 0u);
  EXPECT_EQ(list.EntrySize(2), 2u);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(list.ArchiveItemIndex(k), -1);
  EXPECT_EQ(list.ArchivePath(), L"");
  EXPECT_FALSE(list.IsArchiveSolid());
  EXPECT_EQ(list.GroupMemberCount(0), 0u);
  EXPECT_TRUE(list.EntryWithGroupMembers(3).empty());
  EXPECT_FALSE(list.RemoveAt(3));
  EXPECT_FALSE(list.ReplacePath(3, L"/x"));
  EXPECT_EQ(list.RotateGroup(0), L"");
  EXPECT_EQ(list.IndexOf(L"/f/e1.jpg"), 1);
  EXPECT_EQ(list.IndexOf(L"/f/E1.JPG"), -1);  // paths compare exactly
}

TEST(FileListAccess, SettersClampAndReset) {
  FileList list;
  list.SetSort(9, true);
  list.SetRawPolicy(7);
  {
    std::lock_guard<std::mutex> lock(list.Mutex());
    EXPECT_EQ(list.sortType, 0);
    EXPECT_TRUE(list.sortReverse);
    EXPECT_EQ(list.rawPolicy, 0);
  }
  list.SetSort(5, false);
  list.SetRawPolicy(3);
  list.SetArchiveSource(L"/f/a.zip", nullptr);
  EXPECT_EQ(list.ArchivePath(), L"/f/a.zip");
  EXPECT_EQ(list.SourceFolder(), L"");
  list.SetFolderSource(L"/f/pics/a.jpg", Recurse::Off);
  EXPECT_EQ(list.ArchivePath(), L"");
  EXPECT_EQ(list.SourceFolder(), L"/f/pics");
  {
    std::lock_guard<std::mutex> lock(list.Mutex());
    EXPECT_EQ(list.openedFile, L"/f/pics/a.jpg");
    EXPECT_EQ(list.sortType, 5);
    EXPECT_EQ(list.rawPolicy, 3);
  }
  list.SetFolderSource(L"/f/pics/.", Recurse::UseSetting);
  {
    std::lock_guard<std::mutex> lock(list.Mutex());
    EXPECT_EQ(list.openedFile, L"");
  }
  list.SetFolderSourceWithAnchor(L"/f/pics", L"/f/pics/b.jpg", Recurse::Keep);
  {
    std::lock_guard<std::mutex> lock(list.Mutex());
    EXPECT_EQ(list.source, L"/f/pics/.");
    EXPECT_EQ(list.anchorOverride, L"/f/pics/b.jpg");
  }
  const std::uint64_t gen = list.Generation();
  list.SetExplicitSource({L"/a.jpg", L"/b.jpg"}, L"/a.jpg", ExplicitKind::ShellFolder, {1});
  {
    std::lock_guard<std::mutex> lock(list.Mutex());
    EXPECT_TRUE(list.isExplicit);
    EXPECT_TRUE(list.explicitSizes.empty());  // count did not match
    EXPECT_EQ(list.explicitSequence, 1u);
    EXPECT_EQ(list.explicitPaths.size(), 2u);
  }
  EXPECT_EQ(list.Generation(), gen);
}

TEST(FileListAccess, StartIndexRules) {
  struct Case {
    const wchar_t* source;
    const wchar_t* anchorOverride;
    int anchor;
    bool found, archive, explicitList;
    int expected;
  } cases[] = {
      {L"/p/.", L"", 0, false, false, false, 0},        // folder opened as such: its first entry
      {L"/p/a.jpg", L"", 0, false, false, false, -1},   // opened file not found
      {L"/p/a.jpg", L"", 3, true, false, false, 3},
      {L"/p/.", L"/p/b.jpg", 0, false, false, false, -1},  // lost anchor of a re-enumeration
      {L"/p/x.zip", L"", 0, false, true, false, 0},
      {L"/p/a.jpg", L"", 0, false, false, true, 0},
      {L"/p/.", L"", -1, false, false, false, -1},
  };
  for (const Case& c : cases) {
    FileList list;
    std::lock_guard<std::mutex> lock(list.Mutex());
    list.source = c.source;
    list.anchorOverride = c.anchorOverride;
    list.anchorIndex = c.anchor;
    list.anchorFound = c.found;
    list.isArchive = c.archive;
    list.isExplicit = c.explicitList;
    EXPECT_EQ(list.StartIndexLocked(), c.expected) << fltest::U(c.source);
  }
}

TEST(FileListChange, RemoveAtClampsTheAnchor) {
  FileList list;
  Publish(list, 3, 2);
  const std::uint64_t gen = list.Generation();
  EXPECT_TRUE(list.RemoveAt(2));
  EXPECT_EQ(list.AnchorIndex(), 1);
  EXPECT_EQ(list.Generation(), gen + 1);
  Publish(list, 1, 0);
  EXPECT_TRUE(list.RemoveAt(0));
  EXPECT_EQ(list.AnchorIndex(), -1);
  EXPECT_EQ(list.Count(), 0u);
}

TEST(FileListChange, RemoveIndicesTable) {
  struct Case {
    std::vector<int> indices;
    bool result;
    std::vector<std::wstring> remaining;
    int generationSteps;
  } cases[] = {
      {{1, 3}, true, {L"e0.jpg", L"e2.jpg", L"e4.jpg", L"e5.jpg"}, 1},  // one pass
      {{3, 1}, true, {L"e0.jpg", L"e2.jpg", L"e4.jpg", L"e5.jpg"}, 2},  // one at a time, 3 first
      {{-1, 0, 99}, true, {L"e1.jpg", L"e2.jpg", L"e3.jpg", L"e4.jpg", L"e5.jpg"}, 1},
      {{5, 5, 0}, true, {L"e1.jpg", L"e2.jpg", L"e3.jpg", L"e4.jpg"}, 2},
      {{-3, 6, 7}, false, {L"e0.jpg", L"e1.jpg", L"e2.jpg", L"e3.jpg", L"e4.jpg", L"e5.jpg"}, 0},
      {{}, false, {L"e0.jpg", L"e1.jpg", L"e2.jpg", L"e3.jpg", L"e4.jpg", L"e5.jpg"}, 0},
      {{0, 1, 2, 3, 4, 5}, true, {}, 1},
  };
  for (const Case& c : cases) {
    FileList list;
    Publish(list, 6, 5, true);
    const std::uint64_t gen = list.Generation();
    EXPECT_EQ(list.RemoveIndices(c.indices), c.result);
    EXPECT_EQ(Names(list), c.remaining);
    EXPECT_EQ(list.Generation(), gen + c.generationSteps);
    std::lock_guard<std::mutex> lock(list.Mutex());
    EXPECT_EQ(list.sizes.size(), list.paths.size());
    EXPECT_EQ(list.groups.size(), list.paths.size());
    EXPECT_EQ(list.anchorIndex, static_cast<int>(list.paths.size()) - 1);
    for (size_t k = 0; k < list.paths.size(); ++k) {
      EXPECT_EQ(L"/f/e" + std::to_wstring(list.sizes[k]) + L".jpg", list.paths[k]);  // sizes moved along
    }
  }
}

// Paths too long to live inside the string itself survive a removal before and after them.
TEST(FileListChange, RemoveIndicesKeepsLongPaths) {
  FileList list;
  const std::wstring folder = L"/a/folder/whose/name/is/longer/than/any/short/string/";
  {
    std::lock_guard<std::mutex> lock(list.Mutex());
    for (int i = 0; i < 6; ++i) list.paths.push_back(folder + std::to_wstring(i) + L".jpg");
    list.sizes.assign(6, 0);
    list.groups.assign(6, {});
  }
  ASSERT_TRUE(list.RemoveIndices({1, 3}));
  std::lock_guard<std::mutex> lock(list.Mutex());
  const std::vector<std::wstring> want = {folder + L"0.jpg", folder + L"2.jpg", folder + L"4.jpg", folder + L"5.jpg"};
  EXPECT_EQ(list.paths, want);
}

TEST(FileListChange, RotateGroupAndReplacePath) {
  FileList list;
  list.SetFolderSource(L"/f/e0.jpg", Recurse::Off);
  Publish(list, 2, 0, true);
  {
    std::lock_guard<std::mutex> lock(list.Mutex());
    list.groups[0] = {{L"/f/e0.cr2", 100, -1}, {L"/f/e0.psd", 200, -1}};
  }
  EXPECT_EQ(list.IndexOfPathOrMember(L"/f/e0.psd"), 0);
  EXPECT_EQ(list.IndexOfPathOrMember(L"/f/E0.PSD"), -1);
  EXPECT_EQ(list.EntryWithGroupMembers(0), (std::vector<std::wstring>{L"/f/e0.jpg", L"/f/e0.cr2", L"/f/e0.psd"}));
  const std::uint64_t gen = list.Generation();
  EXPECT_EQ(list.RotateGroup(0), L"/f/e0.cr2");
  EXPECT_EQ(list.EntrySize(0), 100u);
  EXPECT_EQ(list.RotateGroup(0), L"/f/e0.psd");
  EXPECT_EQ(list.RotateGroup(0), L"/f/e0.jpg");  // n-1 members: back after n rotations
  EXPECT_EQ(list.EntrySize(0), 0u);
  EXPECT_EQ(list.GroupMemberCount(0), 2u);
  EXPECT_EQ(list.RotateGroup(1), L"");
  EXPECT_EQ(list.Generation(), gen);

  EXPECT_TRUE(list.ReplacePath(0, L"/f/renamed.jpg"));
  std::lock_guard<std::mutex> lock(list.Mutex());
  EXPECT_EQ(list.openedFile, L"/f/renamed.jpg");
  EXPECT_EQ(list.paths[0], L"/f/renamed.jpg");
}

TEST(FileListThreads, NoStartAfterJoinThreads) {
  FileList list;
  list.SetFolderSource(L"/nonexistent/.", Recurse::Off);
  list.JoinThreads();
  std::atomic<int> calls{0};
  list.StartEnumeration([&] { ++calls; });
  list.JoinThreads();
  EXPECT_EQ(calls.load(), 0);
  EXPECT_FALSE(list.IsEnumerating());
}

TEST(FindPathIndicesTest, FirstExactMatch) {
  const std::vector<std::wstring> list{L"/a/x.jpg", L"/a/y.jpg", L"/a/x.jpg", L"/a/X.jpg"};
  EXPECT_EQ(FindPathIndices(list, {L"/a/X.jpg", L"/a/x.jpg", L"/a/z.jpg", L"/a/y.jpg", L"/a/x.jpg"}),
            (std::vector<int>{3, 0, -1, 1, 0}));
  EXPECT_TRUE(FindPathIndices(list, {}).empty());
}

TEST(FileListThreads, ExplicitListKeepsItsOrderAndFindsItsSource) {
  FileList list;
  {
    std::lock_guard<std::mutex> lock(list.Mutex());
    list.paths = {L"/old/a.jpg"};
    list.sizes = {1};
  }
  list.SetExplicitSource({L"/x/b.jpg", L"/nowhere/a.zip::p1.png", L"/x/a.jpg"}, L"/x/a.jpg", ExplicitKind::PathList,
                         {});
  std::atomic<int> calls{0};
  list.StartEnumeration([&] { ++calls; });
  while (list.IsEnumerating()) std::this_thread::yield();
  EXPECT_EQ(calls.load(), 1);
  std::lock_guard<std::mutex> lock(list.Mutex());
  EXPECT_EQ(list.paths, (std::vector<std::wstring>{L"/x/b.jpg", L"/nowhere/a.zip::p1.png", L"/x/a.jpg"}));
  EXPECT_EQ(list.sizes, (std::vector<std::uint64_t>{0, 0, 0}));  // missing files are listed with size 0
  EXPECT_EQ(list.anchorIndex, 2);
  EXPECT_TRUE(list.anchorFound);
  EXPECT_EQ(list.StartIndexLocked(), 2);
}

TEST(FileListThreads, ArchiveSourceNeverShowsTheOldFolder) {
  FileList list;
  {
    std::lock_guard<std::mutex> lock(list.Mutex());
    list.paths = {L"/old/a.jpg"};
    list.sizes = {1};
    list.anchorIndex = 0;
  }
  list.SetArchiveSource(L"/x/book.cbz", nullptr);
  std::atomic<int> calls{0};
  list.StartEnumeration([&] { ++calls; });
  while (list.IsEnumerating()) std::this_thread::yield();
  EXPECT_EQ(calls.load(), 1);
  std::lock_guard<std::mutex> lock(list.Mutex());
  EXPECT_TRUE(list.paths.empty());
  EXPECT_EQ(list.anchorIndex, -1);
  EXPECT_EQ(list.archiveResult, vrellarc::ArchiveResult::IoError);
}
