// Neighbouring folders and archives on disk, their order, the image test of a folder, and
// the random walk's permutation.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/filelist/filelist_fixtures.h"
#include "tests/support/test_env.h"
#include "viewer/filelist/random_order.h"
#include "viewer/filelist/siblings.h"

using fltest::MakeDir;
using fltest::SetMtime;
using fltest::U;
using fltest::W;
using fltest::WriteFile;
using namespace filelist;

namespace {

// Keeps the part after the last slash. Without a slash find_last_of gives npos, and npos + 1 wraps
// to 0, which keeps the whole path.
std::vector<std::string> Names(const SiblingFolders& s) {
  std::vector<std::string> out;
  for (const FolderEntry& e : s.folders) out.push_back(U(e.path.substr(e.path.find_last_of(L'/') + 1)));
  return out;
}

// Here x007 and x7 are equal, unlike in NaturalLess, which puts the longer digit run first.
TEST(Siblings, LogicalOrder) {
  const struct {
    const wchar_t* a;
    const wchar_t* b;
    int sign;
  } cases[] = {
      {L"a2", L"a10", -1}, {L"a10", L"a2", 1},   {L"A", L"a", 0},     {L"B", L"a", 1},    {L"x007", L"x7", 0},
      {L"x9y", L"x10", -1}, {L"1a", L"a", -1},   {L"ab", L"a", 1},    {L"", L"a", -1},    {L"v1.10", L"v1.9", 1},
  };
  for (const auto& c : cases) {
    const int r = LogicalCompare(c.a, c.b);
    // Reduces the result to -1, 0 or 1, because only the sign of a comparison counts.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << U(c.a) << " " << U(c.b);
  }
}

TEST(Siblings, FoldersByNameOrDateWithoutLinksAndFoundByExactPath) {
  const std::string root = testenv::MakeTempDir("siblings");
  // The names mix cases and digit lengths: d9 comes before d10 by value, and Dz after both because
  // digits sort below letters. The plain file and the link made below must not appear.
  for (const char* n : {"d10", "d9", "D9x", ".hidden", "Dz"}) MakeDir(root + "/" + n);
  WriteFile(root + "/file.jpg", 1);
  ASSERT_EQ(::symlink((root + "/d9").c_str(), (root + "/link").c_str()), 0);
  SiblingFolders s = ListSiblingFolders(W(root + "/d9"), {});
  EXPECT_EQ(Names(s), (std::vector<std::string>{".hidden", "d9", "D9x", "d10", "Dz"}));
  EXPECT_EQ(s.current, 1);
  // The given folder is found by its exact path; another spelling is another folder.
  EXPECT_EQ(ListSiblingFolders(W(root + "/D9"), {}).current, -1);
  EXPECT_EQ(ListSiblingFolders(W(root) + L"\\d10", {}).current, 3);
  // The second option reverses the order to Dz, d10, D9x, d9, .hidden, which moves d9 from index 1
  // to 3.
  s = ListSiblingFolders(W(root + "/d9"), {0, true});
  EXPECT_EQ(Names(s).front(), "Dz");
  EXPECT_EQ(s.current, 3);
  // By date, oldest first; equal times keep the search order.
  SetMtime(root + "/d10", 1000);
  SetMtime(root + "/d9", 3000);
  SetMtime(root + "/D9x", 2000);
  SetMtime(root + "/.hidden", 5000);
  SetMtime(root + "/Dz", 5000);
  const SiblingFolders searchOrder = ListSiblingFolders(W(root + "/d9"), {1, false});
  std::vector<std::string> byDate = Names(searchOrder);
  EXPECT_EQ(std::vector<std::string>(byDate.begin(), byDate.begin() + 3), (std::vector<std::string>{"d10", "D9x", "d9"}));
  // The order in which a directory lists its entries is not fixed. The expected order of the two
  // folders tied at 5000 is therefore read from the unsorted listing instead of being written
  // down.
  const std::vector<FolderEntry> raw = ListSubfolders(W(root), true);
  std::vector<std::string> tied;
  for (const FolderEntry& e : raw)
    if (e.modified == searchOrder.folders[3].modified) tied.push_back(U(e.path.substr(e.path.find_last_of(L'/') + 1)));
  EXPECT_EQ(std::vector<std::string>(byDate.begin() + 3, byDate.end()), tied);
  // No separator: no siblings.
  EXPECT_EQ(ListSiblingFolders(L"alone", {}).current, -1);
  EXPECT_TRUE(ListSiblingFolders(L"alone", {}).folders.empty());
}

TEST(Siblings, TheRootPlaysTheDriveRoot) {
  const SiblingFolders s = ListSiblingFolders(L"/tmp", {});
  EXPECT_GE(s.current, 0);
  EXPECT_EQ(U(s.folders[static_cast<size_t>(s.current)].path), "/tmp");
  // The root has no parent to list, so it has no siblings, whereas /tmp is found among the folders
  // of the root.
  EXPECT_TRUE(ListSiblingFolders(L"/", {}).folders.empty());
}

TEST(Siblings, ArchivesBesideAnArchive) {
  const std::string dir = testenv::MakeTempDir("sib-arc");
  for (const char* n : {"b2.zip", "b10.ZIP", "a.7z", "c.cbz", "photo.jpg"}) WriteFile(dir + "/" + n, 3);
  // A folder with an archive's name is left out, as is photo.jpg, which leaves four of the six.
  // The extension matches in either case, as b10.ZIP shows.
  MakeDir(dir + "/folder.zip");
  const SiblingArchives s = ListSiblingArchives(W(dir + "/b2.zip"), {});
  ASSERT_EQ(s.paths.size(), 4u);
  EXPECT_EQ(U(s.paths[0]), dir + "/a.7z");
  EXPECT_EQ(U(s.paths[1]), dir + "/b2.zip");
  EXPECT_EQ(U(s.paths[2]), dir + "/b10.ZIP");
  EXPECT_EQ(s.current, 1);
  // Status 0 means found, 1 means the list ends in that direction with no wrapping round, and 2
  // means that the step is 0 or the start is not in the list. The start must match exactly, so
  // B2.zip gives 2 beside an existing b2.zip.
  const struct {
    const char* name;
    int dir;
    int status;
    const char* found;
  } cases[] = {
      {"b2.zip", 1, 0, "b10.ZIP"}, {"b2.zip", -1, 0, "a.7z"}, {"a.7z", -1, 1, ""}, {"c.cbz", 1, 1, ""},
      {"b2.zip", 0, 2, ""},        {"photo.jpg", 1, 2, ""},   {"B2.zip", 1, 2, ""}, {"gone.zip", 1, 2, ""},
  };
  for (const auto& c : cases) {
    const SiblingArchiveResult r = FindSiblingArchive(W(dir + "/" + c.name), c.dir, {});
    EXPECT_EQ(r.status, c.status) << c.name << " " << c.dir;
    EXPECT_EQ(U(r.path), c.status == 0 ? dir + "/" + c.found : "") << c.name;
  }
}

TEST(Siblings, FolderHasImagesLooksAtFilesFirstAndAtMost32LevelsDown) {
  const std::string dir = testenv::MakeTempDir("has-images");
  MakeDir(dir + "/top");
  WriteFile(dir + "/top/x.JPG", 1);
  // The second argument asks for a search of subfolders; without it only the folder's own files
  // count.
  EXPECT_TRUE(FolderHasImages(W(dir + "/top"), false, 0));
  MakeDir(dir + "/only-sub");
  MakeDir(dir + "/only-sub/s");
  WriteFile(dir + "/only-sub/s/a.png", 1);
  WriteFile(dir + "/only-sub/notes.txt", 1);
  EXPECT_FALSE(FolderHasImages(W(dir + "/only-sub"), false, 0));
  EXPECT_TRUE(FolderHasImages(W(dir + "/only-sub"), true, 0));
  // Through a symbolic link nothing is found.
  MakeDir(dir + "/via-link");
  ASSERT_EQ(::symlink((dir + "/top").c_str(), (dir + "/via-link/l").c_str()), 0);
  EXPECT_FALSE(FolderHasImages(W(dir + "/via-link"), true, 0));
  // 32 levels below are searched, 33 are not.
  for (int depth : {32, 33}) {
    std::string p = dir + "/deep" + std::to_string(depth);
    MakeDir(p);
    // The search begins at the top folder, kept here because p grows to the deepest one, where the
    // image is written.
    const std::string start = p;
    for (int i = 0; i < depth; ++i) {
      p += "/d";
      MakeDir(p);
    }
    WriteFile(p + "/img.jpg", 1);
    EXPECT_EQ(FolderHasImages(W(start), true, 0), depth == 32) << depth;
  }
  EXPECT_FALSE(FolderHasImages(W(dir + "/missing"), true, 0));
}

TEST(RandomOrderTest, ReshuffleCases) {
  filelist::RandomOrder r;
  r.state = 42;
  r.Reshuffle(0, 0);
  EXPECT_TRUE(r.order.empty());
  EXPECT_EQ(r.cursor, 0);
  r.Reshuffle(1, 0);
  EXPECT_EQ(r.order, (std::vector<std::int32_t>{0}));
  // 3 lies within 0 to 4 and must come first. 9 does not, so only a valid permutation is expected.
  for (int first : {3, 9}) {
    r.Reshuffle(5, first);
    std::vector<std::int32_t> sorted = r.order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::int32_t>{0, 1, 2, 3, 4}));
    if (first == 3) EXPECT_EQ(r.order[0], 3);
  }
  // The same state gives the same permutation.
  filelist::RandomOrder a, b;
  a.state = b.state = 0x1234;
  a.Reshuffle(50, -1);
  b.Reshuffle(50, -1);
  EXPECT_EQ(a.order, b.order);
  EXPECT_EQ(a.state, b.state);
}

TEST(RandomOrderTest, SplitMixStepsAndUnbiasedDraws) {
  filelist::RandomOrder r;
  r.state = 0;
  // SplitMix64's published first outputs from state 0.
  EXPECT_EQ(r.Next(), 0xE220A8397B1DCDAFull);
  EXPECT_EQ(r.Next(), 0x6E789E6AA1B965F4ull);
  // A bound of 2^63 + 1 rejects every candidate below 2^64 mod n = 2^63 - 1, and each
  // candidate advances the state.
  filelist::RandomOrder d;
  d.state = 0;
  // 2^64 - n is 2^63 - 1, so nearly half of all 64-bit values are rejected, which makes this bound
  // a hard case for the draw.
  const std::uint64_t n = (1ull << 63) + 1;
  const std::uint64_t j = d.Draw(n);
  filelist::RandomOrder replay;
  replay.state = 0;
  int steps = 0;
  std::uint64_t z;
  // Repeats the rejection by hand. From state 0 the first candidate, 0xE220A8397B1DCDAF, is
  // already above the limit, so the loop runs once and j is that value minus n,
  // 0x6220A8397B1DCDAE.
  do {
    z = replay.Next();
    ++steps;
  } while (z < (1ull << 63) - 1);
  EXPECT_EQ(j, z % n);
  EXPECT_EQ(d.state, replay.state);
  EXPECT_GE(steps, 1);
  // Seeding gives different states from run to run.
  filelist::RandomOrder s1, s2;
  s1.Seed();
  s2.Seed();
  EXPECT_NE(s1.state, s2.state);
  // Each of the four values should lead at least once. A fair shuffle misses one of them in 40
  // tries about once in 25,000 runs.
  std::set<std::int32_t> firsts;
  for (int i = 0; i < 40; ++i) {
    s1.Reshuffle(4, -1);
    firsts.insert(s1.order[0]);
  }
  EXPECT_EQ(firsts.size(), 4u);
}

}  // namespace
