// Several paths opened at once, and the sort of a shell folder's files.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/core_archive/fixtures.h"
#include "tests/support/test_env.h"
#include "viewer/filelist/list_enumerators.h"

using namespace fixtures;

// Turns a mixed bag of opened paths into one flat viewing list and sorts shell entries, with real
// files in a temporary directory behind the first part. ExpandOpenArguments is compared with a
// complete expected list, so filtering, duplicate removal and order are all fixed at once.
// SortShellList then works on entries made by hand, whose paths need not exist on disk.
TEST(ExpandOpenArguments, FoldersArchivesAndFilesBecomeOneSortedList) {
  const std::string dir = testenv::MakeTempDir("expand");
  WriteFile(dir + "/a.jpg", "a");
  WriteFile(dir + "/A.JPG", "A");
  WriteFile(dir + "/notes.txt", "n");
  WriteFile(dir + "/pics/p2.png", "2");
  WriteFile(dir + "/pics/p10.png", "10");
  WriteFile(dir + "/pics/sub/deep.jpg", "d");
  const std::string zip = MakeZip(dir, "b.zip", {{"z1.jpg", "1"}, {"readme.txt", "r"}});
  WriteFile(dir + "/broken.zip", "not an archive");
  const std::wstring d = Wide(dir);
  // a.jpg is passed twice and must come out once, while A.JPG differs only in case and stays a
  // separate entry. The text file, the broken archive and the missing path must drop out without
  // spoiling the rest.
  const std::vector<std::wstring> args = {d + L"/a.jpg", d + L"/A.JPG", d + L"/a.jpg",       d + L"/notes.txt",
                                          d + L"/pics",  Wide(zip),     d + L"/broken.zip", d + L"/missing.jpg"};
  const std::vector<std::wstring> flat = filelist::ExpandOpenArguments(args, false, 0, false);
  // Explorer order: the archive sorts like a folder named b.zip, among the folders.
  const std::vector<std::wstring> expected = {d + L"/A.JPG", d + L"/a.jpg", Wide(zip) + L"::z1.jpg",
                                              d + L"/pics/p2.png", d + L"/pics/p10.png"};
  EXPECT_EQ(flat, expected);

  // With the second argument true the subfolder is walked as well: p2.png, p10.png and
  // sub/deep.jpg make 3.
  const std::vector<std::wstring> deep = filelist::ExpandOpenArguments({d + L"/pics"}, true, 0, false);
  EXPECT_EQ(deep.size(), 3u);
  EXPECT_NE(std::find(deep.begin(), deep.end(), d + L"/pics/sub/deep.jpg"), deep.end());

  // Key 2 sorts by size and the last argument reverses it: p10.png holds two bytes and p2.png one,
  // so p10.png leads.
  const std::vector<std::wstring> bySize = filelist::ExpandOpenArguments({d + L"/pics"}, false, 2, true);
  ASSERT_EQ(bySize.size(), 2u);
  EXPECT_EQ(bySize[0], d + L"/pics/p10.png");
  EXPECT_TRUE(filelist::ExpandOpenArguments({}, false, 0, false).empty());
}

TEST(SortShellList, SortsInPlaceAndLeavesShortListsAlone) {
  std::vector<filelist::ShellListEntry> one = {{L"/x/b.jpg", 5}};
  filelist::SortShellList(one, 0, false, {});
  EXPECT_EQ(one[0].path, L"/x/b.jpg");
  // Names compare by number, so img2 precedes img10. The sizes differ from the name order, which
  // shows that whole entries move and gives the later size sort something to change.
  std::vector<filelist::ShellListEntry> list = {{L"/x/img10.jpg", 1}, {L"/x/img2.jpg", 3}, {L"/x/img1.jpg", 2}};
  filelist::SortShellList(list, 0, false, {});
  EXPECT_EQ(list[0].path, L"/x/img1.jpg");
  EXPECT_EQ(list[1].path, L"/x/img2.jpg");
  EXPECT_EQ(list[2].path, L"/x/img10.jpg");
  EXPECT_EQ(list[2].size, 1u);
  filelist::SortShellList(list, 2, false, {});
  EXPECT_EQ(list[0].path, L"/x/img10.jpg");
}
