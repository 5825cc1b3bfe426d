// The pane's list model over a real file list: pass-through, archive folders, searches and
// the suppressed list; and the shell's name patterns it searches with.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/shell/path_match.h"
#include "viewer/explorer/pane/list_model.h"
#include "viewer/filelist/file_list.h"

namespace {

// Replaces the whole list while holding its mutex, so a test can call it again to make the same
// list shrink.
void Fill(filelist::FileList& list, std::vector<std::wstring> paths) {
  std::lock_guard<std::mutex> lock(list.Mutex());
  list.paths = std::move(paths);
}

// Each call builds a new model, so no case sees the rows of an earlier one. The caller must give
// an archive or a filter: with both empty the model passes the list through and the check of
// filtered fails.
std::vector<int32_t> RowsOf(filelist::FileList& list, const std::wstring& archive, const std::wstring& inner,
                            const std::wstring& filter) {
  explorer::ListModel m;
  m.list = &list;
  m.archivePath = archive;
  m.innerPath = inner;
  m.filterText = filter;
  // Rebuild is handed this flag along with the text. Without a wildcard, "ab" is looked for
  // anywhere in a name; with one, "*.jpg" has to match the name as a whole.
  m.filterIsPattern = filter.find_first_of(L"*?") != std::wstring::npos;
  m.Rebuild();
  EXPECT_TRUE(m.filtered);
  return m.rows;
}

// A filter text alone does not make a model filtered. With no list bound, both mappings answer -1
// even for 0.
TEST(ListModel, UnboundModelHasNoRows) {
  explorer::ListModel m;
  m.filterText = L"a";
  m.Rebuild();
  EXPECT_FALSE(m.filtered);
  EXPECT_EQ(m.RowCount(), 0);
  EXPECT_EQ(m.RowToIndex(0), -1);
  EXPECT_EQ(m.IndexToRow(0), -1);
}

TEST(ListModel, PassesTheListThroughWithoutFilter) {
  filelist::FileList list;
  Fill(list, {L"/p/0.jpg", L"/p/1.jpg", L"/p/2.jpg", L"/p/3.jpg", L"/p/4.jpg"});
  explorer::ListModel m;
  m.list = &list;
  m.Rebuild();
  EXPECT_FALSE(m.filtered);
  // In pass-through, row and index are the same number and the count comes from the list. Code
  // that reads rows directly would find nothing here; it has to go through RowCount and
  // RowToIndex.
  EXPECT_TRUE(m.rows.empty());
  EXPECT_EQ(m.RowCount(), 5);
  EXPECT_EQ(m.RowToIndex(3), 3);
  EXPECT_EQ(m.RowToIndex(5), -1);
  EXPECT_EQ(m.RowToIndex(-1), -1);
  EXPECT_EQ(m.IndexToRow(4), 4);
  EXPECT_EQ(m.IndexToRow(5), -1);
  EXPECT_EQ(m.IndexToRow(-2), -1);
}

TEST(ListModel, RowsOfSearchesAndArchiveFolders) {
  filelist::FileList list;
  // The position of a path is the index the cases expect. Entries 4 and 6 differ only in the case
  // of their folder, and 7 is a folder entry with no name after its last backslash.
  Fill(list, {
                 L"/d/xABy.png",               // 0
                 L"/d/ba.png",                 // 1
                 L"/d/abc.png",                // 2
                 L"/d/IMG_1.JPG",              // 3
                 L"/d/a.zip::dir\\x.jpg",      // 4
                 L"/d/a.zip::dir\\sub\\y.jpg",  // 5
                 L"/d/a.zip::Dir\\x.jpg",      // 6
                 L"/d/a.zip::dir\\",           // 7
                 L"/d/a.zip::x.jpg",           // 8
                 L"/d/b.zip::dir\\x.jpg",      // 9
             });
  struct Case {
    const wchar_t* archive;
    const wchar_t* inner;
    const wchar_t* filter;
    std::vector<int32_t> rows;
  };
  // Searches ignore case, so "ab" finds xABy.png and abc.png. Archive and folder are compared
  // exactly: a.zip with "dir" gives only 4, because 5 lies one folder deeper, 6 is in "Dir", 7 has
  // no name and 9 belongs to b.zip. A.zip finds nothing.
  const Case cases[] = {
      {L"", L"", L"ab", {0, 2}},
      {L"", L"", L"abcdefghij", {}},
      {L"", L"", L"*.jpg", {3, 4, 5, 6, 8, 9}},
      {L"", L"", L"img_?.jpg", {3}},
      {L"/d/a.zip", L"dir", L"", {4}},
      {L"/d/a.zip", L"", L"", {8}},
      // The name of an entry at the archive's root is cut at the path's last '/'.
      {L"/d/a.zip", L"", L"a.zip::", {8}},
      {L"/d/a.zip", L"dir", L"y", {}},
      {L"/d/A.zip", L"dir", L"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::wstring(c.archive) + L"|" + c.inner + L"|" + c.filter);
    EXPECT_EQ(RowsOf(list, c.archive, c.inner, c.filter), c.rows);
  }
}

TEST(ListModel, FilteredRowsMapBothWaysAndSuppressionHidesThem) {
  filelist::FileList list;
  Fill(list, {L"/d/a1.jpg", L"/d/b.jpg", L"/d/a2.jpg", L"/d/c.jpg", L"/d/a3.jpg"});
  explorer::ListModel m;
  m.list = &list;
  m.filterText = L"a";
  m.Rebuild();
  // The kept rows are {0, 2, 4}, so row 1 is index 2 and index 4 is row 2. Index 1, b.jpg, was
  // filtered out and has no row.
  ASSERT_EQ(m.RowCount(), 3);
  EXPECT_EQ(m.RowToIndex(1), 2);
  EXPECT_EQ(m.IndexToRow(4), 2);
  EXPECT_EQ(m.IndexToRow(1), -1);
  // Suppression acts at once, without a rebuild, but only on RowCount and RowToIndex. An answer
  // from IndexToRow therefore does not prove that the row is on show.
  m.suppressed = true;
  EXPECT_EQ(m.RowCount(), 0);
  EXPECT_EQ(m.RowToIndex(0), -1);
  EXPECT_EQ(m.IndexToRow(2), 1);  // the kept rows still answer
  // A rebuild of a list that shrank keeps only what it still holds; capacity stays.
  m.suppressed = false;
  // Taken while three rows are held, so the later check shows that a rebuild down to one row does
  // not give up the buffer.
  const size_t capacity = m.rows.capacity();
  Fill(list, {L"/d/a1.jpg"});
  m.Rebuild();
  EXPECT_EQ(m.rows, std::vector<int32_t>{0});
  EXPECT_GE(m.rows.capacity(), capacity);
  m.filterText.clear();
  m.Rebuild();
  EXPECT_FALSE(m.filtered);
  EXPECT_EQ(m.RowCount(), 1);
}

// The spec must cover the whole name: "ab" does not match "abc", while a trailing star may stand
// for nothing. A question mark takes exactly one character, and case is ignored beyond ASCII too.
TEST(PathMatchSpec, StarsAndQuestionMarksWithoutCase) {
  struct Case {
    const wchar_t* file;
    const wchar_t* spec;
    bool match;
  };
  // The long run of a's ends in b, so the spec ending in c has to fail after many possible ways to
  // place its stars.
  const Case cases[] = {
      {L"IMG_1.JPG", L"*.jpg", true},  {L"a.jpeg", L"*.jpg", false},   {L"abc", L"a?c", true},
      {L"ac", L"a?c", false},          {L"", L"*", true},              {L"", L"?", false},
      {L"x.tar.gz", L"*.*.gz", true},  {L"aaaaaaaaaaaaaaaaaaaab", L"*a*a*a*a*a*a*c", false},
      {L"ÄÖ.png", L"äö*", true},       {L"abc", L"abc*", true},        {L"abc", L"ab", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::wstring(c.file) + L" ~ " + c.spec);
    EXPECT_EQ(PathMatchSpecW(c.file, c.spec) != FALSE, c.match);
  }
  // A null name or a null spec counts as no match.
  EXPECT_FALSE(PathMatchSpecW(nullptr, L"*"));
  EXPECT_FALSE(PathMatchSpecW(L"a", nullptr));
}

}  // namespace
