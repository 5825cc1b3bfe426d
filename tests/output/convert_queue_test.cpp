// The batch queue: no duplicates, the added order kept through sorts, the sort keys.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "tests/support/file_helpers.h"
#include "tests/support/test_env.h"
#include "viewer/output/convert_queue.h"

namespace {

using output::convertdialog::ConvertQueue;
using testfiles::W;

// The count returned is of paths really added: the repeated b.jpg in the first call and the queued
// a.jpg in the second don't count. Skipped paths use up no number either, so A.jpg gets 2 and the
// next would get 3. paths and added run in parallel, one number for each path.
TEST(ConvertQueue, AddingKeepsOutWhatIsQueuedAndNumbersTheRest) {
  ConvertQueue q;
  EXPECT_EQ(output::convertdialog::AddToQueue(q, {L"/p/b.jpg", L"/p/a.jpg", L"/p/b.jpg"}), 2u);
  EXPECT_EQ(output::convertdialog::AddToQueue(q, {L"/p/a.jpg", L"/p/A.jpg"}), 1u) << "case makes another file";
  EXPECT_EQ(q.paths, (std::vector<std::wstring>{L"/p/b.jpg", L"/p/a.jpg", L"/p/A.jpg"}));
  EXPECT_EQ(q.added, (std::vector<std::uint64_t>{0, 1, 2}));
  EXPECT_EQ(q.nextNumber, 3u);
}

TEST(ConvertQueue, SortsByNameDateSizeAndBackToTheAddedOrder) {
  const std::string dir = testenv::MakeTempDir("queue-sort");
  const struct {
    const char* name;
    int bytes;
    // In steps of 100 seconds before a fixed moment, so a higher age is an older file.
    int age;
  } files[] = {{"img10.jpg", 30, 1}, {"img2.jpg", 10, 3}, {"IMG1.jpg", 20, 2}};
  ConvertQueue q;
  for (const auto& f : files) {
    const std::string path = dir + "/" + f.name;
    testfiles::Write(path, std::string(f.bytes, 'x'));
    // utimensat takes the access time first and the modification time second. Both are set alike,
    // so the date order doesn't depend on how fast the files were written.
    timespec t[2] = {{1700000000 - f.age * 100, 0}, {1700000000 - f.age * 100, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), t, 0), 0);
    output::convertdialog::AddToQueue(q, {W(path)});
  }
  // The archive doesn't exist. The entry then counts as size 0 too, and so comes first by size as
  // well as by date.
  output::convertdialog::AddToQueue(q, {W(dir + "/a.zip::in/z.jpg")});
  // Captures the queue by reference, so each call reads the order left by the latest sort.
  auto names = [&] {
    std::vector<std::wstring> n;
    for (const auto& p : q.paths) n.push_back(output::convertdialog::QueueDisplayName(p));
    return n;
  };
  using V = std::vector<std::wstring>;
  // The name order ignores case and compares digits as numbers: IMG1 comes before img2, and img2
  // before img10, where a plain text order would put img10 before img2.
  output::convertdialog::SortQueue(q, output::convertdialog::kSortName);
  EXPECT_EQ(names(), (V{L"IMG1.jpg", L"img2.jpg", L"img10.jpg", L"z.jpg"}));
  output::convertdialog::SortQueue(q, output::convertdialog::kSortDate);
  EXPECT_EQ(names(), (V{L"z.jpg", L"img2.jpg", L"IMG1.jpg", L"img10.jpg"})) << "archive entries count as time 0";
  output::convertdialog::SortQueue(q, output::convertdialog::kSortSize);
  EXPECT_EQ(names(), (V{L"z.jpg", L"img2.jpg", L"IMG1.jpg", L"img10.jpg"}));
  output::convertdialog::SortQueue(q, output::convertdialog::kSortAdded);
  EXPECT_EQ(names(), (V{L"img10.jpg", L"img2.jpg", L"IMG1.jpg", L"z.jpg"}));
  // A queue replaced wholesale gets its added order rebuilt at the next sort.
  q.paths = {L"/q/b.jpg", L"/q/a.jpg"};
  // Only paths was replaced, so four old numbers stand against two paths. This sort first
  // renumbers them as they stand, b as 0 and a as 1, and only then orders by name. That is why
  // sorting by the added order can bring b back to the front.
  output::convertdialog::SortQueue(q, output::convertdialog::kSortName);
  output::convertdialog::SortQueue(q, output::convertdialog::kSortAdded);
  EXPECT_EQ(q.paths, (V{L"/q/b.jpg", L"/q/a.jpg"}));
  EXPECT_EQ(q.nextNumber, 2u);
}

// Both texts split at the last separator, be it a slash or the two colons of an archive entry. An
// entry at the archive's top keeps the colons in its folder text, which still marks it as inside
// an archive. A file in the root folder and a bare name both give an empty folder.
TEST(ConvertQueue, RowTexts) {
  const struct {
    const wchar_t *path, *name, *folder;
  } cases[] = {{L"/p/q/a.jpg", L"a.jpg", L"/p/q"},
               {L"/a.jpg", L"a.jpg", L""},
               {L"a.jpg", L"a.jpg", L""},
               {L"/p/x.zip::in/b.png", L"b.png", L"/p/x.zip::in"},
               {L"/p/x.zip::b.png", L"b.png", L"/p/x.zip::"}};
  for (const auto& c : cases) {
    EXPECT_EQ(output::convertdialog::QueueDisplayName(c.path), c.name);
    EXPECT_EQ(output::convertdialog::QueueFolderText(c.path), c.folder);
  }
}

}  // namespace
