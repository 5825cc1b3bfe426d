// Archive listings of the file list through the pool: "archive::inner" entries in
// natural order, folders, nested archives skipped, and the results of failed opens.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "core/archive/archive_pool.h"
#include "core/archive/password_callback.h"
#include "tests/core_archive/fixtures.h"
#include "tests/support/test_env.h"
#include "viewer/filelist/file_list.h"

using namespace fixtures;
using vrellarc::ArchiveResult;

namespace {

std::string Dir() {
  static const std::string d = testenv::MakeTempDir("listing");
  return d;
}

struct Listing {
  std::vector<std::wstring> paths;
  std::vector<std::int32_t> indices;
  std::vector<std::wstring> folders;
  ArchiveResult result = ArchiveResult::Ok;
  bool solid = true;
  bool heads = false;
  int anchor = -2;
};

Listing List(const std::wstring& archive, vrellarc::ArchivePool* pool, int sortType = 0) {
  filelist::FileList list;
  list.SetSort(sortType, false);
  list.SetArchiveSource(archive, pool);
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  list.StartEnumeration([&] {
    std::lock_guard<std::mutex> lock(m);
    done = true;
    cv.notify_all();
  });
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return done; });
  }
  list.JoinThreads();
  Listing out;
  std::lock_guard<std::mutex> lock(list.Mutex());
  out.paths = list.paths;
  out.indices = list.archiveIndices;
  out.folders = list.archiveFolders;
  out.result = list.archiveResult;
  out.solid = list.archiveSolid;
  out.heads = list.archiveHeadsReadable;
  out.anchor = list.anchorIndex;
  return out;
}

}  // namespace

TEST(ArchiveListing, ImagesBecomeEntriesInNaturalOrder) {
  const std::wstring zip = Wide(MakeZip(Dir(), "Pellavo photos.zip",
                                        {{"img10.jpg", "10"}, {"img2.jpg", "2"}, {"x/Cover.JPG", "c"},
                                         {"x/notes.txt", "n"}, {"y.zip", "PK"}, {"img1.png", "1"},
                                         {"a/b/deep.webp", "d"}}));
  vrellarc::ArchivePool pool(4);
  const Listing l = List(zip, &pool);
  EXPECT_EQ(l.result, ArchiveResult::Ok);
  const std::wstring base = zip + L"::";
  ASSERT_EQ(l.paths.size(), 5u);
  // Name order on an archive reads like a folder tree: its own files, then its folders.
  EXPECT_EQ(l.paths[0], base + L"img1.png");
  EXPECT_EQ(l.paths[1], base + L"img2.jpg");
  EXPECT_EQ(l.paths[2], base + L"img10.jpg");
  EXPECT_EQ(l.paths[3], base + L"a\\b\\deep.webp");
  EXPECT_EQ(l.paths[4], base + L"x\\Cover.JPG");
  EXPECT_EQ(l.folders, (std::vector<std::wstring>{L"a", L"a\\b", L"x"}));
  EXPECT_EQ(l.anchor, 0);
  EXPECT_FALSE(l.solid);
  EXPECT_TRUE(l.heads);

  // Each entry keeps the library's index of its item.
  vrellarc::Archive a;
  ASSERT_EQ(a.Open(zip, nullptr, false), ArchiveResult::Ok);
  ASSERT_EQ(l.indices.size(), l.paths.size());
  for (size_t k = 0; k < l.paths.size(); ++k) {
    const int pos = a.FindItem(l.paths[k].substr(base.size()));
    ASSERT_GE(pos, 0);
    EXPECT_EQ(static_cast<std::uint32_t>(l.indices[k]), a.Item(static_cast<size_t>(pos)).index);
  }
  pool.DrainAll();
}

TEST(ArchiveListing, EmptyAndFailedListingsCarryTheirResult) {
  vrellarc::ArchivePool pool(4);
  const Listing noImages = List(Wide(MakeZip(Dir(), "text.zip", {{"readme.txt", "r"}})), &pool);
  EXPECT_TRUE(noImages.paths.empty());
  EXPECT_EQ(noImages.result, ArchiveResult::Ok);
  EXPECT_EQ(noImages.anchor, -1);

  const Listing noPool = List(Wide(MakeZip(Dir(), "nopool.zip", {{"a.jpg", "a"}})), nullptr);
  EXPECT_TRUE(noPool.paths.empty());
  EXPECT_EQ(noPool.result, ArchiveResult::IoError);

  vrellarc::SetPasswordCallback([](const std::wstring&, int, std::wstring&) { return false; });
  const Listing cancelled = List(Wide(MakeZip(Dir(), "locked.zip", {{"a.jpg", "a"}}, "-P pw")), &pool);
  vrellarc::SetPasswordCallback({});
  EXPECT_TRUE(cancelled.paths.empty());
  EXPECT_EQ(cancelled.result, ArchiveResult::PasswordRequired);

  WriteFile(Dir() + "/broken.zip", std::string("PK\x03\x04 this is no archive"));
  const Listing broken = List(Wide(Dir() + "/broken.zip"), &pool);
  EXPECT_TRUE(broken.paths.empty());
  EXPECT_NE(broken.result, ArchiveResult::Ok);
  pool.DrainAll();
}

TEST(ArchiveListing, DateTakenOrderSortsByModificationTimeUntilDatesAreKnown) {
  const std::string src = Dir() + "/src-dated";
  WriteFile(src + "/a.jpg", "a");
  WriteFile(src + "/b.jpg", "b");
  ASSERT_TRUE(fixtures::Run(src, "touch -d '2020-01-01' a.jpg && touch -d '2010-01-01' b.jpg"));
  ASSERT_TRUE(fixtures::Run(src, "zip -X -q ../dated.zip a.jpg b.jpg"));
  vrellarc::ArchivePool pool(4);
  const std::wstring zip = Wide(Dir() + "/dated.zip");
  const Listing l = List(zip, &pool, 4);
  ASSERT_EQ(l.paths.size(), 2u);
  EXPECT_EQ(l.paths[0], zip + L"::b.jpg");
  pool.DrainAll();
}
