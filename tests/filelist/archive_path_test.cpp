#include <gtest/gtest.h>

#include "core/base/archive_path.h"
#include "filelist_fixtures.h"
#include "tests/support/test_env.h"

using fltest::W;

TEST(ArchivePath, SplitsOnlyAfterAnExistingRegularFile) {
  const std::string root = testenv::MakeTempDir("arcpath");
  fltest::WriteFile(root + "/book.zip", 10);
  fltest::MakeDir(root + "/dir::x");
  fltest::WriteFile(root + "/dir::x/inner.cbz", 10);
  fltest::WriteFile(root + "/a::b.jpg", 10);

  struct Case {
    std::string path;
    bool splits;
    std::string archive, inner;
  } cases[] = {
      {root + "/book.zip::ch1\\p01.jpg", true, root + "/book.zip", "ch1\\p01.jpg"},
      {root + "/book.zip::", false, "", ""},                   // no entry after the separator
      {root + "/missing.zip::p.jpg", false, "", ""},           // no such file
      {root + "/dir::x/p.jpg", false, "", ""},                 // "::" inside a folder name
      {root + "/a::b.jpg", false, "", ""},                     // "::" inside a file name
      {root + "/dir::x/inner.cbz::p.jpg", true, root + "/dir::x/inner.cbz", "p.jpg"},
      {root + "/book.zip::a::b.jpg", true, root + "/book.zip", "a::b.jpg"},
      {"::p.jpg", false, "", ""},
  };
  for (const Case& c : cases) {
    std::wstring archive = L"keep", inner = L"keep";
    EXPECT_EQ(archivepath::SplitEntryPath(W(c.path), &archive, &inner), c.splits) << c.path;
    EXPECT_EQ(archivepath::IsEntryPath(W(c.path)), c.splits) << c.path;
    if (c.splits) {
      EXPECT_EQ(archive, W(c.archive)) << c.path;
      EXPECT_EQ(inner, W(c.inner)) << c.path;
      EXPECT_EQ(archivepath::JoinEntryPath(archive, inner), W(c.path));
    } else {
      EXPECT_EQ(archive, L"keep");
      EXPECT_EQ(inner, L"keep");
    }
  }
}
