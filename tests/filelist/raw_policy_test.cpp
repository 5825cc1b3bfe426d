/*
 * Feeds literal path lists to the code that pairs a JPEG with other files of the same stem, and
 * compares what comes back. ApplyRawFilter thins a list in place by a policy number, while
 * GroupCompanions takes the companions out of the list and puts them under their JPEG. Twins share
 * a folder and a stem; TwinStem shows the key, which folds the case of the stem and leaves the
 * folder as spelt.
 */
#include <gtest/gtest.h>

#include "viewer/filelist/raw_policy.h"

using namespace filelist;

namespace {

std::vector<CollectedEntry> Entries(std::initializer_list<const wchar_t*> paths) {
  std::vector<CollectedEntry> out;
  std::uint64_t size = 1;
  for (const wchar_t* p : paths) out.push_back({p, size++, -1});
  return out;
}

std::vector<std::wstring> Paths(const std::vector<CollectedEntry>& e) {
  std::vector<std::wstring> out;
  for (const auto& x : e) out.push_back(x.path);
  return out;
}

struct Grouped {
  std::vector<std::wstring> paths;
  std::vector<std::wstring> members;  // "entry<-member" pairs, in order
  bool groupsEmpty;
};

// GroupCompanions edits paths, sizes and indices in place, so the copy in the result holds what
// remained. The groups come back either empty or with one slot per remaining path, and sizes must
// shrink along with paths.
Grouped Group(std::initializer_list<const wchar_t*> list, std::vector<std::int32_t>* indices = nullptr) {
  std::vector<std::wstring> paths(list.begin(), list.end());
  std::vector<std::uint64_t> sizes;
  for (size_t k = 0; k < paths.size(); ++k) sizes.push_back(10 + k);
  std::vector<std::vector<GroupMember>> groups;
  GroupCompanions(paths, sizes, indices, groups);
  Grouped g{paths, {}, groups.empty()};
  EXPECT_TRUE(groups.empty() || groups.size() == paths.size());
  EXPECT_EQ(sizes.size(), paths.size());
  for (size_t k = 0; k < groups.size(); ++k) {
    for (const GroupMember& m : groups[k]) g.members.push_back(paths[k] + L"<-" + m.path);
  }
  return g;
}

}  // namespace

TEST(RawPolicy, FilterTable) {
  // On the first list policies 0 and 3 keep all three, 1 keeps the JPEG alone, and 2 drops a.CR2
  // for its twin A.JPG but keeps b.NEF, which has none.
  struct Case {
    std::vector<CollectedEntry> in;
    int policy;
    std::vector<std::wstring> out;
  } cases[] = {
      {Entries({L"/f/A.JPG", L"/f/a.CR2", L"/f/b.NEF"}), 0, {L"/f/A.JPG", L"/f/a.CR2", L"/f/b.NEF"}},
      {Entries({L"/f/A.JPG", L"/f/a.CR2", L"/f/b.NEF"}), 1, {L"/f/A.JPG"}},
      {Entries({L"/f/A.JPG", L"/f/a.CR2", L"/f/b.NEF"}), 2, {L"/f/A.JPG", L"/f/b.NEF"}},
      {Entries({L"/f/A.JPG", L"/f/a.CR2", L"/f/b.NEF"}), 3, {L"/f/A.JPG", L"/f/a.CR2", L"/f/b.NEF"}},
      {Entries({L"/f/a.jpe", L"/f/a.cr2"}), 2, {L"/f/a.jpe", L"/f/a.cr2"}},  // "jpe" makes no twin
      {Entries({L"/f/a.jpg", L"/f/a.psd", L"/f/a.dng"}), 2, {L"/f/a.jpg", L"/f/a.psd"}},
      {Entries({L"/f/x/a.jpg", L"/f/y/a.cr2"}), 2, {L"/f/x/a.jpg", L"/f/y/a.cr2"}},  // other folder
      {Entries({L"/f/Pics/a.jpg", L"/f/pics/a.cr2"}), 2, {L"/f/Pics/a.jpg", L"/f/pics/a.cr2"}},
      {Entries({L"/f/b.NEF", L"/f/c.dng"}), 2, {L"/f/b.NEF", L"/f/c.dng"}},
  };
  for (Case& c : cases) {
    ApplyRawFilter(c.in, c.policy);
    EXPECT_EQ(Paths(c.in), c.out) << "policy " << c.policy;
  }
}

TEST(RawPolicy, GroupTable) {
  Grouped g = Group({L"/f/A.JPG", L"/f/a.CR2", L"/f/b.NEF"});
  EXPECT_EQ(g.paths, (std::vector<std::wstring>{L"/f/A.JPG", L"/f/b.NEF"}));
  EXPECT_EQ(g.members, (std::vector<std::wstring>{L"/f/A.JPG<-/f/a.CR2"}));

  // The JPEG leads even though a.dng comes before it, and a.psd joins it too, while the filter
  // under policy 2 leaves a.psd in the list.
  g = Group({L"/f/a.dng", L"/f/a.jpg", L"/f/a.psd"});
  EXPECT_EQ(g.paths, (std::vector<std::wstring>{L"/f/a.jpg"}));
  EXPECT_EQ(g.members, (std::vector<std::wstring>{L"/f/a.jpg<-/f/a.dng", L"/f/a.jpg<-/f/a.psd"}));

  g = Group({L"/f/a.jpeg", L"/f/a.jpg", L"/f/a.cr2"});  // the first JPEG keeps the stem
  EXPECT_EQ(g.members, (std::vector<std::wstring>{L"/f/a.jpeg<-/f/a.cr2"}));

  g = Group({L"/f/a.jpe", L"/f/a.cr2"});
  EXPECT_TRUE(g.groupsEmpty);
  g = Group({L"/f/a.jpg", L"/f/b.cr2"});  // no twin: no groups at all
  EXPECT_TRUE(g.groupsEmpty);
  EXPECT_EQ(g.paths.size(), 2u);
  g = Group({L"/f/x/a.jpg", L"/f/y/a.cr2"});
  EXPECT_TRUE(g.groupsEmpty);

  // The second entry is the one taken out, so its 8 must go with it and leave 7 and 9 beside the
  // remaining paths.
  std::vector<std::int32_t> indices{7, 8, 9};
  g = Group({L"a.zip::p\\A.jpg", L"a.zip::p\\a.ARW", L"a.zip::p\\c.jpg"}, &indices);
  EXPECT_EQ(g.paths, (std::vector<std::wstring>{L"a.zip::p\\A.jpg", L"a.zip::p\\c.jpg"}));
  EXPECT_EQ(indices, (std::vector<std::int32_t>{7, 9}));
}

TEST(RawPolicy, TwinStem) {
  EXPECT_EQ(TwinStem(L"/f/IMG_1.JPG"), L"/f/img_1");
  EXPECT_EQ(TwinStem(L"/F/Pics/IMG_1.CR2"), L"/F/Pics/img_1");
  EXPECT_EQ(TwinStem(L"/f/README"), L"/f/readme");
  // The dot of a folder name must not be taken for the start of an extension.
  EXPECT_EQ(TwinStem(L"/f.d/README"), L"/f.d/readme");
  EXPECT_EQ(TwinStem(L"/F/Book.zip::P\\A.JPG"), L"/F/Book.zip::P\\a");
  EXPECT_EQ(TwinStem(L"/F/Book.zip::A.JPG"), L"/F/Book.zip::a");
}
